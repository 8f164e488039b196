#pragma once

#include "os/KernelChoice.h"

namespace beadcast {

// The loops of xdrfile's float compressor, one set per kernel in our patched copy
// (patches/xdrfile/0004): the library does not look at the processor, and uses its portable loops
// until it is told otherwise. Another xdrfile has its own loops alone, which stand for the
// portable kernel's.
class CompressionLoops {
public:
    // Whether the library has the kernel's loops and the processor runs them.
    static bool available(Kernel kernel);

    // Makes the compressor use the kernel's loops from now on, the portable ones where they are not
    // available; returns whether it uses the kernel's.
    static bool use(Kernel kernel);

    // The loops of the run's choice (os/KernelChoice.h), before a frame is compressed, unless use()
    // has chosen them already (a test that forces each in turn).
    static void use_chosen();
};

} // namespace beadcast
