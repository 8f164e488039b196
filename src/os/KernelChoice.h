#pragma once

namespace beadcast {

// The instruction sets that the program's fast paths are written for. The portable kernel of each
// runs on any processor; the wide one (AVX2) and the widest (AVX-512) do the same work faster where
// the processor has what they use. Each fast path says which of them the processor runs (its
// `supported`); the choice among those is made here, once for all of them.
enum class Kernel { Portable, Wide, Widest };

inline constexpr Kernel all_kernels[] = {Kernel::Portable, Kernel::Wide, Kernel::Widest};

inline const char* kernel_name(Kernel kernel)
{
    switch (kernel) {
    case Kernel::Wide:
        return "wide";
    case Kernel::Widest:
        return "widest";
    case Kernel::Portable:
        break;
    }
    return "portable";
}

// The widest kernel that `supported` says the processor runs: the portable one at the least.
template <class Supported>
Kernel widest_supported(Supported supported)
{
    return supported(Kernel::Widest) ? Kernel::Widest : supported(Kernel::Wide) ? Kernel::Wide : Kernel::Portable;
}

} // namespace beadcast
