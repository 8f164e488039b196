// The record scanner's kernel for processors with AVX2, BMI1, BMI2 and POPCNT: the portable kernel's
// reads, 32 bytes at a time, and numbers of up to 15 digits. This file alone is compiled for those
// processors (see CMakeLists.txt); RecordScanner::best_kernel takes it only where they are.

#include "scene/ColourTable.h"
#include "scene/RecordColumns.h"
#include "scene/RecordScanner.h"
#include "scene/SceneFormat.h"
#include "scene/ShortDecimal.h"
#include "scene/kernel/KernelEntries.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

namespace beadcast::wide {

#include "scene/kernel/GenericScan.h"

// For each byte of start marks: the positions of its set bits, packed one per byte. (How many there
// are is counted, not looked up: the marking is bound by its loads more than by its instructions.)
struct ByteStarts {
    std::uint64_t position[256] = {};
    constexpr ByteStarts()
    {
        for (unsigned bits = 0; bits < 256; ++bits) {
            unsigned found = 0;
            for (unsigned bit = 0; bit < 8; ++bit)
                if (bits >> bit & 1)
                    position[bits] |= static_cast<std::uint64_t>(bit) << (8 * found++);
        }
    }
};
constexpr ByteStarts byte_starts{};

// The layout of a number the kernel reads: whether it starts with a minus, where its first byte that
// is neither a digit nor that minus stands (`point`), and where it ends (`end`, equal to point when
// that byte is no decimal point), as the index 256 * minus + 16 * end + point. For each layout:
// shuffle indices that move its digits, the minus and the point left out, to the end of 16 bytes,
// with zeros (index 0x80) before them, and 10^places, negative for a minus, where places is the
// number of digits after the point. Dividing by a negative power gives the value its sign, as
// negating the quotient does, zero included.
struct NumberLayouts {
    static constexpr unsigned count = 512;
    unsigned char gather[count][16] = {};
    double divisor[count] = {};
    constexpr NumberLayouts()
    {
        for (unsigned layout = 0; layout < count; ++layout) {
            const unsigned minus = layout >> 8, end = (layout >> 4) & 15, point = layout & 15;
            const bool has_point = point < end;
            unsigned char digits[16] = {};
            unsigned kept = 0;
            for (unsigned at = minus; at < end; ++at)
                if (!(has_point && at == point))
                    digits[kept++] = static_cast<unsigned char>(at);
            for (unsigned out = 0; out < 16; ++out)
                gather[layout][out] = out + kept < 16 ? 0x80 : digits[out + kept - 16];
            double power = 1;
            for (unsigned place = has_point ? end - point - 1 : 0; place > 0; --place)
                power *= 10;
            divisor[layout] = minus ? -power : power;
        }
    }
};
constexpr NumberLayouts number_layouts{};

// The marks of the three numbers of a record, a lane of 16 bits for each: x in bits 0 to 15, y in
// 16 to 31 and z in 32 to 47, bit i of a lane for byte i of the number's 16.
constexpr std::uint64_t lane_firsts = 0x0000000100010001u;   // bit 0 of each lane
constexpr std::uint64_t lane_lasts = lane_firsts << 15;       // bit 15 of each lane
constexpr std::uint64_t lane_low_bits = lane_lasts - lane_firsts; // bits 0 to 14 of each lane
// The lanes of the numbers that shape bits say take their whole word.
constexpr std::uint64_t whole_lanes(unsigned shape)
{
    return ((shape & 1) ? 0xFFFFu : 0) | ((shape & 2) ? 0xFFFF0000u : 0) | ((shape & 4) ? 0xFFFF00000000u : 0);
}
constexpr std::uint64_t whole_lanes_of[8] = {whole_lanes(0), whole_lanes(1), whole_lanes(2), whole_lanes(3),
                                             whole_lanes(4), whole_lanes(5), whole_lanes(6), whole_lanes(7)};

// The constants of the reads of numbers, 32 equal bytes each. They are kept in memory that the
// compiler does not take as constant, so that each use is a load folded into its instruction: as
// constants it builds every one again for every record, from an immediate and a broadcast.
struct alignas(32) NumberConstants {
    std::uint64_t zero[4], nine[4], minus[4], point[4], lower_case[4], e[4], first_bytes[4];
};
constexpr std::uint64_t repeated(unsigned char byte)
{
    return 0x0101010101010101u * byte;
}
#define BEADCAST_REPEATED(byte) {repeated(byte), repeated(byte), repeated(byte), repeated(byte)}
// Never written: not const only so that the compiler keeps it in memory (see above).
NumberConstants number_constants = {BEADCAST_REPEATED('0'),  BEADCAST_REPEATED(9),    BEADCAST_REPEATED('-'),
                                    BEADCAST_REPEATED('.'),  BEADCAST_REPEATED(0x20), BEADCAST_REPEATED('e'),
                                    {0xFF, 0, 0xFF, 0}};
#undef BEADCAST_REPEATED

inline __m256i constant(const std::uint64_t (&bytes)[4])
{
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
}

// Its members are inlined into the two functions that make this kernel's code, scan and
// WideKernel::resolve_shape below.
struct WideKernel {
    // White space is the byte that a table of its low four bits gives: blank for 0, tab to carriage
    // return for 9 to 13, and 0 elsewhere, which has other low bits; bytes of 128 and up give 0.
    static __m256i space_bytes(__m256i bytes)
    {
        const __m256i table = _mm256_setr_epi8(' ', 0, 0, 0, 0, 0, 0, 0, 0, '\t', '\n', '\v', '\f', '\r', 0, 0,
                                               ' ', 0, 0, 0, 0, 0, 0, 0, 0, '\t', '\n', '\v', '\f', '\r', 0, 0);
        return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, bytes), bytes);
    }

    static __m128i space_bytes(__m128i bytes)
    {
        const __m128i table = _mm_setr_epi8(' ', 0, 0, 0, 0, 0, 0, 0, 0, '\t', '\n', '\v', '\f', '\r', 0, 0);
        return _mm_cmpeq_epi8(_mm_shuffle_epi8(table, bytes), bytes);
    }

    static std::size_t word_starts(const char* text, std::size_t length, std::uint32_t* starts)
    {
        std::uint32_t* out = starts;
        std::uint64_t word_before = 0;
        for (std::size_t block = 0; block < length; block += 64) {
            const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + block));
            const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + block + 32));
            const std::uint64_t space =
                static_cast<std::uint32_t>(_mm256_movemask_epi8(space_bytes(low))) |
                static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(space_bytes(high)))) << 32;
            const std::uint64_t word = ~space;
            std::uint64_t first = word & ~((word << 1) | word_before);
            word_before = word >> 63;
            if (length - block < 64)
                first &= (std::uint64_t{1} << (length - block)) - 1;
            // Eight entries are written for every byte of marks, and the next byte's overwrite those
            // past its count: no branch per start.
            __m256i base = _mm256_set1_epi32(static_cast<int>(block));
            for (int part = 0; part < 8; ++part) {
                const unsigned bits = static_cast<unsigned>(first >> (8 * part)) & 0xFF;
                const __m256i at = _mm256_cvtepu8_epi32(
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&byte_starts.position[bits])));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_add_epi32(at, base));
                out += _mm_popcnt_u32(bits);
                base = _mm256_add_epi32(base, _mm256_set1_epi32(8));
            }
        }
        return static_cast<std::size_t>(out - starts);
    }

    // What the reads of numbers need of the 16 bytes at the start of each, one bit per byte: digits,
    // digits or a minus in the first byte, points, white space, and e or E.
    struct NumberMarks {
        std::uint32_t digit, lead, point, space, exponent;
    };

    // The marks of the numbers in each half of `bytes`, the first's in the low 16 bits, the second's
    // in the high 16; `values` becomes the digits' values, and 0 for every other byte.
    static NumberMarks number_marks(__m256i bytes, __m256i& values)
    {
        const auto marks = [](__m256i set) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(set)); };
        const NumberConstants& k = number_constants;
        const __m256i offset = _mm256_sub_epi8(bytes, constant(k.zero));
        const __m256i is_digit = _mm256_cmpeq_epi8(_mm256_min_epu8(offset, constant(k.nine)), offset);
        values = _mm256_and_si256(offset, is_digit);
        const __m256i minus = _mm256_and_si256(_mm256_cmpeq_epi8(bytes, constant(k.minus)), constant(k.first_bytes));
        const __m256i exponent = _mm256_cmpeq_epi8(_mm256_or_si256(bytes, constant(k.lower_case)), constant(k.e));
        return {marks(is_digit), marks(_mm256_or_si256(is_digit, minus)),
                marks(_mm256_cmpeq_epi8(bytes, constant(k.point))), marks(space_bytes(bytes)), marks(exponent)};
    }

    // Where the three numbers of a record end, in lanes (see lane_firsts).
    struct NumberEnds {
        std::uint64_t end;    // in each lane, the bit of the first byte after the number
        std::uint64_t whole;  // the end bits of the numbers that white space follows
        std::uint64_t unread; // nonzero in the lanes of numbers that the kernel does not read
    };

    // The numbers at x, y and z, and their values in centre as far as the kernel reads them: a minus,
    // then digits with or without a point, at most 15 bytes, then a byte that does not continue the
    // number and is no e or E. (A plus, which the simulation does not write, is left to the
    // word-by-word reads.) x and y are read in the two halves of one 256-bit register.
    static NumberEnds number_ends(const char* x, const char* y, const char* z, double (&centre)[3])
    {
        __m256i xy_values;
        const NumberMarks xy = number_marks(
            _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(y), reinterpret_cast<const __m128i*>(x)), xy_values);
        // z alone, zeros above it, which mark nothing.
        __m256i z_values;
        const NumberMarks zz =
            number_marks(_mm256_zextsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(z))), z_values);
        const auto lanes = [](std::uint32_t xy_marks, std::uint32_t z_marks) {
            return xy_marks | static_cast<std::uint64_t>(z_marks) << 32;
        };
        const std::uint64_t digit = lanes(xy.digit, zz.digit);
        const std::uint64_t lead = lanes(xy.lead, zz.lead);
        const std::uint64_t points = lanes(xy.point, zz.point);
        // Bit 15 left out, no lane is all ones, and no carry crosses into the next lane: each lane gets
        // one bit of first_other and one of end, at 15 at the most.
        const std::uint64_t leading = lead & lane_low_bits;
        const std::uint64_t first_other = ~leading & (leading + lane_firsts);
        const std::uint64_t through_point = leading | (points & first_other & lane_low_bits);
        const std::uint64_t end = ~through_point & (through_point + lane_firsts);
        // Bit 15 of the lanes with a digit before the end.
        const std::uint64_t has_digit = ((digit & (end - lane_firsts)) + lane_low_bits) & lane_lasts;
        // An exponent after the number, or a number that may go on past byte 15.
        const std::uint64_t stops = lanes(xy.exponent, zz.exponent) | ((digit | points) & lane_lasts);
        const std::uint64_t minus = lead & ~digit; // in the first bit of a lane, if anywhere

        const auto layout = [end, first_other, minus](unsigned shift) {
            return static_cast<unsigned>((minus >> shift) & 1) << 8 |
                   static_cast<unsigned>(__builtin_ctzll(end >> shift)) << 4 |
                   static_cast<unsigned>(__builtin_ctzll(first_other >> shift));
        };
        const unsigned layouts[3] = {layout(0), layout(16), layout(32)};
        const auto gather_of = [&layouts](int axis) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(number_layouts.gather[layouts[axis]]));
        };
        const auto divisor = [&layouts](int axis) { return number_layouts.divisor[layouts[axis]]; };
        const __m256i xy_halves = eight_digit_halves(xy_values, _mm256_set_m128i(gather_of(1), gather_of(0)));
        const __m256i z_halves = eight_digit_halves(z_values, _mm256_castsi128_si256(gather_of(2)));
        // First eight and last eight digits of x and of y, as doubles; all are exact, and so is
        // first * 10^8 + last, below 10^15.
        const __m256d xy_parts = _mm256_cvtepi32_pd(_mm256_castsi256_si128(_mm256_permute4x64_epi64(xy_halves, 0x08)));
        const __m256d xy_mantissas = _mm256_mul_pd(xy_parts, _mm256_setr_pd(1e8, 1, 1e8, 1));
        const __m256d xy_sums = _mm256_hadd_pd(xy_mantissas, xy_mantissas);
        const __m128d xy_mantissa = _mm_unpacklo_pd(_mm256_castpd256_pd128(xy_sums), _mm256_extractf128_pd(xy_sums, 1));
        const auto halves = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm256_castsi256_si128(z_halves)));
        const std::uint64_t z_mantissa = (halves & 0xFFFFFFFFu) * 100000000u + (halves >> 32);
        // One correctly rounded division each gives the double nearest to the decimal (see
        // short_decimal).
        _mm_storeu_pd(centre, _mm_div_pd(xy_mantissa, _mm_setr_pd(divisor(0), divisor(1))));
        centre[2] = static_cast<double>(static_cast<std::int64_t>(z_mantissa)) / divisor(2);
        return {end, end & lanes(xy.space, zz.space), (has_digit ^ lane_lasts) | (end & stops)};
    }

    // The value of the digits that `gather` picks from `values` (each < 10), in the two halves of a
    // 256-bit register at once: 16 digits to a half, of which the first is 0.
    static __m256i eight_digit_halves(__m256i values, __m256i gather)
    {
        const __m256i digits = _mm256_shuffle_epi8(values, gather);
        const __m256i pairs = _mm256_maddubs_epi16(digits, _mm256_set1_epi16(0x010A));
        const __m256i fours = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));
        const __m256i packed = _mm256_packus_epi32(fours, fours);
        // Per half: the first eight digits' value, the last eight's, and the two again.
        return _mm256_madd_epi16(packed, _mm256_set1_epi32(0x00012710));
    }

    static bool numbers_as(const char* x, const char* y, const char* z, unsigned shape, double (&centre)[3])
    {
        if (!short_decimals_exact)
            return false;
        const NumberEnds ends = number_ends(x, y, z, centre);
        return (ends.unread | (ends.whole ^ (ends.end & whole_lanes_of[shape]))) == 0;
    }

    static unsigned numbers(const char* x, const char* y, const char* z, double (&centre)[3])
    {
        if (!short_decimals_exact)
            return 0;
        const NumberEnds ends = number_ends(x, y, z, centre);
        unsigned found = 0;
        for (unsigned axis = 0; axis < 3; ++axis) {
            const auto lane = [axis](std::uint64_t bits) { return (bits >> (16 * axis)) & 0xFFFFu; };
            if (lane(ends.unread) == 0)
                found |= (8u | (lane(ends.whole) != 0)) << axis;
        }
        return found;
    }

    // Out of line: records change their shape rarely.
    [[gnu::noinline, gnu::flatten]] static bool resolve_shape(const char* text, const std::uint32_t* starts,
                                                              double (&centre)[3], unsigned& shape)
    {
        return resolve_shape_with<WideKernel>(text, starts, centre, shape);
    }

    // Without a branch: the colours of records follow no order a processor could foresee.
    static int colour_type(const char* word)
    {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(word));
        const auto space = static_cast<unsigned>(_mm_movemask_epi8(space_bytes(bytes)));
        const auto length = static_cast<unsigned>(__builtin_ctz(space | 0x10000u)); // 16: a longer word
        // The first eight bytes, those after the word cleared (none when it is as long or longer).
        const auto head = static_cast<std::uint64_t>(_bzhi_u64(load8(word), 8 * length));
        const ColourTable::Colour& colour = colour_table.slot[ColourTable::slot_of(head, length)];
        const __m128i expected = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colour.text));
        const auto same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, expected)));
        const unsigned wanted = (1u << length) - 1;
        const bool match = (colour.length == length) & ((same & wanted) == wanted);
        return match ? colour.type : unknown_type;
    }
};

[[gnu::flatten]] RecordScanner::Result scan(const char* text, std::size_t length, RecordColumns& records)
{
    return scan_with<WideKernel>(text, length, records);
}

int colour_type(const char* word)
{
    return WideKernel::colour_type(word);
}

} // namespace beadcast::wide
