#pragma once

// The float compressor's loops, which the checks of its output force one by one, so that each is
// held to the bytes of xdrfile as its sources come. Where the program links another xdrfile there
// are only its own, which stand for the portable kernel's.

#include "convert/CompressionLoops.h"

#include <vector>

namespace beadcast::test {

struct CompressionLoops {
    Kernel kernel;
    const char* name;
};

// Every set of loops that the library has and this processor runs, the portable ones first.
inline std::vector<CompressionLoops> compression_loops()
{
    std::vector<CompressionLoops> loops;
    for (const Kernel kernel : all_kernels)
        if (beadcast::CompressionLoops::available(kernel))
            loops.push_back({kernel, kernel_name(kernel)});
    return loops;
}

// The library uses these loops while the object lives, then those of the run's choice again.
class ForcedLoops {
public:
    explicit ForcedLoops(const CompressionLoops& loops) { beadcast::CompressionLoops::use(loops.kernel); }
    ForcedLoops(const ForcedLoops&) = delete;
    ForcedLoops& operator=(const ForcedLoops&) = delete;
    ~ForcedLoops() { beadcast::CompressionLoops::use(chosen_kernel(KernelFamily::CompressionLoops)); }
};

} // namespace beadcast::test
