// The record scanner's kernel for processors with AVX-512 (F, BW, VL, DQ, VBMI2), BMI1, BMI2 and POPCNT: the
// wide kernel's reads, 64 bytes at a time, the three numbers of a record in one register and the
// marks of their bytes straight in mask registers. This file alone is compiled for those processors
// (cmake/BeadcastKernels.cmake); os/KernelChoice.cpp takes it only where they are.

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

// GCC 12's AVX-512 intrinsics start some results from a deliberately undefined register, which its
// own warnings then take for a variable used before it is set.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace beadcast::widest {

#include "scene/kernel/GenericScan.h"
#include "scene/kernel/NumberLanes.h"

// Its members are inlined into the two functions that make this kernel's code, scan and
// WidestKernel::resolve_shape below.
struct WidestKernel {
    // White space is the byte that a table of its low four bits gives: blank for 0, tab to carriage
    // return for 9 to 13, and 0 elsewhere, which has other low bits; bytes of 128 and up give 0.
    static __mmask64 space_bytes(__m512i bytes)
    {
        const __m512i table = _mm512_broadcast_i32x4(
            _mm_setr_epi8(' ', 0, 0, 0, 0, 0, 0, 0, 0, '\t', '\n', '\v', '\f', '\r', 0, 0));
        return _mm512_cmpeq_epi8_mask(_mm512_shuffle_epi8(table, bytes), bytes);
    }

    static __mmask16 space_bytes(__m128i bytes)
    {
        const __m128i table = _mm_setr_epi8(' ', 0, 0, 0, 0, 0, 0, 0, 0, '\t', '\n', '\v', '\f', '\r', 0, 0);
        return _mm_cmpeq_epi8_mask(_mm_shuffle_epi8(table, bytes), bytes);
    }

    static std::size_t word_starts(const char* text, std::size_t length, WordStart* starts)
    {
        WordStart* out = starts;
        std::uint64_t word_before = 0;
        // 0 to 63, one a byte.
        const __m512i byte_offsets = _mm512_set_epi64(
            0x3f3e3d3c3b3a3938, 0x3736353433323130, 0x2f2e2d2c2b2a2928, 0x2726252423222120, 0x1f1e1d1c1b1a1918,
            0x1716151413121110, 0x0f0e0d0c0b0a0908, 0x0706050403020100);
        for (std::size_t block = 0; block < length; block += 64) {
            const std::uint64_t word = ~static_cast<std::uint64_t>(
                space_bytes(_mm512_loadu_si512(reinterpret_cast<const void*>(text + block))));
            std::uint64_t first = word & ~((word << 1) | word_before);
            word_before = word >> 63;
            if (length - block < 64)
                first &= (std::uint64_t{1} << (length - block)) - 1;
            // The offsets of the bytes that start a word packed to the front, 32 of them written: a
            // start marks every other byte at most. The next block's overwrite those past the count.
            const __m512i packed = _mm512_maskz_compress_epi8(first, byte_offsets);
            _mm512_storeu_si512(reinterpret_cast<void*>(out),
                                _mm512_add_epi16(_mm512_cvtepu8_epi16(_mm512_castsi512_si256(packed)),
                                                 _mm512_set1_epi16(static_cast<short>(block))));
            out += _mm_popcnt_u64(first);
        }
        return static_cast<std::size_t>(out - starts);
    }

    // The 16 bytes at x, y and z in the first three 128-bit lanes of one register.
    using Loaded = __m512i;
    static Loaded load(const char* x, const char* y, const char* z)
    {
        const auto load16 = [](const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
        // Zeros in the fourth lane, which mark nothing.
        __m512i bytes = _mm512_zextsi128_si512(load16(x));
        bytes = _mm512_inserti32x4(bytes, load16(y), 1);
        return _mm512_inserti32x4(bytes, load16(z), 2);
    }

    // The numbers at x, y and z, and their digits and divisors in centre as far as the kernel reads
    // them: all three in one register.
    static NumberEnds read_numbers(const char* x, const char* y, const char* z, Quotients& centre, std::size_t record)
    {
        return read_numbers(load(x, y, z), centre, record);
    }

    static NumberEnds read_numbers(__m512i bytes, Quotients& centre, std::size_t record)
    {
        const __m512i offset = _mm512_sub_epi8(bytes, _mm512_set1_epi8('0'));
        const __mmask64 digit = _mm512_cmple_epu8_mask(offset, _mm512_set1_epi8(9));
        const __m512i values = _mm512_maskz_mov_epi8(digit, offset);
        const std::uint64_t minus = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('-')) & lane_firsts;
        const NumberEnds ends =
            number_ends({digit, digit | minus, _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('.')), space_bytes(bytes),
                         _mm512_cmpeq_epi8_mask(_mm512_or_si512(bytes, _mm512_set1_epi8(0x20)), _mm512_set1_epi8('e'))});
        const auto gather_of = [&ends](int axis) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(number_layouts.gather[ends.layout[axis]]));
        };
        __m512i gather = _mm512_zextsi128_si512(gather_of(0));
        gather = _mm512_inserti32x4(gather, gather_of(1), 1);
        gather = _mm512_inserti32x4(gather, gather_of(2), 2);
        // Sixteen digits to a lane, the first of them 0: pairs, fours, then the first eight and the
        // last eight in the two halves of the lane's first 64 bits.
        const __m512i digits = _mm512_shuffle_epi8(values, gather);
        const __m512i pairs = _mm512_maddubs_epi16(digits, _mm512_set1_epi16(0x010A));
        const __m512i fours = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00010064));
        const __m512i packed = _mm512_packus_epi32(fours, fours);
        const __m512i eights = _mm512_madd_epi16(packed, _mm512_set1_epi32(0x00012710));
        // first * 10^8 + last, below 10^15, as an exact double in each lane's first 64 bits.
        const __m512i mantissas =
            _mm512_add_epi64(_mm512_mul_epu32(eights, _mm512_set1_epi64(100000000)), _mm512_srli_epi64(eights, 32));
        const __m512d values_of = _mm512_cvtepi64_pd(mantissas);
        _mm_storel_pd(&centre.digits[0][record], _mm512_castpd512_pd128(values_of));
        _mm_storel_pd(&centre.digits[1][record], _mm512_extractf64x2_pd(values_of, 1));
        _mm_storel_pd(&centre.digits[2][record], _mm512_extractf64x2_pd(values_of, 2));
        set_divisors(ends, centre, record);
        return ends;
    }

    static bool numbers_as(const char* x, const char* y, const char* z, unsigned shape, Quotients& centre,
                           std::size_t record)
    {
        return short_decimals_exact && read_numbers(x, y, z, centre, record).as_shaped(shape);
    }

    static bool numbers_as(Loaded bytes, unsigned shape, Quotients& centre, std::size_t record)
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
        return resolve_shape_with<WidestKernel>(text, starts, centre, record, shape);
    }

    // A colour word that its slot holds, as records of the usual layout have them: a look-up and a
    // comparison. The test is taken the same way for all the usual words, whatever their order.
    static int colour_type(const char* word, ColourSlots& colours)
    {
        const ColourSlots::Slot& slot = colours.slot[ColourSlots::slot_of(load8(word))];
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(word));
        const __m128i expected = _mm_loadu_si128(reinterpret_cast<const __m128i*>(slot.text));
        const auto same = static_cast<unsigned>(_mm_cmpeq_epi8_mask(bytes, expected));
        if (_bzhi_u32(~same, slot.checked) != 0) [[unlikely]]
            return remembered_type<WidestKernel>(word, colours);
        return slot.type;
    }

    // Any word: without a branch, since the colours of records follow no order a processor could foresee.
    static int word_type(const char* word)
    {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(word));
        const auto space = static_cast<unsigned>(space_bytes(bytes));
        const auto length = static_cast<unsigned>(__builtin_ctz(space | 0x10000u)); // 16: a longer word
        // The first eight bytes, those after the word cleared (none when it is as long or longer).
        const auto head = static_cast<std::uint64_t>(_bzhi_u64(load8(word), 8 * length));
        const ColourTable::Colour& colour = colour_table.slot[ColourTable::slot_of(head, length)];
        const __m128i expected = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colour.text));
        const auto same = static_cast<unsigned>(_mm_cmpeq_epi8_mask(bytes, expected));
        const unsigned wanted = (1u << length) - 1;
        const bool match = (colour.length == length) & ((same & wanted) == wanted);
        return match ? colour.type : unknown_type;
    }
};

[[gnu::flatten]] RecordScanner::Result scan(const char* text, std::size_t length, RecordColumns& records)
{
    return scan_with<WidestKernel>(text, length, records);
}

int colour_type(const char* word)
{
    ColourSlots colours = colour_slots;
    return WidestKernel::colour_type(word, colours);
}

} // namespace beadcast::widest
