// The record scanner's kernel for processors with AVX2, BMI1, BMI2 and POPCNT: the portable kernel's
// reads, 32 bytes at a time, and numbers of up to 15 digits. This file alone is compiled for those
// processors (cmake/BeadcastKernels.cmake); os/KernelChoice.cpp takes it only where they are.

#include "scene/ColourTable.h"
#include "scene/RecordColumns.h"
#include "scene/RecordScanner.h"
#include "scene/SceneCursor.h"
#include "scene/SceneFormat.h"
#include "scene/ShortDecimal.h"
#include "scene/kernel/KernelEntries.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include <immintrin.h>

namespace beadcast::wide {

#include "scene/kernel/GenericScan.h"
#include "scene/kernel/NumberLanes.h"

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

    static std::size_t word_starts(const char* text, std::size_t length, WordStart* starts)
    {
        WordStart* out = starts;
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
            __m128i base = _mm_set1_epi16(static_cast<short>(block));
            for (int part = 0; part < 8; ++part) {
                const unsigned bits = static_cast<unsigned>(first >> (8 * part)) & 0xFF;
                const __m128i at = _mm_cvtepu8_epi16(
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&byte_starts.position[bits])));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_add_epi16(at, base));
                out += _mm_popcnt_u32(bits);
                base = _mm_add_epi16(base, _mm_set1_epi16(8));
            }
        }
        return static_cast<std::size_t>(out - starts);
    }

    // The marks of the numbers in each half of `bytes`, the first's in the low 16 bits, the second's
    // in the high 16 (see NumberMarks); `values` becomes the digits' values, and 0 for every other byte.
    struct HalfMarks {
        std::uint32_t digit, lead, point, space, exponent;
    };
    static HalfMarks number_marks(__m256i bytes, __m256i& values)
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

    // The 16 bytes at x and at y in the two halves of one 256-bit register, and those at z alone,
    // zeros above them, which mark nothing.
    struct Loaded {
        __m256i xy, z;
    };
    static Loaded load(const char* x, const char* y, const char* z)
    {
        return {_mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(y), reinterpret_cast<const __m128i*>(x)),
                _mm256_zextsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(z)))};
    }

    // The numbers at x, y and z, and their digits and divisors in centre as far as the kernel reads
    // them. x and y are read in the two halves of one 256-bit register.
    static NumberEnds read_numbers(const char* x, const char* y, const char* z, Quotients& centre, std::size_t record)
    {
        return read_numbers(load(x, y, z), centre, record);
    }

    static NumberEnds read_numbers(const Loaded& bytes, Quotients& centre, std::size_t record)
    {
        __m256i xy_values;
        const HalfMarks xy = number_marks(bytes.xy, xy_values);
        __m256i z_values;
        const HalfMarks zz = number_marks(bytes.z, z_values);
        const auto lanes = [](std::uint32_t xy_marks, std::uint32_t z_marks) {
            return xy_marks | static_cast<std::uint64_t>(z_marks) << 32;
        };
        const NumberEnds ends = number_ends({lanes(xy.digit, zz.digit), lanes(xy.lead, zz.lead),
                                             lanes(xy.point, zz.point), lanes(xy.space, zz.space),
                                             lanes(xy.exponent, zz.exponent)});
        const auto gather_of = [&ends](int axis) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(number_layouts.gather[ends.layout[axis]]));
        };
        const __m256i xy_halves = eight_digit_halves(xy_values, _mm256_set_m128i(gather_of(1), gather_of(0)));
        const __m256i z_halves = eight_digit_halves(z_values, _mm256_castsi128_si256(gather_of(2)));
        // First eight and last eight digits of x and of y, as doubles; all are exact, and so is
        // first * 10^8 + last, below 10^15.
        const __m256d xy_parts = _mm256_cvtepi32_pd(_mm256_castsi256_si128(_mm256_permute4x64_epi64(xy_halves, 0x08)));
        const __m256d xy_mantissas = _mm256_mul_pd(xy_parts, _mm256_setr_pd(1e8, 1, 1e8, 1));
        const __m256d xy_sums = _mm256_hadd_pd(xy_mantissas, xy_mantissas);
        _mm_storel_pd(&centre.digits[0][record], _mm256_castpd256_pd128(xy_sums));
        _mm_storel_pd(&centre.digits[1][record], _mm256_extractf128_pd(xy_sums, 1));
        const auto halves = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm256_castsi256_si128(z_halves)));
        const std::uint64_t z_mantissa = (halves & 0xFFFFFFFFu) * 100000000u + (halves >> 32);
        centre.digits[2][record] = static_cast<double>(static_cast<std::int64_t>(z_mantissa));
        set_divisors(ends, centre, record);
        return ends;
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

    static bool numbers_as(const char* x, const char* y, const char* z, unsigned shape, Quotients& centre,
                           std::size_t record)
    {
        return short_decimals_exact && read_numbers(x, y, z, centre, record).as_shaped(shape);
    }

    static bool numbers_as(const Loaded& bytes, unsigned shape, Quotients& centre, std::size_t record)
    {
        return short_decimals_exact && read_numbers(bytes, centre, record).as_shaped(shape);
    }

    static unsigned numbers(const char* x, const char* y, const char* z, Quotients& centre, std::size_t record)
    {
        return short_decimals_exact ? read_numbers(x, y, z, centre, record).found() : 0;
    }

    // Out of line: records change their shape rarely.
    [[gnu::noinline, gnu::flatten]] static bool resolve_shape(const char* text, const WordStart* starts,
                                                              Quotients& centre, std::size_t record, unsigned& shape)
    {
        return resolve_shape_with<WideKernel>(text, starts, centre, record, shape);
    }

    // A colour word that its slot holds, as records of the usual layout have them: a look-up and a
    // comparison. The test is taken the same way for all the usual words, whatever their order.
    static int colour_type(const char* word, ColourSlots& colours)
    {
        const ColourSlots::Slot& slot = colours.slot[ColourSlots::slot_of(load8(word))];
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(word));
        const __m128i expected = _mm_loadu_si128(reinterpret_cast<const __m128i*>(slot.text));
        const auto same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, expected)));
        if (_bzhi_u32(~same, slot.checked) != 0) [[unlikely]]
            return remembered_type<WideKernel>(word, colours);
        return slot.type;
    }

    // Any word: without a branch, since the colours of records follow no order a processor could foresee.
    static int word_type(const char* word)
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
    ColourSlots colours = colour_slots;
    return WideKernel::colour_type(word, colours);
}

} // namespace beadcast::wide
