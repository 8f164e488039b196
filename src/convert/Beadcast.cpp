#include "convert/Beadcast.h"

#include "app/Argument.h"
#include "convert/CFile.h"
#include "convert/XtcFile.h"
#include "scene/ReadPovFile.h"
#include "util/Nfunction.h"

#include <charconv>
#include <cmath>
#include <cstring>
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

// The longest bead line: three coordinates of 1e308 take some 320 characters each.
constexpr std::size_t longest_snapshot_line = 1100;

// Writes "%8.3f" of value into out as printf writes it: the exact binary value rounded to three
// decimals, halfway cases to even, a minus sign whenever the sign bit is set, right-aligned in eight
// columns or wider. Returns the length, or 0 for the values left to printf (beyond 1e12, not finite).
std::size_t fixed_3(char* out, double value)
{
    static constexpr char two_digits[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                         "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                         "8081828384858687888990919293949596979899";
    const double magnitude = std::fabs(value);
    if (!(magnitude < 1e12))
        return 0;
    // The thousandths rounded exactly, in integers: magnitude is mantissa * 2^-shift, so magnitude * 1000
    // is mantissa * 1000 (below 2^63) shifted right, and the bits shifted out decide the rounding.
    // Below 2^-11 the thousandths are below one half and round to 0.
    std::uint64_t thousandths = 0;
    if (magnitude >= 0x1p-11) {
        std::uint64_t bits;
        std::memcpy(&bits, &magnitude, sizeof bits);
        const auto exponent = static_cast<int>(bits >> 52);
        const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1} << 52;
        const auto shift = static_cast<unsigned>(1075 - exponent); // 13 to 63 here
        const std::uint64_t scaled = mantissa * 1000;
        thousandths = scaled >> shift;
        const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
        const std::uint64_t half = std::uint64_t{1} << (shift - 1);
        // Without branches: which way a digit rounds is as good as random.
        thousandths += static_cast<unsigned>(rest > half) |
                       (static_cast<unsigned>(rest == half) & static_cast<unsigned>(thousandths & 1));
    }
    const std::uint64_t whole = thousandths / 1000;
    const auto fraction = static_cast<unsigned>(thousandths - whole * 1000);
    const bool negative = std::signbit(value);
    if (whole < 1000 || (whole < 10000 && !negative)) {
        // Eight columns, built in a register (the first column the lowest byte): blanks, the sign, up
        // to four digits, the point and three decimals. Without branches, as digit counts vary.
        const auto w = static_cast<unsigned>(whole);
        const unsigned digits = 1 + (w >= 10) + (w >= 100) + (w >= 1000);
        const unsigned hundreds = w * 5243 >> 19; // w / 100 for w below 43,699
        std::uint16_t high, low;
        std::memcpy(&high, two_digits + 2 * hundreds, 2);
        std::memcpy(&low, two_digits + 2 * (w - 100 * hundreds), 2);
        const std::uint32_t numerals = high | static_cast<std::uint32_t>(low) << 16;
        const std::uint32_t kept = ~std::uint32_t{0} << (8 * (4 - digits));
        std::uint32_t left = (numerals & kept) | (0x20202020u & ~kept);
        if (negative)
            left = (left & ~(0xFFu << (8 * (3 - digits)))) | (std::uint32_t{'-'} << (8 * (3 - digits)));
        std::uint16_t decimals;
        std::memcpy(&decimals, two_digits + 2 * (fraction % 100), 2);
        const std::uint32_t right = '.' | (fraction / 100 + '0') << 8 | static_cast<std::uint32_t>(decimals) << 16;
        const std::uint64_t field = left | static_cast<std::uint64_t>(right) << 32;
        std::memcpy(out, &field, 8);
        return 8;
    }
    char text[24];
    char* at = text + sizeof text;
    at -= 4;
    at[0] = '.';
    at[1] = static_cast<char>('0' + fraction / 100);
    std::memcpy(at + 2, two_digits + 2 * (fraction % 100), 2);
    std::uint64_t rest = whole;
    while (rest >= 100) {
        at -= 2;
        std::memcpy(at, two_digits + 2 * (rest % 100), 2);
        rest /= 100;
    }
    if (rest >= 10) {
        at -= 2;
        std::memcpy(at, two_digits + 2 * rest, 2);
    } else {
        *--at = static_cast<char>('0' + rest);
    }
    if (negative)
        *--at = '-';
    const std::size_t length = static_cast<std::size_t>(text + sizeof text - at);
    std::memcpy(out, at, length);
    return length;
}

// One bead line of the structure file, "%5d%5s%5s%5d%8.3f%8.3f%8.3f%8.4f%8.4f%8.4f\n"; room is at
// least longest_snapshot_line.
std::size_t snapshot_line(char* out, std::size_t room, int type, double x, double y, double z)
{
    static const struct Prefixes {
        char text[ReadPovFile::TypeCount][21];
        Prefixes()
        {
            for (int type = 0; type < ReadPovFile::TypeCount; ++type)
                std::snprintf(text[type], sizeof text[type], "%5d%5s%5s%5d", type + 1, "Pol",
                              Beadcast::Givename(type), type + 1);
        }
    } prefixes;
    static constexpr char velocities[] = "  0.0000  0.0000  0.0000\n";
    if (static_cast<unsigned>(type) < static_cast<unsigned>(ReadPovFile::TypeCount)) {
        std::memcpy(out, prefixes.text[type], 20);
        std::size_t length = 20;
        for (const double value : {x, y, z}) {
            const std::size_t field = fixed_3(out + length, value);
            if (field == 0) {
                length = 0;
                break;
            }
            length += field;
        }
        if (length) {
            std::memcpy(out + length, velocities, sizeof velocities - 1);
            return length + sizeof velocities - 1;
        }
    }
    const int length = std::snprintf(out, room, "%5d%5s%5s%5d%8.3f%8.3f%8.3f%8.4f%8.4f%8.4f\n", type + 1, "Pol",
                                     Beadcast::Givename(type), type + 1, x, y, z, 0.0, 0.0, 0.0);
    return length > 0 ? static_cast<std::size_t>(length) : 0;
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

        ReadPovFile scene(scene_name, workspace);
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
        // The next scene fills this one's memory.
        workspace.Recycle(scene);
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
    // The bead lines are formatted here and written in large blocks: fprintf would take more time
    // than the rest of a conversion. The text is the one fprintf gives.
    char block[1 << 16];
    std::size_t used = 0;
    for (std::size_t bead = 0; ok && bead < scene.X.size(); ++bead) {
        used += snapshot_line(block + used, sizeof block - used, scene.ID[bead], scene.X[bead], scene.Y[bead],
                              scene.Z[bead]);
        if (used > sizeof block - longest_snapshot_line) {
            ok = std::fwrite(block, 1, used, file) == used;
            used = 0;
        }
    }
    ok = ok && std::fwrite(block, 1, used, file) == used;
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
