// XtcFloats' pass, eight beads at a time, written once over a kernel K of two operations on AVX
// registers of eight floats:
//   __m256 K::floats(const double* from);             eight doubles rounded to floats
//   void K::interleave(const __m256 (&axes)[3], float* xyz);
//                                                     eight beads' x, y and z into xyz[0, 24)
// The bounds are kept in registers as the portable kernel's comparisons keep them (a value that is
// not a number leaves them), and the beads after the last eight go to the portable kernel.
//
// Included inside each wide kernel's namespace, after the headers it needs.

template <class K>
[[gnu::always_inline]] inline void xtc_floats_with(const double* x, const double* y, const double* z,
                                                   std::size_t beads, float* xyz, XtcFloats::Bounds& bounds)
{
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
            values[axis] = K::floats(columns[axis] + bead);
            low[axis] = _mm256_min_ps(values[axis], low[axis]);
            high[axis] = _mm256_max_ps(values[axis], high[axis]);
            unordered = _mm256_or_ps(unordered, _mm256_cmp_ps(values[axis], values[axis], _CMP_UNORD_Q));
        }
        K::interleave(values, xyz);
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
