#pragma once

#include "frame/Frame.h"

#include <cstddef>
#include <cstdio>

namespace beadcast {

// The structure file of a run: one frame in GROMACS's fixed columns, with a residue and an atom
// name for every bead, so that a viewer knows what the trajectory's atoms are.
class GroFile {
public:
    // Writes the title, the bead count, one line per bead and the box line of the frame. False
    // when a write fails; the file stays open for the caller to close. The lines are written in
    // large blocks, which a stream without a buffer of its own hands to the system as they are.
    static bool write(std::FILE* file, const Frame& frame);

    // The bead line "%5d%5s%5s%5d%8.3f%8.3f%8.3f%8.4f%8.4f%8.4f\n" of a bead of this type index at
    // x, y and z, at rest, written at `out`, which has room for longest_line characters. Returns
    // where the line ends.
    static char* bead_line(char* out, int type, double x, double y, double z);
    static constexpr std::size_t longest_line = 1100; // three coordinates of 1e308 take some 320 each
};

} // namespace beadcast
