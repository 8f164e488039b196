// The structure file's kernel for processors with AVX-512 (F, BW, DQ): eight beads' coordinates in
// each vector. This file alone is compiled for those processors (cmake/BeadcastKernels.cmake);
// os/KernelChoice.cpp takes it only where they are.

#include "convert/GroFile.h"
#include "convert/kernel/LineKernels.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

// GCC 12's AVX-512 intrinsics start some results from a deliberately undefined register, which its
// own warnings then take for a variable used before it is set.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace beadcast::widest {

#include "convert/kernel/GenericLines.h"

struct WidestKernel {
    static constexpr std::size_t lanes = 8;
    using Doubles = __m512d;
    using Words = __m512i;
    using Mask = __mmask8; // a bit for each lane

    static Doubles load(const double* values) { return _mm512_loadu_pd(values); }
    static Doubles splat(double value) { return _mm512_set1_pd(value); }
    static Words word(std::uint64_t bits) { return _mm512_set1_epi64(static_cast<long long>(bits)); }
    // The words of x, y and z of each lane, one after the other, at `out` and every `stride` bytes
    // after it, each followed by 8 bytes that may be overwritten. They are put in turn, x0 y0 z0
    // x1 y1 z1 ..., in three registers (x and y permuted together, the z of each put in its
    // places), and each lane's three words are taken from where they start in those, whole.
    static void store_fields(Words x, Words y, Words z, char* out, std::size_t stride)
    {
        // Indices 0 to 7 take x, 8 to 15 take y.
        const Words first = _mm512_mask_permutexvar_epi64(
            _mm512_permutex2var_epi64(x, _mm512_setr_epi64(0, 8, 0, 1, 9, 0, 2, 10), y), 0x24,
            _mm512_setr_epi64(0, 0, 0, 0, 0, 1, 0, 0), z);
        const Words second = _mm512_mask_permutexvar_epi64(
            _mm512_permutex2var_epi64(x, _mm512_setr_epi64(0, 3, 11, 0, 4, 12, 0, 5), y), 0x49,
            _mm512_setr_epi64(2, 0, 0, 3, 0, 0, 4, 0), z);
        const Words third = _mm512_mask_permutexvar_epi64(
            _mm512_permutex2var_epi64(x, _mm512_setr_epi64(13, 0, 6, 14, 0, 7, 15, 0), y), 0x92,
            _mm512_setr_epi64(0, 5, 0, 0, 6, 0, 0, 7), z);
        const auto put = [out, stride](std::size_t lane, Words words) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + lane * stride), _mm512_castsi512_si256(words));
        };
        put(0, first);
        put(1, _mm512_alignr_epi64(second, first, 3));
        put(2, _mm512_alignr_epi64(second, first, 6));
        put(3, _mm512_alignr_epi64(third, second, 1));
        put(4, _mm512_alignr_epi64(third, second, 4));
        put(5, _mm512_alignr_epi64(third, second, 7));
        put(6, _mm512_alignr_epi64(third, third, 2));
        put(7, _mm512_alignr_epi64(third, third, 5));
    }

    static Doubles magnitude(Doubles values) { return _mm512_abs_pd(values); }
    static Doubles add(Doubles a, Doubles b) { return _mm512_add_pd(a, b); }
    static Doubles sub(Doubles a, Doubles b) { return _mm512_sub_pd(a, b); }
    static Doubles mul(Doubles a, Doubles b) { return _mm512_mul_pd(a, b); }
    static Doubles fused_multiply_sub(Doubles a, Doubles b, Doubles c) { return _mm512_fmsub_pd(a, b, c); }
    static Doubles toward_zero(Doubles values)
    {
        return _mm512_roundscale_pd(values, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    }
    static Words whole_numbers(Doubles values) { return _mm512_cvttpd_epu64(values); }
    static Doubles select(Mask mask, Doubles yes, Doubles no) { return _mm512_mask_blend_pd(mask, no, yes); }

    static Mask less(Doubles a, Doubles b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
    static Mask greater(Doubles a, Doubles b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ); }
    static Mask equal(Doubles a, Doubles b) { return _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ); }
    static Mask negative(Doubles values) { return _mm512_movepi64_mask(_mm512_castpd_si512(values)); }
    static Mask odd(Words words) { return _mm512_test_epi64_mask(words, word(1)); }
    static bool all(Mask mask) { return mask == 0xFF; }
    static Mask both(Mask a, Mask b) { return static_cast<Mask>(a & b); }
    static Mask either(Mask a, Mask b) { return static_cast<Mask>(a | b); }

    static Words both(Words a, Words b) { return _mm512_and_si512(a, b); }
    static Words either(Words a, Words b) { return _mm512_or_si512(a, b); }
    static Words but_not(Words a, Words b) { return _mm512_andnot_si512(b, a); }
    static Words add_one_where(Mask mask, Words words) { return _mm512_mask_add_epi64(words, mask, words, word(1)); }
    static Words flip_where(Mask mask, Words words, Words bits) { return _mm512_mask_xor_epi64(words, mask, words, bits); }
    static Words add64(Words a, Words b) { return _mm512_add_epi64(a, b); }
    static Words sub64(Words a, Words b) { return _mm512_sub_epi64(a, b); }
    static Words mul32(Words a, Words b) { return _mm512_mul_epu32(a, b); }
    static Words zero_bytes(Words words) { return _mm512_movm_epi8(_mm512_testn_epi8_mask(words, words)); }
    static Words high16_product(Words a, Words b) { return _mm512_mulhi_epu16(a, b); }
    // One multiplication, not the shifts and adds that the compiler would make of a known factor.
    static Words low16_product(Words a, Words b)
    {
        __asm__("" : "+v"(b));
        return _mm512_mullo_epi16(a, b);
    }
    template <int n> static Words shift_left64(Words words) { return _mm512_slli_epi64(words, n); }
    template <int n> static Words shift_right64(Words words) { return _mm512_srli_epi64(words, n); }
    template <int n> static Words shift_right16(Words words) { return _mm512_srli_epi16(words, n); }
};

char* bead_lines(char* out, const Frame& frame, std::size_t begin, std::size_t end)
{
    return generic_bead_lines<WidestKernel>(out, frame, begin, end);
}

} // namespace beadcast::widest
