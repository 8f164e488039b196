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
