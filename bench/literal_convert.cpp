// A converter written as literally as the scene layout reads, to time beadcast against: the scene
// read from an input file stream in the classic locale, line by line, word by word and number by
// number, the beads grouped by type in one pass per type, the first frame written with fprintf,
// and every frame with write_xtc of xdrfile as its sources come, without our patches.
//
//   beadcast-literal -o BASE -id RUN -b FIRST -e LAST -j JUMP
//
// Its outputs are beadcast's byte for byte for the scenes the benchmark writes (bench/run checks
// the trajectory); it prints nothing per frame, and checks nothing beyond what the layout needs.

#include <xdrfile.h>
#include <xdrfile_xtc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const colours[] = {"Red}",   "Orange}", "Yellow}", "Green}",  "Blue}",   "BlueViolet}",
                               "Violet}", "Cyan}",  "Magenta}", "Gray05}", "Gray10}", "Gray15}"};
const char* const atom_names[] = {"C", "O", "N", "C1", "C2", "P", "Na"};
constexpr int type_count = 13;

int type_of(const std::string& word)
{
    for (int type = 0; type < type_count - 1; ++type)
        if (word == colours[type])
            return type;
    return type_count - 1;
}

struct Scene {
    double box[3] = {0, 0, 0};
    std::vector<double> x, y, z;
    std::vector<int> type;
};

bool read_scene(const std::string& name, Scene& scene)
{
    std::ifstream in(name);
    if (!in)
        return false;
    in.imbue(std::locale::classic());
    std::string line, word;
    for (int skipped = 0; skipped < 18; ++skipped)
        std::getline(in, line);
    for (int words = 0; words < 5; ++words)
        in >> word;
    char separator = 0;
    in >> scene.box[0] >> separator >> scene.box[1] >> separator >> scene.box[2];
    std::getline(in, line);
    for (int skipped = 0; skipped < 3; ++skipped)
        std::getline(in, line);

    std::vector<double> x, y, z;
    std::vector<std::string> words;
    for (;;) {
        double a = 0, b = 0, c = 0;
        std::string colour;
        for (int token = 1; token <= 3; ++token)
            in >> word;
        in >> a >> word >> b >> word >> c;
        for (int token = 9; token <= 14; ++token)
            in >> word;
        in >> colour >> word >> word;
        if (!in)
            break;
        x.push_back(a);
        y.push_back(b);
        z.push_back(c);
        words.push_back(colour);
    }
    std::vector<int> types;
    for (const std::string& colour : words)
        types.push_back(type_of(colour));
    scene.x.clear();
    scene.y.clear();
    scene.z.clear();
    scene.type.clear();
    for (int type = 0; type < type_count; ++type)
        for (std::size_t bead = 0; bead < types.size(); ++bead)
            if (types[bead] == type) {
                scene.x.push_back(x[bead]);
                scene.y.push_back(y[bead]);
                scene.z.push_back(z[bead]);
                scene.type.push_back(type);
            }
    return true;
}

void write_structure(const std::string& name, const Scene& scene)
{
    std::FILE* file = std::fopen(name.c_str(), "w");
    if (!file)
        return;
    std::fprintf(file, "DPD\n%5d\n", static_cast<int>(scene.x.size()));
    for (std::size_t bead = 0; bead < scene.x.size(); ++bead) {
        const int type = scene.type[bead];
        std::fprintf(file, "%5d%5s%5s%5d%8.3f%8.3f%8.3f%8.4f%8.4f%8.4f\n", type + 1, "Pol",
                     atom_names[type < 6 ? type : 6], type + 1, scene.x[bead], scene.y[bead], scene.z[bead], 0.0, 0.0,
                     0.0);
    }
    std::fprintf(file, "%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f\n", scene.box[0], scene.box[1],
                 scene.box[2], 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    std::fclose(file);
}

} // namespace

int main(int argc, char** argv)
{
    std::string base = "output", run;
    int first = 1000, last = 10000, jump = 1000;
    for (int at = 1; at + 1 < argc; at += 2) {
        const std::string option = argv[at];
        if (option == "-o")
            base = argv[at + 1];
        else if (option == "-id")
            run = argv[at + 1];
        else if (option == "-b")
            first = std::atoi(argv[at + 1]);
        else if (option == "-e")
            last = std::atoi(argv[at + 1]);
        else if (option == "-j")
            jump = std::atoi(argv[at + 1]);
    }
    XDRFILE* trajectory = xdrfile_open((base + ".xtc").c_str(), "w");
    if (!trajectory) {
        std::fprintf(stderr, "beadcast-literal: cannot open %s.xtc\n", base.c_str());
        return 1;
    }
    Scene scene;
    std::vector<float> xyz;
    int step = 0;
    for (int frame = first; frame <= last; ++frame) {
        std::ostringstream number;
        number.imbue(std::locale::classic());
        number << static_cast<double>(static_cast<long long>(frame) * jump);
        const std::string name = "tarsel." + run + ".con." + number.str() + "000.pov";
        if (!read_scene(name, scene)) {
            std::printf("%s does not exist \n", name.c_str());
            continue;
        }
        const int atoms = static_cast<int>(scene.x.size());
        xyz.resize(3 * scene.x.size());
        for (int bead = 0; bead < atoms; ++bead) {
            xyz[3 * bead] = static_cast<float>(scene.x[bead]);
            xyz[3 * bead + 1] = static_cast<float>(scene.y[bead]);
            xyz[3 * bead + 2] = static_cast<float>(scene.z[bead]);
        }
        matrix box = {{static_cast<float>(scene.box[0]), 0, 0},
                      {0, static_cast<float>(scene.box[1]), 0},
                      {0, 0, static_cast<float>(scene.box[2])}};
        if (write_xtc(trajectory, atoms, step, static_cast<float>(frame), box, reinterpret_cast<rvec*>(xyz.data()),
                      250.0f) != exdrOK) {
            std::fprintf(stderr, "beadcast-literal: writing frame %d failed\n", frame);
            return 1;
        }
        if (step == 0)
            write_structure(base + ".gro", scene);
        ++step;
    }
    xdrfile_close(trajectory);
    return 0;
}
