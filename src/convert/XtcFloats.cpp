/*
 * Narrows a frame's three columns of doubles into one interleaved float array through the kernel
 * chosen by the caller, which widens the bounds that make() starts.
 */
#include "convert/XtcFloats.h"

#include "convert/kernel/XtcFloatsKernels.h"
#include "os/ColumnMemory.h"

#include <limits>

namespace beadcast {

XtcFloats::Bounds XtcFloats::make(const Frame& frame, std::vector<float>& xyz, Kernel kernel)
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    Bounds bounds{{infinity, infinity, infinity}, {-infinity, -infinity, -infinity}, true};
    const std::size_t beads = frame.beads();
    // The kernels write through a bare pointer, so the room must exist before the call.
    resize_column(xyz, 3 * beads);
    kernel_entry(KernelFamily::Floats, kernel, portable::xtc_floats, wide::xtc_floats, widest::xtc_floats)(
        frame.x.data(), frame.y.data(), frame.z.data(), beads, xyz.data(), bounds);
    return bounds;
}

namespace portable {

// Bounds are widened, not reset, because the wide kernels finish here: of 19 beads, the last 3
// arrive with the bounds of the first 16.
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
            // Only NaN differs from itself; once false, this stays false, while an infinity still
            // counts as a number.
            bounds.numbers &= value == value;
        }
}

} // namespace portable
} // namespace beadcast
