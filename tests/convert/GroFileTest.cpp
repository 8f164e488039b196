/*
 * Checks the text of the structure file from end to end: a scene is written to a temporary folder,
 * read into a Frame, written as a gro file and read back as a string. Both tests compare that
 * whole string.
 */
#include "convert/GroFile.h"

#include "SceneText.h"
#include "TempDir.h"
#include "frame/Frame.h"
#include "scene/SceneReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string snapshot_of(const std::string& scene_text)
{
    TempDir dir;
    beadcast::Frame frame;
    beadcast::SceneReader().read(dir.write("scene.pov", scene_text), frame);
    const std::string path = dir.file("out.gro");
    std::FILE* file = std::fopen(path.c_str(), "w");
    EXPECT_TRUE(beadcast::GroFile::write(file, frame));
    // Closing flushes the buffered lines, so it has to come before the file is read.
    std::fclose(file);
    return TempDir::read(path);
}

TEST(GroFile, WritesTheStructureFileInItsColumns)
{
    // The scene's order differs from the file's: beads are grouped by type, and the two Red ones
    // keep their order. White has index 12, printed as 13. Widths are minimums, so -1000.500 and
    // 10000.000 take nine columns instead of eight and push the rest of the line right.
    const std::string gro = snapshot_of(SceneText("30, 30, 25.5")
                                            .bead("-1000.5", "0.0004", "10000", "White}")
                                            .bead("1.5", "2.25", "3", "Red}")
                                            .bead("4", "5", "6", "BlueViolet}")
                                            .bead("7", "8", "9", "Violet}")
                                            .bead("0.1", "0.2", "0.3", "Red}")
                                            .str());
    EXPECT_EQ(gro, "DPD\n"
                   "    5\n"
                   "    1  Pol    C    1   1.500   2.250   3.000  0.0000  0.0000  0.0000\n"
                   "    1  Pol    C    1   0.100   0.200   0.300  0.0000  0.0000  0.0000\n"
                   "    6  Pol    P    6   4.000   5.000   6.000  0.0000  0.0000  0.0000\n"
                   "    7  Pol   Na    7   7.000   8.000   9.000  0.0000  0.0000  0.0000\n"
                   "   13  Pol   Na   13-1000.500   0.00010000.000  0.0000  0.0000  0.0000\n"
                   "  30.00000  30.00000  25.50000   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000\n");
}

TEST(GroFile, SceneWithoutBeadsGivesTitleCountAndBox)
{
    EXPECT_EQ(snapshot_of(SceneText("1, 2, 3").str()),
              "DPD\n"
              "    0\n"
              "   1.00000   2.00000   3.00000   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000\n");
}

} // namespace
