// Which frames may join the trajectory, and the reason given for one that may not: the first rule
// that applies names it, and only a frame that joined sets the beads of every later one. Whether the
// trajectory can hold a frame that the rules let join, its writer finds as it writes.

#include "convert/FrameRules.h"
#include "convert/XtcFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using beadcast::Frame;
using beadcast::FrameRules;
using beadcast::ReadOutcome;
using beadcast::XtcFile;

// A frame read from a scene whose beads have these type indices, grouped as the reader groups
// them, each at (1, 2, 3); one coordinate may be moved beyond what the trajectory holds.
Frame frame_of(std::vector<int> types, double far = 0.0)
{
    Frame frame;
    frame.box = {30.0, 30.0, 50.0};
    std::sort(types.begin(), types.end());
    for (const int type : types) {
        frame.x.push_back(1.0);
        frame.y.push_back(2.0);
        frame.z.push_back(3.0);
        frame.type.push_back(type);
        ++frame.count[static_cast<std::size_t>(type)];
    }
    if (far != 0.0)
        frame.y.back() = far;
    return frame;
}

// The structure's beads: twelve, so that the trajectory compresses them, of types 0, 0, 1, 2, …
const std::vector<int> structure = {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12};

TEST(FrameRules, TheFirstRuleThatAppliesNamesTheSkip)
{
    Frame unread;
    const struct {
        const char* label;
        ReadOutcome outcome;
        Frame frame;
        const char* refusal; // against the structure above; empty: the frame joins
        bool held = true; // whether the trajectory can hold it
    } cases[] = {
        {"no scene", ReadOutcome::NoScene, unread, "no scene was read"},
        {"a failed read", ReadOutcome::Failed, unread, "no scene was read"},
        // What the reader said is wrong with a compressed file.
        {"a damaged file", ReadOutcome::Damaged, unread, "s.pov.gz is not a whole gzip stream"},
        // And what it said it lacked memory for, given the same way (the words here are the same).
        {"a read without memory", ReadOutcome::NoMemory, unread, "s.pov.gz is not a whole gzip stream"},
        {"no bead", ReadOutcome::NoBead, frame_of({}), "no bead was read"},
        {"the same beads", ReadOutcome::Read, frame_of(structure), ""},
        {"one bead more", ReadOutcome::Read, frame_of({0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 12}),
         "13 beads, but the structure file has 12"},
        // Also too large: the count is told first, and the trajectory is never asked.
        {"one bead fewer", ReadOutcome::Read, frame_of({0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 11}, 1e30),
         "11 beads, but the structure file has 12", false},
        {"a Red bead turned Orange", ReadOutcome::Read, frame_of({0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12}),
         "1 Red beads, but the structure file has 2"},
        // Gray15 and the unknown type differ too; the lowest type index is named.
        {"an Orange bead turned Yellow, a Gray15 one unknown", ReadOutcome::Read, frame_of({0, 0, 2, 2, 3, 4, 5, 6, 7, 8, 12, 12}),
         "0 Orange beads, but the structure file has 1"},
        {"a Gray15 bead of unknown colour", ReadOutcome::Read, frame_of({0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 12}),
         "0 Gray15 beads, but the structure file has 1"},
        // The rules let it join; the trajectory's writer refuses it.
        {"the same beads, one too far", ReadOutcome::Read, frame_of(structure, 1e7), "", false},
    };
    FrameRules rules;
    rules.joined(frame_of(structure));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(rules.refusal(c.outcome, c.frame, "s.pov.gz is not a whole gzip stream"), c.refusal);
        EXPECT_EQ(XtcFile::holds(c.frame), c.held);
    }
}

TEST(FrameRules, OnlyTheFirstFrameThatJoinedSetsTheBeads)
{
    FrameRules rules;
    // Before any frame joined, any beads may; a frame without beads still may not, and one too
    // large passes the rules to be refused by the trajectory.
    EXPECT_EQ(rules.refusal(ReadOutcome::NoBead, frame_of({})), "no bead was read");
    EXPECT_EQ(rules.refusal(ReadOutcome::Read, frame_of(structure, -1e8)), "");
    EXPECT_FALSE(XtcFile::holds(frame_of(structure, -1e8)));
    EXPECT_EQ(rules.refusal(ReadOutcome::Read, frame_of({4, 4, 4})), "");
    rules.joined(frame_of({4, 4, 4}));
    rules.joined(frame_of(structure)); // a later frame changes nothing
    EXPECT_EQ(rules.refusal(ReadOutcome::Read, frame_of({4, 4, 4})), "");
    EXPECT_EQ(rules.refusal(ReadOutcome::Read, frame_of(structure)), "12 beads, but the structure file has 3");
    EXPECT_EQ(rules.refusal(ReadOutcome::Read, frame_of({3, 4, 4})), "1 Green beads, but the structure file has 0");
}

} // namespace
