#pragma once

#include "frame/Frame.h"
#include "frame/ReadOutcome.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace beadcast {

// The rules by which a frame joins the trajectory, and the reason when one may not. A frame joins
// only with beads, and the first that joins is the one the structure file holds. Every later frame
// must hold the same beads: viewers refuse a trajectory frame whose atom count differs from the
// structure file's, and since beads stand grouped by type, another count of any one type would put
// other beads at the structure's places, in the wrong colours, without a word. Last, the trajectory
// must be able to hold the frame's coordinates, which its writer finds as it writes.
class FrameRules {
public:
    // Why the frame, read as `outcome` says, may not join ("no bead was read", ...); empty when it may.
    // A Damaged file's reason is what the reader said is wrong with it, `damage`, and so is a
    // NoMemory file's: for what the memory lacked.
    std::string refusal(ReadOutcome outcome, const Frame& frame, std::string_view damage = {}) const;
    // The reason for a frame that the trajectory could not hold.
    static constexpr const char* too_large = "a coordinate is too large for the xtc file";

    // Notes a frame that joined: the first one sets the beads of every later one.
    void joined(const Frame& frame);

private:
    bool has_structure_ = false;
    std::size_t structure_beads_ = 0;
    std::array<std::size_t, type_count> structure_count_{};
};

} // namespace beadcast
