// XtcFloats' kernel for processors with AVX-512 F: eight beads at a time, their 24 floats put in
// order by two permutes of the three axes' registers. This file alone is compiled for those
// processors (cmake/BeadcastKernels.cmake); os/KernelChoice.cpp takes it only where they are.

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

#include "convert/kernel/GenericFloats.h"

namespace {

struct WidestFloats {
    static __m256 floats(const double* from) { return _mm512_cvtpd_ps(_mm512_loadu_pd(from)); }

    static void interleave(const __m256 (&values)[3], float* xyz)
    {
        // Floats 0 to 15 and 16 to 23 of eight beads, from x in lanes 0 to 7 and y in lanes 8 to 15
        // of one register and z in lanes 16 to 23 of the pair.
        const __m512i first = _mm512_setr_epi32(0, 8, 16, 1, 9, 17, 2, 10, 18, 3, 11, 19, 4, 12, 20, 5);
        const __m512i second = _mm512_setr_epi32(13, 21, 6, 14, 22, 7, 15, 23, 0, 0, 0, 0, 0, 0, 0, 0);
        const __m512 xy = _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_castps_pd(values[0])),
                                                              _mm256_castps_pd(values[1]), 1));
        const __m512 zs = _mm512_castps256_ps512(values[2]);
        _mm512_storeu_ps(xyz, _mm512_permutex2var_ps(xy, first, zs));
        _mm256_storeu_ps(xyz + 16, _mm512_castps512_ps256(_mm512_permutex2var_ps(xy, second, zs)));
    }
};

} // namespace

void xtc_floats(const double* x, const double* y, const double* z, std::size_t beads, float* xyz,
                XtcFloats::Bounds& bounds)
{
    xtc_floats_with<WidestFloats>(x, y, z, beads, xyz, bounds);
}

} // namespace beadcast::widest
