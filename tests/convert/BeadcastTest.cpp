/*
 * Checks the converter's static helpers one by one: bead names, the mean, the scene file's name,
 * and appending a frame to an xtc file. The name tests run inside a temporary folder because the
 * result depends on which files exist there. The frame test writes through the xdrfile library,
 * closes the file and reads it back with the same library.
 */
#include "convert/Beadcast.h"

#include "SceneText.h"
#include "TempDir.h"
#include "scene/ReadPovFile.h"
#include "util/Nfunction.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <climits>
#include <cstdio>

#include <xdrfile.h>
#include <xdrfile_xtc.h>

namespace {

TEST(Givename, NamesTheFirstSixTypesAndNaForEveryOther)
{
    const char* const expected[] = {"C", "O", "N", "C1", "C2", "P", "Na", "Na"};
    for (int type = 0; type < 8; ++type)
        EXPECT_STREQ(Beadcast::Givename(type), expected[type]) << type;
    // Indices past the table and below zero must get the fallback name rather than be looked up.
    EXPECT_STREQ(Beadcast::Givename(12), "Na");
    EXPECT_STREQ(Beadcast::Givename(-1), "Na");
    EXPECT_STREQ(Beadcast::Givename(INT_MIN), "Na");
}

TEST(Vectorcm, IsTheMeanAndZeroForNoValues)
{
    // Without values there is nothing to divide by; the result is 0, not the NaN of 0/0.
    EXPECT_EQ(Beadcast::vectorcm({}), 0.0);
    EXPECT_DOUBLE_EQ(Beadcast::vectorcm({1.0, 2.0, 6.0}), 3.0);
    // Each value is divided before it is added, so values near the largest double do not overflow.
    EXPECT_DOUBLE_EQ(Beadcast::vectorcm({DBL_MAX, DBL_MAX}), DBL_MAX);
}

TEST(SceneName, BuildsTheNameFromRunFrameAndJump)
{
    // The name holds frame times jump in "%g" style, followed by "000": 1 * 1000 gives "1000" and
    // so "1000000", while 1000 * 1000 gives "1e+06" and so "1e+06000". The INT_MAX row needs a
    // 64-bit product, about 4.6e18.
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
    // Creates an empty file; only its existence matters here, not its content.
    const auto write = [](const std::string& name) { std::fclose(std::fopen(name.c_str(), "w")); };

    // Neither exists: the name as designed, so that its "does not exist" line names it.
    EXPECT_EQ(Beadcast::SceneName(convert, "r", 1000, 1000), general);
    write(digits);
    EXPECT_EQ(Beadcast::SceneName(convert, "r", 1000, 1000), digits);
    // With both files present, the "%g" name wins over the plain digits.
    write(general);
    EXPECT_EQ(Beadcast::SceneName(convert, "r", 1000, 1000), general);
}

// The design's way of appending a frame: columns by value, the library's handle and the frame's
// values by reference. It says whether the frame went in.
TEST(WritePlotFrame, AppendsAFrameThatReadsBackAndRefusesOneTooLarge)
{
    TempDir dir;
    std::string path = dir.file("frames.xtc");
    XDRFILE* xd = xdrfile_open(path.c_str(), "w");
    ASSERT_NE(xd, nullptr);
    std::vector<double> x, y, z;
    // Twelve beads, because xdrfile stores nine or fewer as plain floats, without the scaling to
    // integers that the second call has to overflow.
    for (int bead = 0; bead < 12; ++bead) {
        x.push_back(0.5 * bead);
        y.push_back(-1.25 + bead);
        z.push_back(40.0 - 3 * bead);
    }
    int step = 3;
    float time = 7.0f;
    matrix box = {{30, 0, 0}, {0, 30, 0}, {0, 0, 50}};
    float precision = 250.0f;
    EXPECT_EQ(Beadcast::write_a_plot_frame(x, y, z, xd, step, time, box, precision), Beadcast::FrameResult::Written);
    std::vector<double> far = x;
    far[11] = 1e7; // beyond 2^31 once scaled by 250
    EXPECT_EQ(Beadcast::write_a_plot_frame(far, y, z, xd, step, time, box, precision),
              Beadcast::FrameResult::TooLarge);
    // Closing flushes the frame to disk before the file is opened again by name.
    ASSERT_EQ(xdrfile_close(xd), exdrOK);

    int natoms = 0;
    ASSERT_EQ(read_xtc_natoms(path.data(), &natoms), exdrOK);
    // Must stop the test on a mismatch: `read` below has room for just 12 atoms.
    ASSERT_EQ(natoms, 12);
    xd = xdrfile_open(path.c_str(), "r");
    int read_step = 0;
    float read_time = 0, read_precision = 0;
    matrix read_box;
    rvec read[12];
    ASSERT_EQ(read_xtc(xd, natoms, &read_step, &read_time, read_box, read, &read_precision), exdrOK);
    EXPECT_EQ(read_step, 3);
    EXPECT_EQ(read_time, 7.0f);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(read_box[row][column], box[row][column]);
    for (int bead = 0; bead < 12; ++bead) {
        // Coordinates are stored as whole steps of 1/250 = 0.004, so rounding moves one by up to
        // 0.002: -1.25 * 250 = -312.5 becomes -313, read back as -1.252. The box is stored as
        // floats and compares exactly.
        EXPECT_NEAR(read[bead][0], x[bead], 1.0 / 250);
        EXPECT_NEAR(read[bead][1], y[bead], 1.0 / 250);
        EXPECT_NEAR(read[bead][2], z[bead], 1.0 / 250);
    }
    // The frame too large left nothing behind.
    EXPECT_NE(read_xtc(xd, natoms, &read_step, &read_time, read_box, read, &read_precision), exdrOK);
    xdrfile_close(xd);
}

} // namespace
