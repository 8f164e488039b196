// XtcFloats' kernel for processors with AVX2: eight beads at a time, each of their three registers
// of 24 floats put together from the three axes' by permutes and blends. This file alone is
// compiled for those processors (cmake/BeadcastKernels.cmake); os/KernelChoice.cpp takes it only
// where they are.

#include "convert/kernel/XtcFloatsKernels.h"

#include <cstddef>

#include <immintrin.h>

namespace beadcast::wide {

#include "convert/kernel/GenericFloats.h"

namespace {

struct WideFloats {
    static __m256 floats(const double* from)
    {
        return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(_mm256_loadu_pd(from))),
                                    _mm256_cvtpd_ps(_mm256_loadu_pd(from + 4)), 1);
    }

    static void interleave(const __m256 (&values)[3], float* xyz)
    {
        // Float 8k + lane of eight beads is bead (8k + lane) / 3's axis (8k + lane) % 3.
        const __m256i bead_of[3] = {_mm256_setr_epi32(0, 0, 0, 1, 1, 1, 2, 2),
                                    _mm256_setr_epi32(2, 3, 3, 3, 4, 4, 4, 5),
                                    _mm256_setr_epi32(5, 5, 6, 6, 6, 7, 7, 7)};
        // The lanes of y and of z in each register of floats (the others are x's).
        const __m256 out[3] = {
            _mm256_blend_ps(_mm256_blend_ps(_mm256_permutevar8x32_ps(values[0], bead_of[0]),
                                            _mm256_permutevar8x32_ps(values[1], bead_of[0]), 0x92),
                            _mm256_permutevar8x32_ps(values[2], bead_of[0]), 0x24),
            _mm256_blend_ps(_mm256_blend_ps(_mm256_permutevar8x32_ps(values[0], bead_of[1]),
                                            _mm256_permutevar8x32_ps(values[1], bead_of[1]), 0x24),
                            _mm256_permutevar8x32_ps(values[2], bead_of[1]), 0x49),
            _mm256_blend_ps(_mm256_blend_ps(_mm256_permutevar8x32_ps(values[0], bead_of[2]),
                                            _mm256_permutevar8x32_ps(values[1], bead_of[2]), 0x49),
                            _mm256_permutevar8x32_ps(values[2], bead_of[2]), 0x92),
        };
        for (int k = 0; k < 3; ++k)
            _mm256_storeu_ps(xyz + 8 * k, out[k]);
    }
};

} // namespace

void xtc_floats(const double* x, const double* y, const double* z, std::size_t beads, float* xyz,
                XtcFloats::Bounds& bounds)
{
    xtc_floats_with<WideFloats>(x, y, z, beads, xyz, bounds);
}

} // namespace beadcast::wide
