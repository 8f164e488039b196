#include "convert/GroFile.h"

#include "convert/kernel/LineKernels.h"
#include "frame/BeadTypes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace beadcast {
namespace {

// The residue number, residue name, atom name and atom number that begin a bead line.
constexpr char bead_prefix[] = "%5d%5s%5s%5d";

// The characters of a field, the first in the lowest byte, as one word: a field put together in a
// register and stored once, since one put together byte by byte in memory and then copied waits
// for those stores to finish (a store forwarding stall) at every coordinate.
using Field = std::uint64_t;

// Field bytes: character `c` in column `column` (0 to 7).
constexpr Field in_column(unsigned column, char c)
{
    return static_cast<Field>(static_cast<unsigned char>(c)) << (8 * column);
}

// The columns before the point of a field, "   0" to "9999", and those of a negative one, "  -0" to
// "-999": the whole part right-aligned, a minus sign before its first digit.
struct WholeColumns {
    static constexpr unsigned below = 10000;
    static constexpr unsigned negative_below = 1000;
    std::uint32_t positive[below];
    std::uint32_t negative[negative_below];
    constexpr WholeColumns() : positive(), negative()
    {
        for (unsigned whole = 0; whole < below; ++whole) {
            char columns[5] = {' ', ' ', ' ', ' ', ' '}; // one more, for the sign of four digits
            unsigned column = 4;
            unsigned rest = whole;
            do {
                columns[column--] = static_cast<char>('0' + rest % 10);
                rest /= 10;
            } while (rest);
            positive[whole] = packed(columns + 1);
            if (whole < negative_below) {
                columns[column] = '-';
                negative[whole] = packed(columns + 1);
            }
        }
    }
    static constexpr std::uint32_t packed(const char* columns)
    {
        std::uint32_t word = 0;
        for (unsigned column = 0; column < 4; ++column)
            word |= static_cast<std::uint32_t>(static_cast<unsigned char>(columns[column])) << (8 * column);
        return word;
    }
};
constexpr WholeColumns whole_columns;

// The three decimals of each number of thousandths below 1000, "000" to "999".
struct Decimals {
    std::uint32_t of[1000];
    constexpr Decimals() : of()
    {
        for (unsigned thousandths = 0; thousandths < 1000; ++thousandths)
            of[thousandths] = static_cast<std::uint32_t>('0' + thousandths / 100) |
                              static_cast<std::uint32_t>('0' + thousandths / 10 % 10) << 8 |
                              static_cast<std::uint32_t>('0' + thousandths % 10) << 16;
    }
};
constexpr Decimals decimals;

// "%8.3f" as printf writes it: the exact value rounded to thousandths, halfway cases to even, a
// minus sign whenever the sign bit is set, right-aligned in eight columns or wider. The thousandths
// of a coordinate are its product with 1000 in doubles, rounded to the nearest integer, unless that
// product is a half exactly; then the exact product decides. Values that do not fit eight columns
// go to to_chars, which gives printf's digits.
char* fixed_3(char* out, double value)
{
    const double product = std::fabs(value) * 1000.0;
    const bool negative = std::signbit(value);
    if (product < 9999999.0) {
        const auto truncated = static_cast<unsigned>(product);
        const double rest = product - static_cast<double>(truncated); // exact
        unsigned thousandths = truncated + (rest > 0.5);
        // The rounded product lies on the exact one's side of the half, or on the half itself:
        // rounding never passes a double, and the half is one. On it (a scene's decimals that end
        // in 5 at the fourth place, some of them), the exact product's distance from the half,
        // which fma rounds once and so never to the other sign, tells. An exact half goes to the
        // even neighbour.
        if (rest == 0.5) {
            const double beyond_half = std::fma(std::fabs(value), 1000.0, -(static_cast<double>(truncated) + 0.5));
            thousandths = truncated + (beyond_half > 0.0 || (beyond_half == 0.0 && truncated % 2 == 1));
        }
        const unsigned whole = thousandths / 1000;
        if (whole < 1000 || !negative) {
            const unsigned fraction = thousandths % 1000;
            // The whole part's columns, the point and three decimals, each from its table: digit
            // counts and signs vary from bead to bead, so a table, not a branch, tells them apart.
            const std::uint32_t* const wholes = negative ? whole_columns.negative : whole_columns.positive;
            Field field = static_cast<Field>(wholes[whole]) | in_column(4, '.') |
                          static_cast<Field>(decimals.of[fraction]) << 40;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
            field = __builtin_bswap64(field);
#endif
            std::memcpy(out, &field, sizeof field);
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

const LinePrefixes& line_prefixes()
{
    static const LinePrefixes prefixes = [] {
        LinePrefixes made{};
        for (int type = 0; type < type_count; ++type)
            std::snprintf(made.of[type], sizeof made.of[type], bead_prefix, type + 1, "Pol", atom_name(type), type + 1);
        return made;
    }();
    return prefixes;
}
static_assert(LinePrefixes::length + 3 * 8 + sizeof at_rest - 1 == GroFile::common_line,
              "a common bead line is its prefix, three fields of eight columns and the columns at rest");

char* GroFile::bead_line(char* out, int type, double x, double y, double z)
{
    if (static_cast<unsigned>(type) < static_cast<unsigned>(type_count)) {
        std::memcpy(out, line_prefixes().of[type], LinePrefixes::length);
        out += LinePrefixes::length;
    } else {
        out += std::snprintf(out, 64, bead_prefix, type + 1, "Pol", atom_name(type), type + 1);
    }
    out = fixed_3(fixed_3(fixed_3(out, x), y), z);
    std::memcpy(out, at_rest, sizeof at_rest - 1);
    return out + sizeof at_rest - 1;
}

char* portable::bead_lines(char* out, const Frame& frame, std::size_t begin, std::size_t end)
{
    for (std::size_t bead = begin; bead < end; ++bead)
        out = GroFile::bead_line(out, frame.type[bead], frame.x[bead], frame.y[bead], frame.z[bead]);
    return out;
}

namespace {

// The title, the bead count and the box line, as the format has them.
constexpr char title_lines[] = "%s\n%5d\n";
// The box line orders the nine values v1(x) v2(y) v3(z) v1(y) v1(z) v2(x) v2(z) v3(x) v3(y).
constexpr char box_line[] = "%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f\n";
constexpr std::size_t longest_box_line = 9 * 320 + 2; // nine values of 1e308

} // namespace

std::size_t GroFile::least_size(const Frame& frame)
{
    const int title = std::snprintf(nullptr, 0, title_lines, "DPD", static_cast<int>(frame.beads()));
    return static_cast<std::size_t>(title) + frame.beads() * common_line + 9 * 10 + 1;
}

bool GroFile::write(std::FILE* file, const Frame& frame, Kernel kernel)
{
    // A frame of a million beads gives as many lines: they go out in blocks of 256 KiB, each at a
    // multiple of 256 KiB in the file. The page cache takes such a write in pages of its size; one
    // at any other place it takes in pages of every size its alignment allows, seven times as many,
    // which a quarter more time goes to, and as much again when the file is removed. The block is
    // filled a piece of beads at a time, with room for a piece beyond it; what the write leaves is
    // moved to its start.
    constexpr std::size_t block_size = std::size_t{1} << 18;
    constexpr std::size_t piece = 64;
    constexpr std::size_t room = std::max(piece * longest_line, longest_box_line);
    const std::unique_ptr<char[]> block(new char[block_size + room]);
    char* used = block.get();
    const auto write_out = [&](std::size_t length) {
        const bool written = std::fwrite(block.get(), 1, length, file) == length;
        const auto left = static_cast<std::size_t>(used - block.get()) - length;
        std::memmove(block.get(), block.get() + length, left);
        used = block.get() + left;
        return written;
    };
    const auto bead_lines =
        kernel_entry(KernelFamily::StructureLines, kernel, portable::bead_lines, wide::bead_lines, widest::bead_lines);
    used += std::snprintf(used, room, title_lines, "DPD", static_cast<int>(frame.beads()));
    bool ok = true;
    for (std::size_t bead = 0; ok && bead < frame.beads(); bead += piece) {
        used = bead_lines(used, frame, bead, std::min(frame.beads(), bead + piece));
        if (used >= block.get() + block_size)
            ok = write_out(block_size);
    }
    used += std::snprintf(used, room, box_line, frame.box[0], frame.box[1], frame.box[2], 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    return ok && write_out(static_cast<std::size_t>(used - block.get()));
}

} // namespace beadcast
