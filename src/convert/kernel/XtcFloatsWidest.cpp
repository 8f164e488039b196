// XtcFloats' kernel for processors with AVX-512 F: eight beads at a time, their 24 floats put in
// order by two permutes of the three axes' registers. This file alone is compiled for those
// processors (see CMakeLists.txt); XtcFloats::best_kernel takes it only where they are.

#include "convert/kernel/XtcFloatsKernels.h"

#include <cstddef>

#include <immintrin.h>

// GCC 12's AVX-512 intrinsics start some results from a deliberately undefined register, which its
// own warnings then take for a variable used before it is set.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace beadcast::widest {

void xtc_floats(const double* x, const double* y, const double* z, std::size_t beads, float* xyz,
                XtcFloats::Bounds& bounds)
{
    // Floats 0 to 15 and 16 to 23 of eight beads, from x in lanes 0 to 7 and y in lanes 8 to 15 of
    // one register and z in lanes 16 to 23 of the pair.
    const __m512i first = _mm512_setr_epi32(0, 8, 16, 1, 9, 17, 2, 10, 18, 3, 11, 19, 4, 12, 20, 5);
    const __m512i second = _mm512_setr_epi32(13, 21, 6, 14, 22, 7, 15, 23, 0, 0, 0, 0, 0, 0, 0, 0);
    const double* const columns[] = {x, y, z};
    __m256 low[3], high[3];
    for (int axis = 0; axis < 3; ++axis) {
        low[axis] = _mm256_set1_ps(bounds.low[axis]);
        high[axis] = _mm256_set1_ps(bounds.high[axis]);
    }
    __m256 unordered = _mm256_setzero_ps();
    std::size_t bead = 0;
    for (; bead + 8 <= beads; bead += 8, xyz += 24) {
        __m256 values[3];
        for (int axis = 0; axis < 3; ++axis) {
            values[axis] = _mm512_cvtpd_ps(_mm512_loadu_pd(columns[axis] + bead));
            // As the portable kernel's comparisons: a value that is not a number leaves the bound.
            low[axis] = _mm256_min_ps(values[axis], low[axis]);
            high[axis] = _mm256_max_ps(values[axis], high[axis]);
            unordered = _mm256_or_ps(unordered, _mm256_cmp_ps(values[axis], values[axis], _CMP_UNORD_Q));
        }
        const __m512 xy = _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_castps_pd(values[0])),
                                                              _mm256_castps_pd(values[1]), 1));
        const __m512 zs = _mm512_castps256_ps512(values[2]);
        _mm512_storeu_ps(xyz, _mm512_permutex2var_ps(xy, first, zs));
        _mm256_storeu_ps(xyz + 16, _mm512_castps512_ps256(_mm512_permutex2var_ps(xy, second, zs)));
    }
    for (int axis = 0; axis < 3; ++axis) {
        alignas(32) float lows[8], highs[8];
        _mm256_store_ps(lows, low[axis]);
        _mm256_store_ps(highs, high[axis]);
        for (int lane = 0; lane < 8; ++lane) {
            bounds.low[axis] = lows[lane] < bounds.low[axis] ? lows[lane] : bounds.low[axis];
            bounds.high[axis] = highs[lane] > bounds.high[axis] ? highs[lane] : bounds.high[axis];
        }
    }
    bounds.numbers &= _mm256_movemask_ps(unordered) == 0;
    portable::xtc_floats(x + bead, y + bead, z + bead, beads - bead, xyz, bounds);
}

} // namespace beadcast::widest
