#include "convert/XtcFloats.h"

#include "convert/kernel/XtcFloatsKernels.h"
#include "os/ColumnMemory.h"

#include <limits>

namespace beadcast {

// The one place that chooses a kernel. The wide ones are built only for x86-64 with GCC or Clang
// (BEADCAST_WIDE_FLOATS), and taken only where the processor has what they use (the compiler's
// checks of AVX and AVX-512 include the operating system's keeping of their registers).
bool XtcFloats::supported(Kernel kernel)
{
#if defined(BEADCAST_WIDE_FLOATS)
    static const bool wide = __builtin_cpu_supports("avx2");
    static const bool widest = wide && __builtin_cpu_supports("avx512f");
    switch (kernel) {
    case Kernel::Portable:
        return true;
    case Kernel::Wide:
        return wide;
    case Kernel::Widest:
        return widest;
    }
    return false;
#else
    return kernel == Kernel::Portable;
#endif
}

XtcFloats::Kernel XtcFloats::best_kernel()
{
    static const Kernel best = widest_supported(supported);
    return best;
}

XtcFloats::Bounds XtcFloats::make(const Frame& frame, std::vector<float>& xyz, Kernel kernel)
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    Bounds bounds{{infinity, infinity, infinity}, {-infinity, -infinity, -infinity}, true};
    const std::size_t beads = frame.beads();
    resize_column(xyz, 3 * beads);
#if defined(BEADCAST_WIDE_FLOATS)
    if (supported(kernel) && kernel == Kernel::Widest) {
        widest::xtc_floats(frame.x.data(), frame.y.data(), frame.z.data(), beads, xyz.data(), bounds);
        return bounds;
    }
    if (supported(kernel) && kernel == Kernel::Wide) {
        wide::xtc_floats(frame.x.data(), frame.y.data(), frame.z.data(), beads, xyz.data(), bounds);
        return bounds;
    }
#endif
    (void)kernel;
    portable::xtc_floats(frame.x.data(), frame.y.data(), frame.z.data(), beads, xyz.data(), bounds);
    return bounds;
}

namespace portable {

void xtc_floats(const double* x, const double* y, const double* z, std::size_t beads, float* xyz,
                XtcFloats::Bounds& bounds)
{
    const double* const columns[] = {x, y, z};
    for (std::size_t bead = 0; bead < beads; ++bead)
        for (int axis = 0; axis < 3; ++axis) {
            const float value = static_cast<float>(columns[axis][bead]);
            xyz[3 * bead + static_cast<std::size_t>(axis)] = value;
            // A value that is not a number passes neither comparison.
            bounds.low[axis] = value < bounds.low[axis] ? value : bounds.low[axis];
            bounds.high[axis] = value > bounds.high[axis] ? value : bounds.high[axis];
            bounds.numbers &= value == value;
        }
}

} // namespace portable
} // namespace beadcast
