#include "convert/GroFile.h"

#include "frame/BeadTypes.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace beadcast {
namespace {

// The residue number, residue name, atom name and atom number that begin a bead line.
constexpr char bead_prefix[] = "%5d%5s%5s%5d";

// "00" to "99", the two digits of each number below 100 (as {fmt} keeps them).
const char* digits2(unsigned value)
{
    static constexpr char pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                    "8081828384858687888990919293949596979899";
    return pairs + 2 * value;
}

// "%8.3f" as printf writes it: the exact value rounded to thousandths, halfway cases to even, a
// minus sign whenever the sign bit is set, right-aligned in eight columns or wider. The thousandths
// of a coordinate are its product with 1000 in doubles, rounded to the nearest integer, unless that
// product lies too near a half for its own rounding to be ruled out; those, and values that do not
// fit eight columns, go to to_chars, which gives printf's digits.
char* fixed_3(char* out, double value)
{
    const double product = std::fabs(value) * 1000.0;
    const bool negative = std::signbit(value);
    if (product < 9999999.0) {
        const auto truncated = static_cast<unsigned>(product);
        const double rest = product - static_cast<double>(truncated); // exact
        const unsigned thousandths = truncated + (rest > 0.5);
        const unsigned whole = thousandths / 1000;
        if (std::fabs(rest - 0.5) > product * 0x1p-50 && (whole < 1000 || !negative)) {
            const unsigned fraction = thousandths % 1000;
            // Four digits, the point and three decimals; then the leading zeros become blanks, and
            // the column before the first digit takes the sign. Which of them does is left to
            // selects, not branches: digit counts and signs vary from bead to bead.
            char field[8];
            std::memcpy(field, digits2(whole / 100), 2);
            std::memcpy(field + 2, digits2(whole % 100), 2);
            field[4] = '.';
            field[5] = static_cast<char>('0' + fraction / 100);
            std::memcpy(field + 6, digits2(fraction % 100), 2);
            const unsigned digits = 1 + (whole >= 10) + (whole >= 100) + (whole >= 1000);
            for (unsigned column = 0; column < 3; ++column)
                field[column] = column < 4 - digits ? ' ' : field[column];
            const unsigned sign_column = negative ? 3 - digits : 0;
            field[sign_column] = negative ? '-' : field[sign_column];
            std::memcpy(out, field, 8);
            return out + 8;
        }
    }
    char digits[330];
    const char* const end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 3).ptr;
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
        char text[type_count][21];
        Prefixes()
        {
            for (int type = 0; type < type_count; ++type)
                std::snprintf(text[type], sizeof text[type], bead_prefix, type + 1, "Pol", atom_name(type), type + 1);
        }
    } prefixes;
    if (static_cast<unsigned>(type) < static_cast<unsigned>(type_count)) {
        std::memcpy(out, prefixes.text[type], 20);
        out += 20;
    } else {
        out += std::snprintf(out, 64, bead_prefix, type + 1, "Pol", atom_name(type), type + 1);
    }
    out = fixed_3(fixed_3(fixed_3(out, x), y), z);
    static constexpr char at_rest[] = "  0.0000  0.0000  0.0000\n"; // "%8.4f%8.4f%8.4f\n" of three zeros
    std::memcpy(out, at_rest, sizeof at_rest - 1);
    return out + sizeof at_rest - 1;
}

bool GroFile::write(std::FILE* file, const Frame& frame)
{
    bool ok = std::fprintf(file, "%s\n", "DPD") >= 0;
    ok = ok && std::fprintf(file, "%5d\n", static_cast<int>(frame.beads())) >= 0;
    // A frame of a million beads gives as many lines: they go out in large blocks.
    char block[1 << 16];
    char* used = block;
    const auto flush = [&] {
        const auto length = static_cast<std::size_t>(used - block);
        used = block;
        return std::fwrite(block, 1, length, file) == length;
    };
    for (std::size_t bead = 0; ok && bead < frame.beads(); ++bead) {
        used = bead_line(used, frame.type[bead], frame.x[bead], frame.y[bead], frame.z[bead]);
        if (static_cast<std::size_t>(block + sizeof block - used) < longest_line)
            ok = flush();
    }
    ok = ok && flush();
    // The box line orders the nine values v1(x) v2(y) v3(z) v1(y) v1(z) v2(x) v2(z) v3(x) v3(y).
    return ok && std::fprintf(file, "%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f\n", frame.box[0],
                              frame.box[1], frame.box[2], 0.0, 0.0, 0.0, 0.0, 0.0, 0.0) >= 0;
}

} // namespace beadcast
