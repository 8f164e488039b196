#include "convert/GroFile.h"

#include "convert/Beadcast.h"
#include "scene/ReadPovFile.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace beadcast {
namespace {

// "%8.3f" as printf writes it: the exact value rounded to thousandths, halfway cases to even,
// right-aligned in eight columns or wider. Most thousandths are the nearest integer to value × 1000
// in doubles; where that product lies too near a half for its rounding error to be ruled out, and
// for values beyond, to_chars decides, as it gives printf's digits.
char* fixed_3(char* out, double value)
{
    char digits[330];
    char* end;
    const double scaled = value * 1000.0;
    const double nearest = std::nearbyint(scaled);
    if (std::fabs(scaled) < 0x1p52 && std::fabs(std::fabs(scaled - nearest) - 0.5) > std::fabs(scaled) * 0x1p-50) {
        const auto thousandths = static_cast<std::int64_t>(std::fabs(nearest));
        char* at = digits;
        if (std::signbit(value))
            *at++ = '-';
        at = std::to_chars(at, digits + sizeof digits, thousandths / 1000).ptr;
        const auto fraction = static_cast<int>(thousandths % 1000);
        at[0] = '.';
        at[1] = static_cast<char>('0' + fraction / 100);
        at[2] = static_cast<char>('0' + fraction / 10 % 10);
        at[3] = static_cast<char>('0' + fraction % 10);
        end = at + 4;
    } else {
        end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 3).ptr;
    }
    const auto length = static_cast<std::size_t>(end - digits);
    if (length < 8) {
        std::memset(out, ' ', 8 - length);
        out += 8 - length;
    }
    std::memcpy(out, digits, length);
    return out + length;
}

} // namespace

char* GroFile::bead_line(char* out, int type, double x, double y, double z)
{
    // The residue and atom numbers and names of a bead depend on its type alone, so those of the
    // types a scene holds are formatted once.
    static const struct Prefixes {
        char text[ReadPovFile::TypeCount][21];
        Prefixes()
        {
            for (int type = 0; type < ReadPovFile::TypeCount; ++type)
                std::snprintf(text[type], sizeof text[type], "%5d%5s%5s%5d", type + 1, "Pol",
                              Beadcast::Givename(type), type + 1);
        }
    } prefixes;
    if (static_cast<unsigned>(type) < static_cast<unsigned>(ReadPovFile::TypeCount)) {
        std::memcpy(out, prefixes.text[type], 20);
        out += 20;
    } else {
        out += std::snprintf(out, 64, "%5d%5s%5s%5d", type + 1, "Pol", Beadcast::Givename(type), type + 1);
    }
    out = fixed_3(fixed_3(fixed_3(out, x), y), z);
    static constexpr char at_rest[] = "  0.0000  0.0000  0.0000\n"; // "%8.4f%8.4f%8.4f\n" of three zeros
    std::memcpy(out, at_rest, sizeof at_rest - 1);
    return out + sizeof at_rest - 1;
}

bool GroFile::write(std::FILE* file, const ReadPovFile& scene)
{
    bool ok = std::fprintf(file, "%s\n", "DPD") >= 0;
    ok = ok && std::fprintf(file, "%5d\n", static_cast<int>(scene.X.size())) >= 0;
    // A scene of a million beads gives as many lines: they go out in large blocks.
    char block[1 << 16];
    char* used = block;
    const auto flush = [&] {
        const auto length = static_cast<std::size_t>(used - block);
        used = block;
        return std::fwrite(block, 1, length, file) == length;
    };
    for (std::size_t bead = 0; ok && bead < scene.X.size(); ++bead) {
        used = bead_line(used, scene.ID[bead], scene.X[bead], scene.Y[bead], scene.Z[bead]);
        if (static_cast<std::size_t>(block + sizeof block - used) < longest_line)
            ok = flush();
    }
    ok = ok && flush();
    // The box line orders the nine values v1(x) v2(y) v3(z) v1(y) v1(z) v2(x) v2(z) v3(x) v3(y).
    return ok && std::fprintf(file, "%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f\n", scene.Box[0],
                              scene.Box[1], scene.Box[2], 0.0, 0.0, 0.0, 0.0, 0.0, 0.0) >= 0;
}

} // namespace beadcast
