// A reader and a frame kept for a whole series, as a run keeps them: every read says what happened
// as its value, and every scene gives the frame that a fresh reading of it gives, whatever the
// sizes of the scenes before it.

#include "scene/ReadPovFile.h"
#include "scene/SceneReader.h"

#include "CoutCapture.h"
#include "SceneText.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using beadcast::Frame;
using beadcast::ReadOutcome;
using beadcast::SceneReader;

std::string scene_of(int beads, int shift)
{
    const char* const colours[] = {"Cyan}", "Red}", "White}", "Blue}"};
    SceneText text;
    for (int bead = 0; bead < beads; ++bead)
        text.bead(std::to_string(bead + shift), std::to_string(-bead), "0.5", colours[(bead + shift) % 4]);
    return text.str();
}

TEST(SceneReader, SaysWhatEachReadCameToAndCountsEachType)
{
    TempDir dir;
    const std::string grouped = SceneText("1, 2, 3")
                                    .bead("1", "0", "0", "Blue}")
                                    .bead("2", "0", "0", "Red}")
                                    .bead("3", "0", "0", "Blue}")
                                    .bead("4", "0", "0", "White}")
                                    .str();
    ASSERT_EQ(::mkdir(dir.file("folder.pov").c_str(), 0755), 0);
    const struct {
        const char* label;
        std::string path;
        ReadOutcome outcome;
        std::array<double, 3> box;
        std::vector<int> type;
        std::array<std::size_t, beadcast::type_count> count;
        const char* message;
    } cases[] = {
        {"no file", dir.file("missing.pov"), ReadOutcome::NoScene, {0, 0, 0}, {}, {}, " does not exist \n"},
        {"a folder", dir.file("folder.pov"), ReadOutcome::NoScene, {0, 0, 0}, {}, {}, " does not exist \n"},
        {"no records", dir.write("empty.pov", SceneText().str()), ReadOutcome::NoBead, {30, 30, 50}, {}, {}, ""},
        {"four beads", dir.write("four.pov", grouped), ReadOutcome::Read, {1, 2, 3}, {0, 4, 4, 12},
         {1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1}, ""},
    };
    SceneReader reader;
    Frame frame;
    // Each case after a scene of beads, so that nothing of that scene may stay in the frame.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(reader.read(dir.write("before.pov", scene_of(7, 0)), frame), ReadOutcome::Read);
        CoutCapture out;
        EXPECT_EQ(reader.read(c.path, frame), c.outcome);
        EXPECT_EQ(out.text(), c.message[0] ? c.path + c.message : "");
        EXPECT_EQ(frame.box, c.box);
        EXPECT_EQ(frame.type, c.type);
        EXPECT_EQ(frame.count, c.count);
        EXPECT_EQ(frame.x.size(), c.type.size());
        EXPECT_EQ(frame.y.size(), c.type.size());
        EXPECT_EQ(frame.z.size(), c.type.size());
    }
}

TEST(SceneReader, AKeptReaderAndFrameGiveEachSceneWhatAFreshReadingGives)
{
    TempDir dir;
    SceneReader reader;
    Frame frame;
    // Larger, smaller, empty, missing and larger again than the scene before; then as many beads of
    // each type as the scene before (placed by type as they are read), as many beads of other types,
    // one type short and one type over.
    struct Scene {
        int beads, shift;
    };
    const Scene scenes[] = {{3000, 0}, {10, 1}, {0, 2}, {-1, 3}, {5000, 4}, {4999, 5}, {4999, 9},
                            {4999, 10}, {4998, 10}, {4999, 10}, {4999, 10}};
    for (const auto [beads, shift] : scenes) {
        SCOPED_TRACE("scene of " + std::to_string(beads) + " beads, shifted by " + std::to_string(shift));
        const std::string path = beads < 0 ? dir.file("missing.pov") : dir.write("scene.pov", scene_of(beads, shift));
        CoutCapture out; // the missing scene's message
        const ReadPovFile fresh(path);
        const ReadOutcome outcome = reader.read(path, frame);
        EXPECT_EQ(outcome, beads < 0 ? ReadOutcome::NoScene : beads == 0 ? ReadOutcome::NoBead : ReadOutcome::Read);
        if (beads >= 0) {
            EXPECT_EQ(std::vector<double>(frame.box.begin(), frame.box.end()), fresh.Box);
        }
        EXPECT_EQ(frame.x, fresh.X);
        EXPECT_EQ(frame.y, fresh.Y);
        EXPECT_EQ(frame.z, fresh.Z);
        EXPECT_EQ(frame.type, fresh.ID);
        std::array<std::size_t, beadcast::type_count> count{};
        for (const int type : fresh.ID)
            ++count[static_cast<std::size_t>(type)];
        EXPECT_EQ(frame.count, count);
    }
}

} // namespace
