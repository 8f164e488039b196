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
// the processor has what they use (os/KernelChoice.h). A kernel asked for that the processor lacks
// is replaced by the portable one.
class XtcFloats {
public:
    using Kernel = beadcast::Kernel;
    static Kernel chosen_kernel() { return beadcast::chosen_kernel(KernelFamily::Floats); }
    static bool supported(Kernel kernel) { return runs(KernelFamily::Floats, kernel); }

    struct Bounds {
        // The smallest and largest float of each axis among those that are numbers (+inf and -inf
        // where there is none).
        float low[3];
        float high[3];
        bool numbers; // false where a value is not a number
    };

    // Fills xyz with the floats nearest to the beads' centres and returns their bounds.
    static Bounds make(const Frame& frame, std::vector<float>& xyz, Kernel kernel = chosen_kernel());
};

} // namespace beadcast
