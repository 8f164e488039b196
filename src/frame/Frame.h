#pragma once

#include "frame/BeadTypes.h"

#include <array>
#include <cstddef>
#include <vector>

namespace beadcast {

// One frame of a run, as a reader fills it and the writers take it: the box, the centre of every
// bead by column, the type index of every bead and how many beads each type has. Beads stand
// grouped by type index, ascending, so bead i is "the k-th bead of its type": two frames hold the
// same beads at the same places when their counts of every type are the same. Whoever reads a
// series keeps one frame from scene to scene, so that its columns keep their memory.
struct Frame {
    std::array<double, 3> box{}; // edge lengths along x, y and z
    std::vector<double> x, y, z;
    std::vector<int> type;
    std::array<std::size_t, type_count> count{};

    std::size_t beads() const { return x.size(); }
    // No bead and no box, the memory of the columns kept.
    void clear()
    {
        box = {};
        x.clear();
        y.clear();
        z.clear();
        type.clear();
        count = {};
    }
};

} // namespace beadcast
