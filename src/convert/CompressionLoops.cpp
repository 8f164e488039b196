#include "convert/CompressionLoops.h"

#if defined(BEADCAST_XDRFILE_LOOPS)
// Our patch's choice of loops: 1 the portable ones, 2 those for AVX2, 3 those for AVX-512; returns
// the loops now in use.
extern "C" int xdrfile_compression_loops(int loops);
#endif

namespace beadcast {

namespace {

bool chosen = false; // by use()

int loops_of(Kernel kernel)
{
    return kernel == Kernel::Widest ? 3 : kernel == Kernel::Wide ? 2 : 1;
}

} // namespace

bool CompressionLoops::available(Kernel kernel)
{
#if defined(BEADCAST_XDRFILE_LOOPS)
    return runs(KernelFamily::CompressionLoops, kernel);
#else
    return kernel == Kernel::Portable;
#endif
}

bool CompressionLoops::use(Kernel kernel)
{
    chosen = true;
    const Kernel taken = available(kernel) ? kernel : Kernel::Portable;
#if defined(BEADCAST_XDRFILE_LOOPS)
    return xdrfile_compression_loops(loops_of(taken)) == loops_of(kernel);
#else
    (void)loops_of;
    return taken == kernel;
#endif
}

void CompressionLoops::use_chosen()
{
    if (!chosen)
        use(chosen_kernel(KernelFamily::CompressionLoops));
}

} // namespace beadcast
