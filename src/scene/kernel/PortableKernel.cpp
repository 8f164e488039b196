// The record scanner's kernel for any processor: SSE2 where there is SSE2 (every x86-64), else byte
// by byte. Seven digits on each side of the point at most.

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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace beadcast::portable {

#include "scene/kernel/GenericScan.h"

struct PortableKernel {
    // One bit per byte of 64, set for white space.
    static std::uint64_t space_marks(const char* text)
    {
#if defined(__SSE2__)
        std::uint64_t marks = 0;
        for (int part = 0; part < 4; ++part) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16 * part));
            marks |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(space_bytes(bytes))))
                     << (16 * part);
        }
        return marks;
#else
        std::uint64_t marks = 0;
        for (unsigned i = 0; i < 64; ++i)
            marks |= static_cast<std::uint64_t>(SceneCursor::is_space(text[i])) << i;
        return marks;
#endif
    }

    static std::size_t word_starts(const char* text, std::size_t length, WordStart* starts)
    {
        std::size_t count = 0;
        std::uint64_t word_before = 0; // the last byte of the block before is a word byte
        for (std::size_t block = 0; block < length; block += 64) {
            const std::uint64_t word = ~space_marks(text + block);
            std::uint64_t first = word & ~((word << 1) | word_before);
            word_before = word >> 63;
            if (length - block < 64)
                first &= (std::uint64_t{1} << (length - block)) - 1;
            for (; first; first &= first - 1)
                starts[count++] = static_cast<WordStart>(block + static_cast<std::size_t>(__builtin_ctzll(first)));
        }
        return count;
    }

    // How many of the eight bytes, from the first, are decimal digits. Carries and borrows of the
    // arithmetic run only towards later bytes and start at a byte that is no digit, so the first
    // byte flagged is the first that is no digit.
    static unsigned leading_digits(std::uint64_t bytes)
    {
        const std::uint64_t no_digit =
            ((bytes + 0x4646464646464646u) | (bytes - 0x3030303030303030u)) & 0x8080808080808080u;
        return no_digit ? static_cast<unsigned>(__builtin_ctzll(no_digit)) / 8 : 8;
    }

    // The value of the first `count` bytes (digits) of eight, the first byte the most significant.
    static std::uint64_t digits_value(std::uint64_t bytes, unsigned count)
    {
        // The digits move to the end and zeros come before them; two shifts, as one of 64 is undefined.
        const unsigned shift = 4 * (8 - count);
        std::uint64_t digits = ((bytes - 0x3030303030303030u) << shift) << shift;
        digits = digits * 10 + (digits >> 8);
        return (((digits & 0x000000FF000000FFu) * 0x000F424000000064u) +
                (((digits >> 16) & 0x000000FF000000FFu) * 0x0000271000000001u)) >>
               32;
    }

    // Sign, at most seven digits, and a point with at most seven digits after it: its value is
    // digits / divisor, the power of ten negative for a minus (see short_decimal).
    static int number(const char* text, double& digits_out, double& divisor)
    {
        if (!short_decimals_exact)
            return -1;
        static constexpr std::uint64_t powers_of_ten[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
        static constexpr double signed_powers[2][8] = {{1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7},
                                                       {-1e0, -1e1, -1e2, -1e3, -1e4, -1e5, -1e6, -1e7}};
        const bool negative = *text == '-';
        text += (*text == '-') | (*text == '+');
        const std::uint64_t whole_bytes = load8(text);
        const unsigned whole = leading_digits(whole_bytes);
        const char* end = text + whole;
        std::uint64_t digits = digits_value(whole_bytes, whole);
        unsigned places = 0;
        if (*end == '.') {
            const std::uint64_t fraction_bytes = load8(end + 1);
            places = leading_digits(fraction_bytes);
            digits = digits * powers_of_ten[places & 7] + digits_value(fraction_bytes, places);
            end += 1 + places;
        }
        if (whole + places == 0 || whole == 8 || places == 8 || (*end | 0x20) == 'e')
            return -1;
        digits_out = static_cast<double>(static_cast<std::int64_t>(digits));
        divisor = signed_powers[negative][places];
        return SceneCursor::is_space(*end) ? 1 : 0;
    }

    static unsigned numbers(const char* x, const char* y, const char* z, Quotients& centre, std::size_t record)
    {
        const char* const at[3] = {x, y, z};
        unsigned found = 0;
        for (unsigned axis = 0; axis < 3; ++axis) {
            const int whole = number(at[axis], centre.digits[axis][record], centre.divisor[axis][record]);
            found |= whole < 0 ? 0u : (8u | static_cast<unsigned>(whole)) << axis;
        }
        return found;
    }

    // Where the numbers are: the portable reads load their bytes a few at a time as they go.
    struct Loaded {
        const char *x, *y, *z;
    };
    static Loaded load(const char* x, const char* y, const char* z) { return {x, y, z}; }
    static bool numbers_as(Loaded at, unsigned shape, Quotients& centre, std::size_t record)
    {
        return numbers_as(at.x, at.y, at.z, shape, centre, record);
    }

    static bool numbers_as(const char* x, const char* y, const char* z, unsigned shape, Quotients& centre,
                           std::size_t record)
    {
        return numbers(x, y, z, centre, record) == as_shaped(shape);
    }

    // Out of line: records change their shape rarely.
    [[gnu::noinline]] static bool resolve_shape(const char* text, const WordStart* starts, Quotients& centre,
                                                std::size_t record, unsigned& shape)
    {
        return resolve_shape_with<PortableKernel>(text, starts, centre, record, shape);
    }

    // Each word read the long way: the slots pay only where the word is compared in one step.
    static int colour_type(const char* word, ColourSlots&)
    {
        unsigned length = 0;
        while (length < 16 && !SceneCursor::is_space(word[length]))
            ++length;
        return type_index(std::string_view(word, length));
    }

#if defined(__SSE2__)
    // White space: blank, or tab to carriage return (9 to 13), which one unsigned comparison finds.
    static __m128i space_bytes(__m128i bytes)
    {
        const __m128i control = _mm_sub_epi8(bytes, _mm_set1_epi8('\t'));
        const __m128i is_control = _mm_cmpeq_epi8(_mm_min_epu8(control, _mm_set1_epi8(4)), control);
        return _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')), is_control);
    }
#endif
};

RecordScanner::Result scan(const char* text, std::size_t length, RecordColumns& records)
{
    return scan_with<PortableKernel>(text, length, records);
}

int colour_type(const char* word)
{
    ColourSlots colours = colour_slots;
    return PortableKernel::colour_type(word, colours);
}

} // namespace beadcast::portable
