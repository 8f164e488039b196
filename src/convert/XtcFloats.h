#pragma once

#include "frame/Frame.h"
#include "os/KernelChoice.h"

#include <cstddef>
#include <vector>

namespace beadcast {

// A frame's centres as the floats that the trajectory stores, bead i at xyz[3i], xyz[3i + 1] and
// xyz[3i + 2], made in one pass over the columns that also finds each axis's smallest and largest
// float, from which XtcFile decides whether the compression can hold them. The portable kernel runs
// on any processor; the wide (AVX2) and widest (AVX-512) ones make the same floats and bounds where
// the processor has what they use. A kernel asked for that the processor lacks is replaced by the
// portable one.
class XtcFloats {
public:
    using Kernel = beadcast::Kernel;
    static constexpr const Kernel (&kernels)[3] = all_kernels;
    static Kernel best_kernel();
    static bool supported(Kernel kernel);
    static const char* name(Kernel kernel) { return kernel_name(kernel); }

    struct Bounds {
        // The smallest and largest float of each axis among those that are numbers (+inf and -inf
        // where there is none).
        float low[3];
        float high[3];
        bool numbers; // false where a value is not a number
    };

    // Fills xyz with the floats nearest to the beads' centres and returns their bounds.
    static Bounds make(const Frame& frame, std::vector<float>& xyz, Kernel kernel = best_kernel());
};

} // namespace beadcast
