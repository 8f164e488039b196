#pragma once

// What the structure file's dispatch calls in each kernel, and what the kernels share with the
// plain line writer.

#include "frame/BeadTypes.h"
#include "frame/Frame.h"

#include <cstddef>

namespace beadcast {

// "%5d%5s%5s%5d" of the residue number, residue name, atom name and atom number that begin the
// bead line of each type index of the table: they depend on the type alone. Each has room for 32
// bytes, which the wide kernels copy at once.
struct LinePrefixes {
    static constexpr std::size_t length = 20;
    char of[type_count][32];
};
const LinePrefixes& line_prefixes();

// "%8.4f%8.4f%8.4f\n" of three zeros: the velocity columns of a bead at rest, which end every line.
inline constexpr char at_rest[] = "  0.0000  0.0000  0.0000\n";

// Each kernel writes the bead lines of beads [begin, end) of the frame at `out`, which has room
// for GroFile::longest_line characters a line, and returns where they end.
namespace portable {
char* bead_lines(char* out, const Frame& frame, std::size_t begin, std::size_t end);
} // namespace portable

#if defined(BEADCAST_WIDE_KERNELS)
namespace wide {
char* bead_lines(char* out, const Frame& frame, std::size_t begin, std::size_t end);
} // namespace wide
namespace widest {
char* bead_lines(char* out, const Frame& frame, std::size_t begin, std::size_t end);
} // namespace widest
#else
// Where no wide kernel is built, their names stand for the portable one's; no processor supports them.
namespace wide {
using portable::bead_lines;
} // namespace wide
namespace widest {
using portable::bead_lines;
} // namespace widest
#endif

} // namespace beadcast
