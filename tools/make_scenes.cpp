// Writes a numbered series of DPD scene files in the layout beadcast reads: 18 header lines, the
// box line, 3 more lines, then one 17-token sphere record per bead, with the twelve colour words and
// an unknown one. Used by the example, the tests, the benchmarks and the pictures in docs/.
//
//   beadcast-make-scenes [--dir D] [--id RUN] [--first F] [--last L] [--jump J] [--beads N]
//                        [--decimals K] [--box X,Y,Z] [--seed S] [--unknown WORD] [--digits]
//                        [--system random|bilayer] [--compress gz|zst]
//   beadcast-make-scenes --help
//
// The random system (the default) places every bead anywhere in the box, anew in each frame, each
// bead keeping its type: the worst case for the compression of the trajectory, which the benchmark
// wants. The bilayer system (bilayer.h) is one a DPD user recognises: chains that keep their types
// and bonds, moving by small steps through a periodic box, in solvent.
//
// File names follow the converter's: "tarsel." RUN ".con." (F*J in "%g" form) "000.pov"; with
// --digits the number is written in plain digits, as a simulation that counts steps writes it.
// With --compress each scene is written compressed, under its name with ".gz" or ".zst" appended,
// as `gzip` and `zstd` write it at their default levels (zstd with its checksum).
//
// The header is a POV-Ray scene of its own: a camera and lights placed from the box, and the box's
// twelve edges, so that "povray SCENE" shows the beads in their box. The reader skips the header,
// so only the box line and the records have a layout to keep.

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <libdeflate.h>
#include <zstd.h>

#include "bilayer.h"
#include "frame/BeadTypes.h"

namespace {

using beadcast::bead_types;
using beadcast::colour_count;

struct Options {
    std::string dir = ".";
    std::string id = "1";
    long long first = 1, last = 3, jump = 1000;
    long long beads = 300;
    bool beads_given = false;
    int decimals = 3;
    double box[3] = {30.0, 30.0, 50.0};
    unsigned long long seed = 1;
    std::string unknown = "White}";
    bool digits = false;
    bool bilayer = false;
    std::string compress; // empty, "gz" or "zst"
};

[[noreturn]] void usage(const char* why)
{
    std::fprintf(stderr, "beadcast-make-scenes: %s\n", why);
    std::exit(2);
}

[[noreturn]] void help()
{
    std::fputs("usage: beadcast-make-scenes [OPTION ...]: writes a series of DPD scene files for beadcast\n"
               "  --dir D          folder the scenes go to, made if missing (default .)\n"
               "  --id RUN         run identifier in the file names (default 1)\n"
               "  --first F        first frame number (default 1)\n"
               "  --last L         last frame number, included (default 3)\n"
               "  --jump J         multiplier from frame number to the number in the file name (default 1000)\n"
               "  --beads N        beads in each scene (default 300; the bilayer fills its box at density 3)\n"
               "  --decimals K     decimals of every coordinate, 0 to 9 (default 3)\n"
               "  --box X,Y,Z      box edge lengths (default 30,30,50)\n"
               "  --seed S         seed of the positions and colours (default 1)\n"
               "  --unknown WORD   colour word of the thirteenth type, closing brace included (default White})\n"
               "  --digits         the number in the file names in plain digits instead of %g form\n"
               "  --system KIND    random (default: beads anywhere, anew each frame) or bilayer (chains in solvent)\n"
               "  --compress KIND  write each scene compressed, gz or zst, its name with .gz or .zst appended\n"
               "  --help           this list\n",
               stdout);
    std::exit(0);
}

// The scene as gzip (level 6, gzip's default) or zstd (level 3, zstd's default, with the checksum
// that the zstd program writes).
const std::string& compressed(const std::string& text, const std::string& kind)
{
    static std::string out;
    if (kind == "gz") {
        static libdeflate_compressor* const compressor = libdeflate_alloc_compressor(6);
        out.resize(libdeflate_gzip_compress_bound(compressor, text.size()));
        out.resize(libdeflate_gzip_compress(compressor, text.data(), text.size(), out.data(), out.size()));
    } else {
        static ZSTD_CCtx* const context = ZSTD_createCCtx();
        ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
        out.resize(ZSTD_compressBound(text.size()));
        const std::size_t length = ZSTD_compress2(context, out.data(), out.size(), text.data(), text.size());
        out.resize(ZSTD_isError(length) ? 0 : length);
    }
    if (out.empty()) {
        std::fprintf(stderr, "beadcast-make-scenes: cannot compress a scene\n");
        std::exit(1);
    }
    return out;
}

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        const auto value = [&]() -> const char* {
            if (i + 1 >= argc)
                usage(("missing value after " + word).c_str());
            return argv[++i];
        };
        if (word == "--help")
            help();
        else if (word == "--digits")
            o.digits = true;
        else if (word == "--dir")
            o.dir = value();
        else if (word == "--id")
            o.id = value();
        else if (word == "--first")
            o.first = std::atoll(value());
        else if (word == "--last")
            o.last = std::atoll(value());
        else if (word == "--jump")
            o.jump = std::atoll(value());
        else if (word == "--beads") {
            o.beads = std::atoll(value());
            o.beads_given = true;
        } else if (word == "--system") {
            const std::string kind = value();
            if (kind != "random" && kind != "bilayer")
                usage("--system takes random or bilayer");
            o.bilayer = kind == "bilayer";
        }
        else if (word == "--compress") {
            o.compress = value();
            if (o.compress != "gz" && o.compress != "zst")
                usage("--compress takes gz or zst");
        } else if (word == "--decimals")
            o.decimals = std::atoi(value());
        else if (word == "--seed")
            o.seed = std::strtoull(value(), nullptr, 10);
        else if (word == "--unknown")
            o.unknown = value();
        else if (word == "--box") {
            if (std::sscanf(value(), "%lf,%lf,%lf", &o.box[0], &o.box[1], &o.box[2]) != 3)
                usage("--box takes X,Y,Z");
        } else
            usage(("unknown option " + word + " (beadcast-make-scenes --help lists the options)").c_str());
    }
    if (o.decimals < 0 || o.decimals > 9 || o.beads < 0)
        usage("--decimals takes 0 to 9, --beads a count");
    return o;
}

// The "%g" text of a number, as the converter builds it into the file name.
std::string general(long long number)
{
    std::ostringstream text;
    text << static_cast<double>(number);
    return text.str();
}

// Appends value / 10^decimals in fixed notation with exactly that many decimals.
void append_fixed(std::string& out, std::int64_t value, int decimals, std::int64_t scale)
{
    char text[32];
    const std::int64_t whole = value / scale;
    std::int64_t fraction = value % scale;
    int length = std::snprintf(text, sizeof text, "%" PRId64, whole);
    out.append(text, static_cast<std::size_t>(length));
    if (decimals == 0)
        return;
    out.push_back('.');
    char digits[16];
    for (int d = decimals - 1; d >= 0; --d) {
        digits[d] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    out.append(digits, static_cast<std::size_t>(decimals));
}

// The camera of the scenes looks at the middle of the box from the side toward_camera points to,
// with z up, at a horizontal angle of camera_angle degrees; pictures are taken 4:3.
constexpr double toward_camera[3] = {0.62, -1.0, 0.42};
constexpr double camera_angle = 35;
constexpr double picture_aspect = 4.0 / 3.0;

struct Camera {
    double location[3];
    double distance;
};

// Places the camera as close as it can be with every corner of the box in the picture and a
// tenth of the picture to spare, so that a box of any shape fills the picture.
Camera frame_box(const double box[3])
{
    const auto cross = [](const double* a, const double* b, double* out) {
        out[0] = a[1] * b[2] - a[2] * b[1];
        out[1] = a[2] * b[0] - a[0] * b[2];
        out[2] = a[0] * b[1] - a[1] * b[0];
    };
    const auto normalise = [](double* a) {
        const double length = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        for (int i = 0; i < 3; ++i)
            a[i] /= length;
    };
    double back[3] = {toward_camera[0], toward_camera[1], toward_camera[2]};
    normalise(back);
    const double forward[3] = {-back[0], -back[1], -back[2]};
    const double sky[3] = {0, 0, 1};
    double right[3], up[3];
    cross(forward, sky, right);
    normalise(right);
    cross(right, forward, up);
    const double pi = std::acos(-1.0);
    const double tan_across = std::tan(camera_angle / 2 * pi / 180) / 1.1;
    const double tan_up = tan_across / picture_aspect;
    double distance = 0;
    for (int corner = 0; corner < 8; ++corner) {
        double offset[3];
        for (int axis = 0; axis < 3; ++axis)
            offset[axis] = ((corner >> axis & 1) ? 0.5 : -0.5) * box[axis];
        const auto dot = [&offset](const double* a) { return offset[0] * a[0] + offset[1] * a[1] + offset[2] * a[2]; };
        distance = std::max({distance, dot(back) + std::fabs(dot(right)) / tan_across,
                             dot(back) + std::fabs(dot(up)) / tan_up});
    }
    if (!(distance > 0))
        distance = 1; // a box without volume: any distance shows it
    Camera camera{};
    for (int axis = 0; axis < 3; ++axis)
        camera.location[axis] = box[axis] / 2 + distance * back[axis];
    camera.distance = distance;
    return camera;
}

// Lines 1 to 22 of a scene: 17 lines of POV-Ray set-up, one that opens the union of everything
// drawn, the box line (19), which the converter reads and whose layout therefore stays as it is,
// and 3 lines more. The set-up places everything from the box alone (frame_box). POV-Ray's coordinates are left-handed; the negative "right" vector makes the picture
// right-handed, so that it shows the beads as a molecular viewer does. Colours are taken as the
// screen values they are in a viewer (assumed_gamma 2.2), so that Violet and the three greys look
// as dark as they do there. The beads' texture names only a colour, so their finish is the default
// one set here. The box and its edges belong to the union, which thus holds the two objects that
// POV-Ray asks of a union even when a scene has one bead or none.
void append_header(std::string& text, const Options& o, long long frame)
{
    // Written without the box line's blanks inside the brackets, so that text searches for the box
    // line ("< 30.00000,") still find it first.
    char edges[128];
    std::snprintf(edges, sizeof edges, "<%.5f, %.5f, %.5f>", o.box[0], o.box[1], o.box[2]);
    text += "// DPD scene written by beadcast-make-scenes: run " + o.id + ", frame " + std::to_string(frame) + "\n";
    text += "#version 3.7;\n"
            "#include \"colors.inc\"\n"
            "global_settings { assumed_gamma 2.2 }\n"
            "background { color rgb < 0.72, 0.76, 0.82 > }\n"
            "// the simulation box, seen from outside with z up; its edges are drawn as thin rods\n";
    text += std::string("#declare Edges = ") + edges + ";\n";
    const Camera camera = frame_box(o.box);
    char placed[512];
    std::snprintf(placed, sizeof placed,
                  "#declare Middle = Edges / 2;\n"
                  "#declare Distance = %.5f;\n"
                  "camera { location < %.5f, %.5f, %.5f > look_at < %.5f, %.5f, %.5f > sky z "
                  "right -x * image_width / image_height angle %g }\n",
                  camera.distance, camera.location[0], camera.location[1], camera.location[2], o.box[0] / 2,
                  o.box[1] / 2, o.box[2] / 2, camera_angle);
    text += placed;
    text += "light_source { Middle + Distance * < 0.4, -1, 1.2 > color White }\n"
            "light_source { Middle + Distance * < -1, -0.6, 0.3 > color rgb 0.35 shadowless }\n"
            "#default { finish { ambient 0.25 diffuse 0.7 phong 0.4 phong_size 40 } }\n"
            "#macro Edge(From, To) cylinder { From * Edges, To * Edges, 0.0015 * vlength(Edges) } #end\n"
            "#declare BoxEdges = union { Edge(<0,0,0>, <1,0,0>) Edge(<0,1,0>, <1,1,0>) Edge(<0,0,1>, <1,0,1>) "
            "Edge(<0,1,1>, <1,1,1>)\n"
            "  Edge(<0,0,0>, <0,1,0>) Edge(<1,0,0>, <1,1,0>) Edge(<0,0,1>, <0,1,1>) Edge(<1,0,1>, <1,1,1>)\n"
            "  Edge(<0,0,0>, <0,0,1>) Edge(<1,0,0>, <1,0,1>) Edge(<0,1,0>, <0,1,1>) Edge(<1,1,0>, <1,1,1>) "
            "pigment { color rgb 0.25 } }\n"
            "union {\n";
    char line[256];
    std::snprintf(line, sizeof line, "box { <0,0,0> , < %.5f, %.5f, %.5f > pigment { rgbt 1 } }\n", o.box[0],
                  o.box[1], o.box[2]);
    text += line;
    text += "object { BoxEdges }\n// one sphere per bead\n// colour names the bead type\n";
}

// The bilayer's beads at the frame given, in its order, as records with the decimals asked for.
void append_bilayer(std::string& text, const bilayer::System& system, long long frame, int decimals,
                    std::int64_t scale)
{
    for (const bilayer::Bead& bead : system.frame(frame)) {
        text += "sphere { < ";
        for (int axis = 0; axis < 3; ++axis) {
            append_fixed(text, std::llround(bead.position[axis] * static_cast<double>(scale)), decimals, scale);
            text += axis < 2 ? ", " : " > ";
        }
        text += "0.35 texture { pigment {color ";
        text += bead_types[bead.type].colour_word;
        text += " } }\n";
    }
}

} // namespace

int main(int argc, char** argv)
{
    const Options o = parse(argc, argv);
    std::int64_t scale = 1;
    for (int d = 0; d < o.decimals; ++d)
        scale *= 10;

    std::unique_ptr<bilayer::System> system;
    if (o.bilayer) {
        system = std::make_unique<bilayer::System>(o.box, o.beads_given ? o.beads : -1, o.seed);
        if (*system->fault())
            usage(system->fault());
    }

    // Each bead keeps one type in every frame, as in a simulation: the one that frame 1 of the seed
    // draws for it, whichever frames are written, so that frames written apart hold the same beads.
    // Every colour in turn for the first 13 beads, so that each file holds all of them.
    std::vector<unsigned char> types(system ? 0 : static_cast<std::size_t>(o.beads));
    std::mt19937_64 typing(o.seed * 1000003ULL + 1);
    for (long long bead = 0; !system && bead < o.beads; ++bead) {
        typing.discard(3); // its position in frame 1
        types[static_cast<std::size_t>(bead)] = static_cast<unsigned char>(bead < 13 ? bead : typing() % 13);
    }
    // The folder is made, with the folders above it, as mkdir -p makes it.
    std::error_code made;
    std::filesystem::create_directories(o.dir, made);
    if (made) {
        std::fprintf(stderr, "beadcast-make-scenes: cannot make the folder %s: %s\n", o.dir.c_str(),
                     made.message().c_str());
        return 1;
    }
    std::string text;
    for (long long frame = o.first; frame <= o.last; ++frame) {
        const long long number = frame * o.jump;
        const std::string name = o.dir + "/tarsel." + o.id + ".con." +
                                 (o.digits ? std::to_string(number) : general(number)) + "000.pov";
        std::mt19937_64 random(o.seed * 1000003ULL + static_cast<unsigned long long>(frame));

        text.clear();
        append_header(text, o, frame);
        const std::int64_t limit[3] = {static_cast<std::int64_t>(o.box[0] * static_cast<double>(scale)),
                                       static_cast<std::int64_t>(o.box[1] * static_cast<double>(scale)),
                                       static_cast<std::int64_t>(o.box[2] * static_cast<double>(scale))};
        if (system)
            append_bilayer(text, *system, frame, o.decimals, scale);
        for (long long bead = 0; !system && bead < o.beads; ++bead) {
            text += "sphere { < ";
            for (int axis = 0; axis < 3; ++axis) {
                const std::int64_t span = limit[axis] > 0 ? limit[axis] : 1;
                append_fixed(text, static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(span)),
                             o.decimals, scale);
                text += axis < 2 ? ", " : " > ";
            }
            // Each frame draws a type as frame 1 does, and drops it: a frame's positions are those
            // of its number and the seed alone.
            if (bead >= 13)
                random.discard(1);
            const unsigned char type = types[static_cast<std::size_t>(bead)];
            text += "0.35 texture { pigment {color ";
            text += type < colour_count ? bead_types[type].colour_word : std::string_view(o.unknown);
            text += " } }\n";
        }
        text += "}\n";

        const std::string& bytes = o.compress.empty() ? text : compressed(text, o.compress);
        const std::string file_name = o.compress.empty() ? name : name + "." + o.compress;
        // The reason is that of the first call that failed: the opening, the writing or the closing.
        errno = 0;
        std::FILE* file = std::fopen(file_name.c_str(), "wb");
        bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        int reason = written ? 0 : errno;
        if (file && std::fclose(file) != 0 && written) {
            written = false;
            reason = errno;
        }
        if (!written) {
            std::fprintf(stderr, "beadcast-make-scenes: cannot write %s: %s\n", file_name.c_str(),
                         std::strerror(reason ? reason : EIO));
            return 1;
        }
    }
    return 0;
}
