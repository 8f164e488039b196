#pragma once

#include <string>

namespace beadcast {

// The program's fast paths each have three kernels, which do the same work: the portable one runs
// on any processor; the wide one uses AVX2 (with BMI1, BMI2, POPCNT and FMA) and the widest one
// AVX-512 (F, BW, DQ and VL), where the processor has them. The processor is probed once, and the
// kernel of every fast path is chosen here: the widest the processor runs, or, for a whole run,
// the one BEADCAST_KERNEL names.
enum class Kernel { Portable, Wide, Widest };

inline constexpr Kernel all_kernels[] = {Kernel::Portable, Kernel::Wide, Kernel::Widest};

// "portable", "wide" or "widest": the names BEADCAST_KERNEL takes.
const char* kernel_name(Kernel kernel);

// The fast paths that have kernels. A new one is named here, says in runs() what its kernels need
// beyond the others', has its kernels' files compiled by beadcast_kernel_sources
// (cmake/BeadcastKernels.cmake), and calls them through kernel_entry.
enum class KernelFamily {
    Scanner,          // the scene's bead records (scene/RecordScanner)
    StructureLines,   // the structure file's bead lines (convert/GroFile)
    Floats,           // the trajectory's floats and their bounds (convert/XtcFloats)
    CompressionLoops, // the loops of xdrfile's compressor (our patch, told by convert/CompressionLoops)
};

inline constexpr KernelFamily all_kernel_families[] = {KernelFamily::Scanner, KernelFamily::StructureLines,
                                                       KernelFamily::Floats, KernelFamily::CompressionLoops};

// Whether this build has the family's kernel and this processor runs it. The widest record scanner
// also uses AVX-512 VBMI2: where the processor lacks it, the scanner's widest does not run, and a
// run whose choice is the widest takes the wide scanner (chosen_kernel).
bool runs(KernelFamily family, Kernel kernel);

// The kernel of the family for this run: its widest that the processor runs, no wider than the
// kernel BEADCAST_KERNEL names.
Kernel chosen_kernel(KernelFamily family);

// The entry of the kernel among a fast path's three, the portable one's where the processor does
// not run that kernel: the one dispatch of every fast path.
template <class Entry>
Entry kernel_entry(KernelFamily family, Kernel kernel, Entry portable, Entry wide, Entry widest)
{
    if (!runs(family, kernel))
        return portable;
    return kernel == Kernel::Widest ? widest : kernel == Kernel::Wide ? wide : portable;
}

// The error for BEADCAST_KERNEL, "" when it is unset, empty, or names a kernel this processor
// runs. The program says it and stops before it touches any file.
const std::string& kernel_refusal();

// The choice for one value of BEADCAST_KERNEL (null: unset) on a processor whose widest kernel is
// `widest`: the kernel it names, or the widest, and why it cannot be had.
struct KernelChoice {
    Kernel kernel;
    std::string refusal;

    static KernelChoice from(const char* asked, Kernel widest);
};

} // namespace beadcast
