#pragma once

#include "frame/BeadTypes.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace beadcast {

// The beads of a structure file that beadcast wrote, gathered by bead type into the groups of a
// GROMACS index file: each type's beads by their 1-based positions in the file. The type of a bead
// is its residue number less one, which the structure file keeps for every type, the thirteenth
// (any other colour word) included, where the atom names repeat across types.
class TypeGroups {
public:
    // Reads the whole text of a structure file. False when it is not one that beadcast writes (a
    // title, the bead count, that many bead lines of residue Pol, each numbered and named by its
    // type, and the box line), with why in fault(), and then no group holds a bead.
    bool read(std::string_view text);
    const std::string& fault() const { return fault_; }

    // The positions of a type's beads, ascending; empty for a type the file does not hold.
    const std::vector<int>& positions(int type) const { return positions_[type]; }

    // A type's group name: its colour word as the scenes write it, without the brace
    // ("Red", "Orange", ...); "unknown-colour" for the type of every other word.
    static std::string_view group_name(int type) { return colour_name(type); }

    // The index file: for each type present, in type order, "[ NAME ]" and then its positions,
    // fifteen a line, each right-aligned in four columns after a blank, as GROMACS writes them.
    std::string index_file() const;

private:
    bool read_beads(std::string_view text);

    std::array<std::vector<int>, type_count> positions_;
    std::string fault_;
};

} // namespace beadcast
