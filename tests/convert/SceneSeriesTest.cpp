#include "convert/SceneSeries.h"

#include "util/Nfunction.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using beadcast::SceneSeries;

// Whether frame x jump gives every number its name back: a number written in full exactly, a
// rounded one as the same "%g" text.
void expect_frames_give_the_numbers(const std::vector<std::int64_t>& exact, const std::vector<std::int64_t>& rounded,
                                    std::int64_t jump, const std::vector<std::int64_t>& frames)
{
    Nfunction convert;
    ASSERT_EQ(frames.size(), exact.size() + rounded.size());
    for (std::size_t i = 0; i < exact.size(); ++i)
        EXPECT_EQ(frames[i] * jump, exact[i]) << "exact number " << exact[i];
    for (std::size_t i = 0; i < rounded.size(); ++i)
        EXPECT_EQ(convert.Int_to_String(static_cast<double>(frames[exact.size() + i] * jump)),
                  convert.Int_to_String(static_cast<double>(rounded[i])))
            << "rounded number " << rounded[i];
}

TEST(SceneSeries, FindsTheLargestJumpThatGivesEveryName)
{
    const struct {
        const char* name;
        std::vector<std::int64_t> exact, rounded;
        std::int64_t jump;
    } cases[] = {
        {"a plain series", {1000, 2000, 3000, 4000}, {}, 1000},
        {"a gap keeps the jump", {1000, 2000, 4000}, {}, 1000},
        {"one scene is frame 1", {7000}, {}, 7000},
        {"the largest common divisor", {6000, 9000, 15000}, {}, 3000},
        {"negative frames", {-2000, -1000, 1000}, {}, 1000},
        {"frame 0 beside others", {0, 500, 1000}, {}, 500},
        {"every number 0", {0}, {}, 1},
        // Written in "%g" form: 1.05e+06 up to 1.05007e+06, the products of jump 7 with frames
        // 150000 to 150010. Every number shown is a multiple of 10, whose frames give each name once.
        {"rounded names alone", {}, {1050000, 1050010, 1050020, 1050030, 1050040, 1050050, 1050060, 1050070}, 10},
        // Jump 7 across one million: the numbers below it in full, the rounded ones above it only
        // hold a multiple of 7 nearby.
        {"jump 7 across one million", {999985, 999992, 999999}, {1000010, 1000020, 1000030, 1000040}, 7},
        {"jump 1000 across one million", {998000, 999000}, {1000000, 1001000, 1002000}, 1000},
        {"a number beyond 32 bits", {std::int64_t{1} << 40}, {}, std::int64_t{1} << 30},
        // A prime above 2^32: jump 1 would need a frame beyond 32 bits.
        {"out of reach", {4294967311}, {}, 0},
    };
    Nfunction convert;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int64_t> frames;
        const std::int64_t jump = SceneSeries::fitting_jump(c.exact, c.rounded, convert, frames);
        EXPECT_EQ(jump, c.jump);
        if (jump)
            expect_frames_give_the_numbers(c.exact, c.rounded, jump, frames);
        else
            EXPECT_TRUE(frames.empty());
    }
}

TEST(SceneSeries, ReadsTheNamesTheConverterReads)
{
    TempDir dir;
    const char* scenes[] = {
        "tarsel.42.con.1000000.pov", "tarsel.42.con.2000000.pov", "tarsel.42.con.1e+06000.pov",
        "tarsel.42.con.1.001e+06000.pov", "tarsel.7.con.5000000000.pov.gz", "tarsel.7.con.6000000000.pov.zst",
        "tarsel.a.con.b.con.3000.pov", "tarsel..con.-2000.pov",
        // Names that no frame of the converter gives: a leading zero, another "%g" text, no
        // number, another ending.
        "tarsel.9.con.01000.pov", "tarsel.9.con.1.0e+06000.pov", "tarsel.9.con.000.pov", "tarsel.9.con.1000.pov~",
        "tarsel.9.con.1000000.pov.bz2", "other.9.con.1000000.pov", "tarsel.9.1000000.pov"};
    for (const char* name : scenes)
        dir.write(name, "scene\n");
    // A folder under a scene's name is none; neither is a pipe under a compressed name.
    ::mkdir(dir.file("tarsel.8.con.1000000.pov").c_str(), 0755);
    ::mkfifo(dir.file("tarsel.8.con.2000000.pov.gz").c_str(), 0644);

    Nfunction convert;
    int error = -1;
    const std::vector<SceneSeries> found = SceneSeries::in_folder(dir.path().string(), convert, error);
    EXPECT_EQ(error, 0);
    ASSERT_EQ(found.size(), 4u);
    const struct {
        std::string run;
        std::size_t scenes;
        std::string first_name, last_name;
        std::int64_t first, last, jump;
    } expected[] = {
        {"7", 2, "tarsel.7.con.5000000000.pov.gz", "tarsel.7.con.6000000000.pov.zst", 5, 6, 1000000},
        {"42", 4, "tarsel.42.con.1000000.pov", "tarsel.42.con.1.001e+06000.pov", 1, 1001, 1000},
        {"", 1, "tarsel..con.-2000.pov", "tarsel..con.-2000.pov", -1, -1, 2},
        {"a.con.b", 1, "tarsel.a.con.b.con.3000.pov", "tarsel.a.con.b.con.3000.pov", 1, 1, 3},
    };
    for (std::size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(expected[i].run);
        EXPECT_EQ(found[i].run, expected[i].run);
        EXPECT_EQ(found[i].scenes, expected[i].scenes);
        EXPECT_EQ(found[i].first_name, expected[i].first_name);
        EXPECT_EQ(found[i].last_name, expected[i].last_name);
        EXPECT_TRUE(found[i].reachable);
        EXPECT_EQ(found[i].first, expected[i].first);
        EXPECT_EQ(found[i].last, expected[i].last);
        EXPECT_EQ(found[i].jump, expected[i].jump);
    }

    // A folder that cannot be listed says why.
    EXPECT_TRUE(SceneSeries::in_folder(dir.file("absent"), convert, error).empty());
    EXPECT_EQ(error, ENOENT);
}

} // namespace
