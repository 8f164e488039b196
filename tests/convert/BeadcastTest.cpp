#include "convert/Beadcast.h"

#include "SceneText.h"
#include "TempDir.h"
#include "convert/XtcFile.h"
#include "scene/ReadPovFile.h"
#include "util/Nfunction.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <climits>
#include <cstdio>

namespace {

std::string snapshot_of(const std::string& scene_text)
{
    TempDir dir;
    const ReadPovFile scene(dir.write("scene.pov", scene_text));
    const std::string path = dir.file("out.gro");
    std::FILE* file = std::fopen(path.c_str(), "w");
    EXPECT_TRUE(Beadcast::WriteSnapshot(file, scene));
    std::fclose(file);
    return TempDir::read(path);
}

TEST(WriteSnapshot, WritesTheStructureFileInItsColumns)
{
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

TEST(WriteSnapshot, SceneWithoutBeadsGivesTitleCountAndBox)
{
    EXPECT_EQ(snapshot_of(SceneText("1, 2, 3").str()),
              "DPD\n"
              "    0\n"
              "   1.00000   2.00000   3.00000   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000\n");
}

TEST(Givename, NamesTheFirstSixTypesAndNaForEveryOther)
{
    const char* const expected[] = {"C", "O", "N", "C1", "C2", "P", "Na", "Na"};
    for (int type = 0; type < 8; ++type)
        EXPECT_STREQ(Beadcast::Givename(type), expected[type]) << type;
    EXPECT_STREQ(Beadcast::Givename(12), "Na");
    EXPECT_STREQ(Beadcast::Givename(-1), "Na");
    EXPECT_STREQ(Beadcast::Givename(INT_MIN), "Na");
}

TEST(Vectorcm, IsTheMeanAndZeroForNoValues)
{
    EXPECT_EQ(Beadcast::vectorcm({}), 0.0);
    EXPECT_DOUBLE_EQ(Beadcast::vectorcm({1.0, 2.0, 6.0}), 3.0);
    // Each value is divided before it is added, so values near the largest double do not overflow.
    EXPECT_DOUBLE_EQ(Beadcast::vectorcm({DBL_MAX, DBL_MAX}), DBL_MAX);
}

TEST(SceneName, BuildsTheNameFromRunFrameAndJump)
{
    const struct {
        const char* run;
        std::int64_t frame, jump;
        const char* name;
    } cases[] = {
        {"1001", 1, 1000, "tarsel.1001.con.1000000.pov"},
        {"", 1000, 1000, "tarsel..con.1e+06000.pov"},
        {"7", 1001, 1000, "tarsel.7.con.1.001e+06000.pov"},
        {"7", 5, 0, "tarsel.7.con.0000.pov"},
        {"7", -2, 1, "tarsel.7.con.-2000.pov"},
        {"7", INT_MAX, INT_MAX, "tarsel.7.con.4.61169e+18000.pov"},
    };
    TempDir dir; // an empty folder: none of the names exists there
    const WorkIn inside(dir.path());
    Nfunction convert;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Beadcast::SceneName(convert, c.run, c.frame, c.jump), c.name);
    }
}

TEST(SceneName, FallsBackToPlainDigitsOnlyWhenThatFileExists)
{
    TempDir dir;
    const WorkIn inside(dir.path());
    Nfunction convert;
    const std::string general = "tarsel.r.con.1e+06000.pov";
    const std::string digits = "tarsel.r.con.1000000000.pov";
    const auto write = [](const std::string& name) { std::fclose(std::fopen(name.c_str(), "w")); };

    // Neither exists: the name as designed, so that its "does not exist" line names it.
    EXPECT_EQ(Beadcast::SceneName(convert, "r", 1000, 1000), general);
    write(digits);
    EXPECT_EQ(Beadcast::SceneName(convert, "r", 1000, 1000), digits);
    write(general);
    EXPECT_EQ(Beadcast::SceneName(convert, "r", 1000, 1000), general);
}

// Three floats per atom, the first atom's given, the others at the origin.
std::vector<float> frame(std::size_t atoms, float x, float y = 0, float z = 0)
{
    std::vector<float> xyz(atoms * 3, 0.0f);
    xyz[0] = x;
    xyz[1] = y;
    xyz[2] = z;
    return xyz;
}

TEST(XtcFits, RejectsWhatTheCompressionCannotHold)
{
    // 2^31 - 3 is the largest scaled magnitude; at precision 250 that is about 8.59e6.
    const struct {
        const char* name;
        std::vector<float> xyz;
        bool fits;
    } cases[] = {
        {"ordinary frame", frame(10, 30.0f, 12.5f, -4.0f), true},
        {"no atoms", {}, true},
        {"huge value in a frame of nine stays uncompressed", frame(9, 1e30f), true},
        {"huge value in a frame of ten", frame(10, 1e30f), false},
        {"huge negative z", frame(10, 0, 0, -1e12f), false},
        {"infinite value", frame(10, 0, HUGE_VALF), false},
        {"a value that is no number, first", frame(10, NAN), false},
        {"a value that is no number, later", [] {
             std::vector<float> xyz = frame(10, 1.0f);
             xyz[29] = NAN;
             return xyz;
         }(), false},
        {"largest and smallest of one axis both beyond the range", [] {
             std::vector<float> xyz = frame(10, 1.0e7f);
             xyz[27] = -1.0e7f;
             return xyz;
         }(), false},
        {"negative zero and tiny values", [] {
             std::vector<float> xyz = frame(10, -0.0f, 1e-30f, -1e-30f);
             return xyz;
         }(), true},
        {"just inside the range", frame(10, 4.0e6f), true},
        {"scaled beyond 2^31 - 3", frame(10, 8.6e6f), false},
        {"spread of one axis beyond the range", [] {
             std::vector<float> xyz = frame(10, 5.0e6f);
             xyz[3] = -5.0e6f;
             return xyz;
         }(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(XtcFile::fits(c.xyz, 250.0f), c.fits);
    }
}

} // namespace
