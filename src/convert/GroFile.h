#pragma once

#include "frame/Frame.h"
#include "os/KernelChoice.h"

#include <cstddef>
#include <cstdio>

namespace beadcast {

// The structure file of a run: one frame in GROMACS's fixed columns, with a residue and an atom
// name for every bead, so that a viewer knows what the trajectory's atoms are.
class GroFile {
public:
    // The bead lines of a frame are written by a kernel: the portable one, line by line, runs on
    // any processor; the wide one (AVX2 and FMA) and the widest (AVX-512) write the same lines,
    // several at a time, where the processor has what they use (os/KernelChoice.h). A kernel
    // asked for that the processor lacks is replaced by the portable one.
    using Kernel = beadcast::Kernel;
    static Kernel chosen_kernel() { return beadcast::chosen_kernel(KernelFamily::StructureLines); }
    static bool supported(Kernel kernel) { return runs(KernelFamily::StructureLines, kernel); }

    // Writes the title, the bead count, one line per bead and the box line of the frame. False
    // when a write fails; the file stays open for the caller to close. The lines are written in
    // large blocks, which a stream without a buffer of its own hands to the system as they are.
    static bool write(std::FILE* file, const Frame& frame, Kernel kernel = chosen_kernel());

    // The bead line "%5d%5s%5s%5d%8.3f%8.3f%8.3f%8.4f%8.4f%8.4f\n" of a bead of this type index at
    // x, y and z, at rest, written at `out`, which has room for longest_line characters. Returns
    // where the line ends.
    static char* bead_line(char* out, int type, double x, double y, double z);
    static constexpr std::size_t longest_line = 1100; // three coordinates of 1e308 take some 320 each
    // The length of a bead line whose coordinates each fit eight columns, as in any scene's box.
    static constexpr std::size_t common_line = 69;

    // The size the file of this frame has at least (exactly, when every coordinate and the box fit
    // their columns), known before it is written.
    static std::size_t least_size(const Frame& frame);
};

} // namespace beadcast
