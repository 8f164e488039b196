// The record scanner's kernel for processors with AVX2, BMI1 and POPCNT: the portable kernel's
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

// For each byte of start marks: the positions of its set bits, packed one per byte, and how many.
struct ByteStarts {
    std::uint64_t position[256] = {};
    unsigned char count[256] = {};
    constexpr ByteStarts()
    {
        for (unsigned bits = 0; bits < 256; ++bits) {
            unsigned found = 0;
            for (unsigned bit = 0; bit < 8; ++bit)
                if (bits >> bit & 1)
                    position[bits] |= static_cast<std::uint64_t>(bit) << (8 * found++);
            count[bits] = static_cast<unsigned char>(found);
        }
    }
};
constexpr ByteStarts byte_starts{};

// The first eight bytes of a word of `length` bytes, the rest cleared.
inline std::uint64_t word_head(const char* word, unsigned length)
{
    return load8(word) & (~std::uint64_t{0} >> (8 * (8 - std::min(length, 8u))));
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
                out += byte_starts.count[bits];
                base = _mm256_add_epi32(base, _mm256_set1_epi32(8));
            }
        }
        return static_cast<std::size_t>(out - starts);
    }

    // Sign, then at most 15 digits with or without a point within the first 16 bytes, and no
    // exponent. Where it ends and what follows it are taken from marks of those 16 bytes rather than
    // from reads of single bytes at places found on the way, which would wait for one another.
    static int number(const char* text, double& value)
    {
        if (!short_decimals_exact)
            return -1;
        const char sign = *text;
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
        const __m128i values = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
        const __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values);
        const auto marks = [](__m128i set) { return static_cast<unsigned>(_mm_movemask_epi8(set)); };
        const unsigned digit = marks(is_digit);
        const unsigned point_at = marks(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.')));
        const unsigned exponent_at = marks(_mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), _mm_set1_epi8('e')));
        const unsigned space_at = marks(space_bytes(bytes));
        const unsigned signed_number = (sign == '-') | (sign == '+');
        const unsigned other = ~digit & ~signed_number; // no digit, and every bit from 16 on
        const auto point = static_cast<unsigned>(__builtin_ctz(other));
        const unsigned has_point = (point_at >> point) & 1;
        const auto end = static_cast<unsigned>(__builtin_ctz(other & ~(has_point << point)));
        const unsigned count = end - has_point - signed_number;
        if (count == 0 || end >= 16 || ((exponent_at >> end) & 1))
            return -1;
        // The digits move to the end of the register, those after the point one byte less far, and
        // zeros come before them: shuffle indices with the top bit set, and the sign, which is cleared
        // with every byte that is no digit.
        const __m128i iota = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        __m128i index = _mm_add_epi8(iota, _mm_set1_epi8(static_cast<char>(count + signed_number - 16)));
        index = _mm_sub_epi8(index, _mm_cmpgt_epi8(index, _mm_set1_epi8(static_cast<char>(point - 1))));
        const __m128i digits = _mm_shuffle_epi8(_mm_and_si128(values, is_digit), index);
        const __m128i pairs =
            _mm_maddubs_epi16(digits, _mm_setr_epi8(10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1));
        const __m128i fours = _mm_madd_epi16(pairs, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));
        const __m128i packed = _mm_packus_epi32(fours, fours);
        const __m128i eights = _mm_madd_epi16(packed, _mm_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1));
        const auto halves = static_cast<std::uint64_t>(_mm_cvtsi128_si64(eights));
        const std::uint64_t mantissa = (halves & 0xFFFFFFFFu) * 100000000u + (halves >> 32);
        const double magnitude = short_decimal(mantissa, end - point - has_point);
        value = sign == '-' ? -magnitude : magnitude;
        return static_cast<int>((space_at >> end) & 1);
    }

    // Out of line: records change their shape rarely.
    [[gnu::noinline, gnu::flatten]] static bool resolve_shape(const char* text, const std::uint32_t* starts,
                                                              double (&centre)[3], unsigned& shape)
    {
        return resolve_shape_with<WideKernel>(text, starts, centre, shape);
    }

    static int colour_type(const char* word)
    {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(word));
        const auto space = static_cast<unsigned>(_mm_movemask_epi8(space_bytes(bytes)));
        const auto length = static_cast<unsigned>(__builtin_ctz(space | 0x10000u)); // 16: a longer word
        const ColourTable::Colour& colour = colour_table.slot[ColourTable::slot_of(word_head(word, length), length)];
        const __m128i expected = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colour.text));
        const auto same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, expected)));
        const unsigned wanted = (1u << length) - 1;
        return colour.length == length && (same & wanted) == wanted ? colour.type : unknown_type;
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
