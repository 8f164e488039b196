#pragma once

// The float compressor's loops in our patched xdrfile (patches/xdrfile), which the checks of its
// output force one by one, so that each is held to the bytes of xdrfile as its sources come. Where
// the program links another xdrfile (BEADCAST_XDRFILE_LOOPS undefined) there are only its own.

#include <vector>

#if defined(BEADCAST_XDRFILE_LOOPS)
// 0 the widest loops the processor has, 1 the portable ones, 2 AVX2, 3 AVX-512; returns those
// now in use.
extern "C" int xdrfile_compression_loops(int loops);
#endif

namespace beadcast::test {

struct CompressionLoops {
    int id;
    const char* name;
};

// Every set of loops that this processor runs, the portable ones first.
inline std::vector<CompressionLoops> compression_loops()
{
    std::vector<CompressionLoops> loops{{1, "portable"}};
#if defined(BEADCAST_XDRFILE_LOOPS)
    for (const CompressionLoops wider : {CompressionLoops{2, "AVX2"}, CompressionLoops{3, "AVX-512"}}) {
        if (xdrfile_compression_loops(wider.id) == wider.id)
            loops.push_back(wider);
    }
    xdrfile_compression_loops(0);
#endif
    return loops;
}

// The library uses these loops while the object lives, then the widest again.
class ForcedLoops {
public:
    explicit ForcedLoops(const CompressionLoops& loops)
    {
#if defined(BEADCAST_XDRFILE_LOOPS)
        xdrfile_compression_loops(loops.id);
#else
        (void)loops;
#endif
    }
    ForcedLoops(const ForcedLoops&) = delete;
    ForcedLoops& operator=(const ForcedLoops&) = delete;
    ~ForcedLoops()
    {
#if defined(BEADCAST_XDRFILE_LOOPS)
        xdrfile_compression_loops(0);
#endif
    }
};

} // namespace beadcast::test
