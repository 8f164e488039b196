// The structure file's kernel for processors with AVX2 and FMA: four beads' coordinates in each
// vector. This file alone is compiled for those processors (cmake/BeadcastKernels.cmake);
// os/KernelChoice.cpp takes it only where they are.

#include "convert/GroFile.h"
#include "convert/kernel/LineKernels.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

namespace beadcast::wide {

#include "convert/kernel/GenericLines.h"

struct WideKernel {
    static constexpr std::size_t lanes = 4;
    using Doubles = __m256d;
    using Words = __m256i;
    using Mask = __m256i; // all ones in the lanes where it holds

    static Doubles load(const double* values) { return _mm256_loadu_pd(values); }
    static Doubles splat(double value) { return _mm256_set1_pd(value); }
    static Words word(std::uint64_t bits) { return _mm256_set1_epi64x(static_cast<long long>(bits)); }
    // The words of x, y and z of each lane, one after the other, at `out` and every `stride` bytes
    // after it, each followed by 8 bytes that may be overwritten.
    static void store_fields(Words x, Words y, Words z, char* out, std::size_t stride)
    {
        std::uint64_t columns[3][lanes];
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(columns[0]), x);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(columns[1]), y);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(columns[2]), z);
        for (std::size_t lane = 0; lane < lanes; ++lane)
            for (std::size_t axis = 0; axis < 3; ++axis)
                std::memcpy(out + lane * stride + 8 * axis, &columns[axis][lane], 8);
    }

    static Doubles magnitude(Doubles values) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), values); }
    static Doubles add(Doubles a, Doubles b) { return _mm256_add_pd(a, b); }
    static Doubles sub(Doubles a, Doubles b) { return _mm256_sub_pd(a, b); }
    static Doubles mul(Doubles a, Doubles b) { return _mm256_mul_pd(a, b); }
    static Doubles fused_multiply_sub(Doubles a, Doubles b, Doubles c) { return _mm256_fmsub_pd(a, b, c); }
    static Doubles toward_zero(Doubles values) { return _mm256_round_pd(values, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
    // Whole numbers below 2^32 stand in the low bits of the double 2^52 + the number.
    static Words whole_numbers(Doubles values)
    {
        return _mm256_and_si256(_mm256_castpd_si256(_mm256_add_pd(values, _mm256_set1_pd(0x1p52))),
                                _mm256_set1_epi64x(0xFFFFFFFF));
    }
    static Doubles select(Mask mask, Doubles yes, Doubles no) { return _mm256_blendv_pd(no, yes, _mm256_castsi256_pd(mask)); }

    static Mask less(Doubles a, Doubles b) { return _mm256_castpd_si256(_mm256_cmp_pd(a, b, _CMP_LT_OQ)); }
    static Mask greater(Doubles a, Doubles b) { return _mm256_castpd_si256(_mm256_cmp_pd(a, b, _CMP_GT_OQ)); }
    static Mask equal(Doubles a, Doubles b) { return _mm256_castpd_si256(_mm256_cmp_pd(a, b, _CMP_EQ_OQ)); }
    static Mask negative(Doubles values) { return _mm256_cmpgt_epi64(_mm256_setzero_si256(), _mm256_castpd_si256(values)); }
    static Mask odd(Words words) { return _mm256_cmpeq_epi64(_mm256_and_si256(words, word(1)), word(1)); }
    static bool all(Mask mask) { return _mm256_movemask_epi8(mask) == -1; }

    static Words both(Words a, Words b) { return _mm256_and_si256(a, b); }
    static Words either(Words a, Words b) { return _mm256_or_si256(a, b); }
    static Words but_not(Words a, Words b) { return _mm256_andnot_si256(b, a); }
    static Words add_one_where(Mask mask, Words words) { return _mm256_sub_epi64(words, mask); }
    static Words flip_where(Mask mask, Words words, Words bits) { return _mm256_xor_si256(words, _mm256_and_si256(bits, mask)); }
    static Words add64(Words a, Words b) { return _mm256_add_epi64(a, b); }
    static Words sub64(Words a, Words b) { return _mm256_sub_epi64(a, b); }
    static Words mul32(Words a, Words b) { return _mm256_mul_epu32(a, b); }
    static Words zero_bytes(Words words) { return _mm256_cmpeq_epi8(words, _mm256_setzero_si256()); }
    static Words high16_product(Words a, Words b) { return _mm256_mulhi_epu16(a, b); }
    // One multiplication, not the shifts and adds that the compiler would make of a known factor.
    static Words low16_product(Words a, Words b)
    {
        __asm__("" : "+x"(b));
        return _mm256_mullo_epi16(a, b);
    }
    template <int n> static Words shift_left64(Words words) { return _mm256_slli_epi64(words, n); }
    template <int n> static Words shift_right64(Words words) { return _mm256_srli_epi64(words, n); }
    template <int n> static Words shift_right16(Words words) { return _mm256_srli_epi16(words, n); }
};

char* bead_lines(char* out, const Frame& frame, std::size_t begin, std::size_t end)
{
    return generic_bead_lines<WideKernel>(out, frame, begin, end);
}

} // namespace beadcast::wide
