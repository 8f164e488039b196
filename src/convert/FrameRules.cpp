/*
 * Checks each frame against the bead counts kept from the first one passed to joined(); refusal()
 * only reads them, so until that call any frame read with beads passes.
 */
#include "convert/FrameRules.h"

namespace beadcast {

std::string FrameRules::refusal(ReadOutcome outcome, const Frame& frame, std::string_view damage) const
{
    // With no damage text, both outcomes fall through to the general reason below.
    if ((outcome == ReadOutcome::Damaged || outcome == ReadOutcome::NoMemory) && !damage.empty())
        return std::string(damage);
    if (outcome != ReadOutcome::Read && outcome != ReadOutcome::NoBead)
        return "no scene was read";
    if (outcome == ReadOutcome::NoBead || frame.beads() == 0)
        return "no bead was read";
    if (has_structure_) {
        if (frame.beads() != structure_beads_)
            return std::to_string(frame.beads()) + " beads, but the structure file has " +
                   std::to_string(structure_beads_);
        // Equal totals can hide a different mix: 3 and 5 beads against 4 and 4 both make 8, so
        // each type is compared.
        for (int type = 0; type < type_count; ++type)
            if (frame.count[type] != structure_count_[type])
                return std::to_string(frame.count[type]) + " " + std::string(colour_name(type)) +
                       " beads, but the structure file has " + std::to_string(structure_count_[type]);
    }
    return {};
}

void FrameRules::joined(const Frame& frame)
{
    if (has_structure_)
        return;
    has_structure_ = true;
    structure_beads_ = frame.beads();
    structure_count_ = frame.count;
}

} // namespace beadcast
