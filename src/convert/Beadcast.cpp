#include "Beadcast.h"

#include "Argument.h"
#include "CFile.h"
#include "Nfunction.h"
#include "ReadPovFile.h"
#include "XtcFile.h"

#include <charconv>
#include <iostream>

#include <sys/stat.h>

namespace {

constexpr float xtc_precision = 250.0f;

bool file_exists(const std::string& name)
{
    struct stat info {};
    return ::stat(name.c_str(), &info) == 0;
}

void report_skip(std::int64_t frame, const std::string& why)
{
    std::cout << "Frame " << frame << " skipped: " << why << "\n";
}

} // namespace

Beadcast::Beadcast(const Argument* options)
{
    std::cout << "\n"
              << "------------- Beadcast is running: Which mean your inputs were ok, but let see if its make "
                 "sense too  -------------"
              << "\n";

    Nfunction convert;
    const int first_frame = convert.String_to_Int(options->FirstFrame);
    const int last_frame = convert.String_to_Int(options->LastFrame);
    const int jump = convert.String_to_Int(options->Jump);
    const std::string run_id = options->RunID;
    const std::string gro_name = options->OutputName + ".gro";
    const std::string xtc_name = options->OutputName + ".xtc";

    CFile gro(gro_name);
    if (!gro) {
        std::cout << "Error: cannot open " << gro_name << " for writing\n";
        Status = 0;
        return;
    }
    XtcFile xtc;
    if (!xtc.open(xtc_name)) {
        std::cout << "Error: cannot open " << xtc_name << " for writing\n";
        Status = 0;
        return;
    }
    const auto fail_writing = [this](const std::string& name) {
        std::cout << "Error: writing " << name << " failed\n";
        Status = 0;
    };

    if (first_frame > last_frame) {
        if (!gro.close())
            fail_writing(gro_name);
        else if (!xtc.close())
            fail_writing(xtc_name);
        return;
    }

    ReadPovFile::Workspace workspace;
    std::vector<float> xyz;
    bool structure_written = false;
    std::size_t structure_beads = 0;
    int step = 0;
    std::int64_t frames = 0;
    for (std::int64_t frame = first_frame;; ++frame) {
        ++frames;
        std::cout << "Frame: " << frame << "\n";
        const std::string scene_name = SceneName(convert, run_id, frame, jump);
        std::cout << scene_name << "\n";

        const ReadPovFile scene(scene_name, workspace);
        if (scene.Box.empty()) {
            report_skip(frame, "no scene was read");
        } else if (structure_written && scene.X.size() != structure_beads) {
            // Viewers refuse a trajectory frame whose atom count differs from the structure's.
            report_skip(frame, std::to_string(scene.X.size()) + " beads, but the structure file has " +
                                   std::to_string(structure_beads));
        } else {
            const float box[3][3] = {{static_cast<float>(scene.Box[0]), 0, 0},
                                     {0, static_cast<float>(scene.Box[1]), 0},
                                     {0, 0, static_cast<float>(scene.Box[2])}};
            const FrameResult result = write_a_plot_frame(scene.X, scene.Y, scene.Z, xtc, step,
                                                          static_cast<float>(frame), box, xtc_precision, xyz);
            if (result == FrameResult::Failed) {
                fail_writing(xtc_name);
                return;
            }
            if (result == FrameResult::TooLarge) {
                report_skip(frame, "a coordinate is too large for the xtc file");
            } else {
                ++step;
                if (!structure_written) {
                    structure_written = true;
                    structure_beads = scene.X.size();
                    if (!WriteSnapshot(gro.get(), scene) || !gro.close()) {
                        fail_writing(gro_name);
                        return;
                    }
                }
            }
        }
        if (frame == last_frame)
            break;
    }

    if (!gro.close()) {
        fail_writing(gro_name);
        return;
    }
    if (!xtc.close()) {
        fail_writing(xtc_name);
        return;
    }
    if (step != frames) {
        std::cout << "Converted " << step << " of " << frames << " frames\n";
        Status = 0;
    }
}

std::string Beadcast::SceneName(Nfunction& convert, const std::string& run, std::int64_t frame, std::int64_t jump)
{
    const std::int64_t number = frame * jump;
    const std::string general = convert.Int_to_String(static_cast<double>(number));
    std::string name = "tarsel." + run + ".con." + general + "000.pov";

    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    const std::string plain(digits, end);
    if (plain != general && !file_exists(name)) {
        std::string plain_name = "tarsel." + run + ".con." + plain + "000.pov";
        if (file_exists(plain_name))
            return plain_name;
    }
    return name;
}

const char* Beadcast::Givename(int type)
{
    static const char* const names[] = {"C", "O", "N", "C1", "C2", "P"};
    return static_cast<unsigned>(type) > 5 ? "Na" : names[type];
}

double Beadcast::vectorcm(std::vector<double> values)
{
    double mean = 0.0;
    for (const double value : values)
        mean += value / static_cast<double>(values.size());
    return mean;
}

bool Beadcast::WriteSnapshot(std::FILE* file, const ReadPovFile& scene)
{
    bool ok = std::fprintf(file, "%s\n", "DPD") >= 0;
    ok = ok && std::fprintf(file, "%5d\n", static_cast<int>(scene.X.size())) >= 0;
    for (std::size_t bead = 0; ok && bead < scene.X.size(); ++bead) {
        const int type = scene.ID[bead];
        ok = std::fprintf(file, "%5d%5s%5s%5d%8.3f%8.3f%8.3f%8.4f%8.4f%8.4f\n", type + 1, "Pol", Givename(type),
                          type + 1, scene.X[bead], scene.Y[bead], scene.Z[bead], 0.0, 0.0, 0.0) >= 0;
    }
    // The box line orders the nine values v1(x) v2(y) v3(z) v1(y) v1(z) v2(x) v2(z) v3(x) v3(y).
    return ok && std::fprintf(file, "%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f\n", scene.Box[0],
                              scene.Box[1], scene.Box[2], 0.0, 0.0, 0.0, 0.0, 0.0, 0.0) >= 0;
}

Beadcast::FrameResult Beadcast::write_a_plot_frame(const std::vector<double>& x, const std::vector<double>& y,
                                                   const std::vector<double>& z, XtcFile& xtc, int step,
                                                   float time, const float box[3][3], float precision,
                                                   std::vector<float>& xyz)
{
    const std::size_t natoms = x.size();
    xyz.resize(natoms * 3);
    for (std::size_t bead = 0; bead < natoms; ++bead) {
        xyz[3 * bead] = static_cast<float>(x[bead]);
        xyz[3 * bead + 1] = static_cast<float>(y[bead]);
        xyz[3 * bead + 2] = static_cast<float>(z[bead]);
    }
    if (!XtcFile::fits(xyz, precision))
        return FrameResult::TooLarge;
    return xtc.write(step, time, box, xyz, precision) ? FrameResult::Written : FrameResult::Failed;
}
