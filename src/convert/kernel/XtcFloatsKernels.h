#pragma once

// What XtcFloats' dispatch calls in each kernel. Each fills xyz[0, 3 * beads) from the columns and
// widens the bounds it is given by those floats.

#include "convert/XtcFloats.h"

#include <cstddef>

namespace beadcast {

namespace portable {
void xtc_floats(const double* x, const double* y, const double* z, std::size_t beads, float* xyz,
                XtcFloats::Bounds& bounds);
} // namespace portable

#if defined(BEADCAST_WIDE_KERNELS)
namespace wide {
void xtc_floats(const double* x, const double* y, const double* z, std::size_t beads, float* xyz,
                XtcFloats::Bounds& bounds);
} // namespace wide
namespace widest {
void xtc_floats(const double* x, const double* y, const double* z, std::size_t beads, float* xyz,
                XtcFloats::Bounds& bounds);
} // namespace widest
#else
// Where no wide kernel is built, their names stand for the portable one's; no processor supports them.
namespace wide {
using portable::xtc_floats;
} // namespace wide
namespace widest {
using portable::xtc_floats;
} // namespace widest
#endif

} // namespace beadcast
