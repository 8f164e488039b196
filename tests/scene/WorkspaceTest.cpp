// A workspace kept from scene to scene, with the lists of each scene handed back to it, must give
// every scene the lists a fresh reading gives, whatever the sizes of the scenes before it.

#include "scene/ReadPovFile.h"

#include "CoutCapture.h"
#include "SceneText.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string scene_of(int beads, int shift)
{
    const char* const colours[] = {"Cyan}", "Red}", "White}", "Blue}"};
    SceneText text;
    for (int bead = 0; bead < beads; ++bead)
        text.bead(std::to_string(bead + shift), std::to_string(-bead), "0.5", colours[(bead + shift) % 4]);
    return text.str();
}

TEST(ReadPovFile, RecycledListsGiveEachSceneItsOwnLists)
{
    TempDir dir;
    ReadPovFile::Workspace workspace;
    // Larger, smaller, empty, missing and larger again than the scene before.
    const int sizes[] = {3000, 10, 0, -1, 5000, 4999};
    for (int round = 0; round < 6; ++round) {
        const int beads = sizes[round];
        SCOPED_TRACE("scene of " + std::to_string(beads) + " beads");
        const std::string path = beads < 0 ? dir.file("missing.pov") : dir.write("scene.pov", scene_of(beads, round));
        CoutCapture out; // the missing scene's message
        const ReadPovFile fresh(path);
        ReadPovFile reused(path, workspace);
        EXPECT_EQ(reused.Box, fresh.Box);
        EXPECT_EQ(reused.X, fresh.X);
        EXPECT_EQ(reused.Y, fresh.Y);
        EXPECT_EQ(reused.Z, fresh.Z);
        EXPECT_EQ(reused.ID, fresh.ID);
        beadcast::Frame frame = reused.TakeFrame();
        EXPECT_EQ(frame.x, fresh.X);
        EXPECT_EQ(frame.type, fresh.ID);
        EXPECT_TRUE(reused.X.empty() && reused.Y.empty() && reused.Z.empty() && reused.ID.empty());
        workspace.Recycle(frame);
        EXPECT_TRUE(frame.x.empty() && frame.y.empty() && frame.z.empty() && frame.type.empty());
    }
}

} // namespace
