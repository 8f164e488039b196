// The structure file's kernel for processors with AVX-512 (F, BW, DQ): eight beads' coordinates in
// each vector. This file alone is compiled for those processors (see CMakeLists.txt);
// GroFile::best_kernel takes it only where they are.

#include "convert/GroFile.h"
#include "convert/kernel/LineKernels.h"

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

    static Doubles load(const double* values) { return _mm512_loadu_pd(values); }
    static Doubles splat(double value) { return _mm512_set1_pd(value); }
    static Words word(std::uint64_t bits) { return _mm512_set1_epi64(static_cast<long long>(bits)); }
    static Words bits(Doubles values) { return _mm512_castpd_si512(values); }
    static Doubles doubles(Words words) { return _mm512_castsi512_pd(words); }
    static void store(std::uint64_t* out, Words words) { _mm512_storeu_si512(out, words); }

    static Doubles magnitude(Doubles values) { return _mm512_abs_pd(values); }
    static Doubles add(Doubles a, Doubles b) { return _mm512_add_pd(a, b); }
    static Doubles sub(Doubles a, Doubles b) { return _mm512_sub_pd(a, b); }
    static Doubles mul(Doubles a, Doubles b) { return _mm512_mul_pd(a, b); }
    static Doubles fused_multiply_sub(Doubles a, Doubles b, Doubles c) { return _mm512_fmsub_pd(a, b, c); }
    static Doubles toward_zero(Doubles values)
    {
        return _mm512_roundscale_pd(values, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    }
    // Comparisons give masks, which the words take as lanes of all ones.
    static Words lanes_of(__mmask8 mask) { return _mm512_movm_epi64(mask); }
    static Words less(Doubles a, Doubles b) { return lanes_of(_mm512_cmp_pd_mask(a, b, _CMP_LT_OQ)); }
    static Words greater(Doubles a, Doubles b) { return lanes_of(_mm512_cmp_pd_mask(a, b, _CMP_GT_OQ)); }
    static Words not_greater(Doubles a, Doubles b) { return lanes_of(_mm512_cmp_pd_mask(a, b, _CMP_LE_OQ)); }
    static Words equal(Doubles a, Doubles b) { return lanes_of(_mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ)); }

    static Words both(Words a, Words b) { return _mm512_and_si512(a, b); }
    static Words either(Words a, Words b) { return _mm512_or_si512(a, b); }
    static Words but_not(Words a, Words b) { return _mm512_andnot_si512(b, a); }
    static Words add64(Words a, Words b) { return _mm512_add_epi64(a, b); }
    static Words sub64(Words a, Words b) { return _mm512_sub_epi64(a, b); }
    static Words mul32(Words a, Words b) { return _mm512_mul_epu32(a, b); }
    static Words equal64(Words a, Words b) { return lanes_of(_mm512_cmpeq_epi64_mask(a, b)); }
    static Words less64(Words a, Words b) { return lanes_of(_mm512_cmplt_epi64_mask(a, b)); }
    static Words negative(Words words) { return _mm512_srai_epi64(words, 63); }
    static Words zero_bytes(Words words) { return _mm512_movm_epi8(_mm512_testn_epi8_mask(words, words)); }
    static Words high16_product(Words a, Words b) { return _mm512_mulhi_epu16(a, b); }
    static Words low16_product(Words a, Words b) { return _mm512_mullo_epi16(a, b); }
    template <int n> static Words shift_left64(Words words) { return _mm512_slli_epi64(words, n); }
    template <int n> static Words shift_right64(Words words) { return _mm512_srli_epi64(words, n); }
    template <int n> static Words shift_right16(Words words) { return _mm512_srli_epi16(words, n); }
    static bool all(Words words) { return _mm512_cmpneq_epi64_mask(words, _mm512_set1_epi64(-1)) == 0; }
};

char* bead_lines(char* out, const Frame& frame, std::size_t begin, std::size_t end)
{
    return generic_bead_lines<WidestKernel>(out, frame, begin, end);
}

} // namespace beadcast::widest
