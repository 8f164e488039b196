// A reader and a frame kept for a whole series, as a run keeps them: every read says what happened
// as its value, and every scene gives the frame that a fresh reading of it gives, whatever the
// sizes of the scenes before it.

#include "scene/ReadPovFile.h"
#include "scene/SceneReader.h"

#include "AddressSpace.h"
#include "CoutCapture.h"
#include "SceneText.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zstd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The text as the gzip and zstd programs write it.
std::string gzip(const std::string& text)
{
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
    std::string out(libdeflate_gzip_compress_bound(compressor, text.size()), '\0');
    out.resize(libdeflate_gzip_compress(compressor, text.data(), text.size(), out.data(), out.size()));
    libdeflate_free_compressor(compressor);
    return out;
}

std::string zstd(const std::string& text)
{
    std::string out(ZSTD_compressBound(text.size()), '\0');
    out.resize(ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 3));
    return out;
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
    ASSERT_EQ(::mkdir(dir.file("folder.pov.gz").c_str(), 0755), 0);
    // Read as a pipe, it would wait for a writer for ever.
    ASSERT_EQ(::mkfifo(dir.file("pipe.pov.zst").c_str(), 0644), 0);
    std::string damaged = gzip(grouped);
    damaged[damaged.size() / 2] ^= 0x55;
    const struct {
        const char* label;
        std::string path;
        ReadOutcome outcome;
        std::array<double, 3> box;
        std::vector<int> type;
        std::array<std::size_t, beadcast::type_count> count;
        const char* message;
        const char* damage = ""; // what follows the path in damage()
    } cases[] = {
        {"no file", dir.file("missing.pov"), ReadOutcome::NoScene, {0, 0, 0}, {}, {}, " does not exist \n"},
        {"a folder", dir.file("folder.pov"), ReadOutcome::NoScene, {0, 0, 0}, {}, {}, " does not exist \n"},
        {"no records", dir.write("empty.pov", SceneText().str()), ReadOutcome::NoBead, {30, 30, 50}, {}, {}, ""},
        {"four beads", dir.write("four.pov", grouped), ReadOutcome::Read, {1, 2, 3}, {0, 4, 4, 12},
         {1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1}, ""},
        {"four beads, gzip", dir.write("four.pov.gz", gzip(grouped)), ReadOutcome::Read, {1, 2, 3}, {0, 4, 4, 12},
         {1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1}, ""},
        {"four beads, zstd", dir.write("four.pov.zst", zstd(grouped)), ReadOutcome::Read, {1, 2, 3}, {0, 4, 4, 12},
         {1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1}, ""},
        {"no records, gzip", dir.write("empty.pov.gz", gzip(SceneText().str())), ReadOutcome::NoBead, {30, 30, 50},
         {}, {}, ""},
        {"a damaged gzip file", dir.write("damaged.pov.gz", damaged), ReadOutcome::Damaged, {0, 0, 0}, {}, {}, "",
         " is not a whole gzip stream"},
        {"plain text named .zst", dir.write("plain.pov.zst", grouped), ReadOutcome::Damaged, {0, 0, 0}, {}, {}, "",
         " is no zstd stream"},
        {"no file named .gz", dir.file("missing.pov.gz"), ReadOutcome::NoScene, {0, 0, 0}, {}, {}, " does not exist \n"},
        {"a folder named .gz", dir.file("folder.pov.gz"), ReadOutcome::NoScene, {0, 0, 0}, {}, {}, " does not exist \n"},
        {"a pipe named .zst", dir.file("pipe.pov.zst"), ReadOutcome::NoScene, {0, 0, 0}, {}, {}, " does not exist \n"},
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
        if (c.outcome == ReadOutcome::Damaged) {
            EXPECT_EQ(reader.damage(), c.path + c.damage);
        }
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
    // Plain, gzip and zstd in turn: a kept reader walks a file in pieces and an inflated text in
    // place, and neither may leave anything to the other.
    const char* const kept_as[] = {"", ".gz", ".zst"};
    int turn = 0;
    for (const auto [beads, shift] : scenes) {
        const std::string suffix = kept_as[turn++ % 3];
        SCOPED_TRACE("scene of " + std::to_string(beads) + " beads, shifted by " + std::to_string(shift) + ", as " +
                     (suffix.empty() ? "plain" : suffix));
        const std::string text = beads < 0 ? "" : scene_of(beads, shift);
        const std::string path = beads < 0 ? dir.file("missing.pov") : dir.write("scene.pov", text);
        const std::string kept = beads < 0 || suffix.empty() ? path
                                 : dir.write("scene.pov" + suffix, suffix == ".gz" ? gzip(text) : zstd(text));
        CoutCapture out; // the missing scene's message
        const ReadPovFile fresh(path);
        const ReadOutcome outcome = reader.read(kept, frame);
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

// Room for the records is taken from the length of the first lines of records: scenes whose later
// records are far shorter or far longer than their first give what a fresh reading gives, as the
// first scene of a reader and as a later one.
TEST(SceneReader, RecordsOfOtherLengthsThanTheFirstAreAllRead)
{
    TempDir dir;
    const std::string spaces(300, ' ');
    const auto scene = [&](int first, bool first_long, int rest) {
        SceneText text;
        for (int bead = 0; bead < first + rest; ++bead) {
            const bool long_one = (bead < first) == first_long;
            text.bead(std::to_string(bead % 29) + ".12345", "-1.5", "2", bead % 3 ? "Red" : "Cyan",
                      long_one ? spaces + "\n" : "\n");
        }
        return text.str();
    };
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"long records first, then many short ones", scene(20, true, 30000)},
        {"short records first, then many long ones", scene(100, false, 3000)},
        {"one long record, then short ones", scene(1, true, 5000)},
    };
    for (const bool kept : {false, true}) {
        SceneReader kept_reader;
        Frame kept_frame;
        for (const auto& scene_case : cases) {
            SCOPED_TRACE(std::string(scene_case.name) + (kept ? ", a kept reader" : ", a fresh reader"));
            SceneReader fresh_reader;
            Frame fresh_frame;
            SceneReader& reader = kept ? kept_reader : fresh_reader;
            Frame& frame = kept ? kept_frame : fresh_frame;
            const std::string path = dir.write("scene.pov", scene_case.text);
            const ReadPovFile fresh(path);
            ASSERT_EQ(reader.read(path, frame), ReadOutcome::Read);
            EXPECT_EQ(frame.x, fresh.X);
            EXPECT_EQ(frame.y, fresh.Y);
            EXPECT_EQ(frame.z, fresh.Z);
            EXPECT_EQ(frame.type, fresh.ID);
        }
    }
}

// In a child of the test: reads the large scene, gives the frame's memory away, then, with 16 MiB
// more address space than the process maps, the small one twice: its first read takes room for as
// many beads as the large one had, which is not there. Exits with 0 when both gave the small scene.
[[noreturn]] void read_under_a_limit(const std::string& large, const std::string& small)
{
    SceneReader reader;
    Frame frame;
    if (reader.read(large, frame) != ReadOutcome::Read)
        std::_Exit(2);
    frame = Frame();
    if (!beadcast::test::limit_address_space(std::size_t{16} << 20))
        std::_Exit(4);
    for (int time = 0; time < 2; ++time)
        if (reader.read(small, frame) != ReadOutcome::Read || frame.beads() != 300)
            std::_Exit(5 + time);
    std::_Exit(0);
}

// A read that cannot have the room it took after the scene before gives that room back and reads
// again: a scene that memory holds is read whatever came before it.
TEST(SceneReader, AReadWithoutMemoryForTheSceneBeforeReadsAgain)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a memory limit under the sanitizers' runtime";
#endif
    TempDir dir;
    // Written a thousand beads at a time, so that the child finds no free memory left behind by
    // the text, which its limit could not see.
    const std::string large = dir.file("large.pov");
    {
        std::ofstream out(large, std::ios::binary);
        out << SceneText().str();
        for (int block = 0; block < 1000; ++block)
            out << scene_of(1000, block).substr(SceneText().str().size());
    }
    const std::string small = dir.write("small.pov", scene_of(300, 1));
    EXPECT_EXIT(read_under_a_limit(large, small), testing::ExitedWithCode(0), "");
}

} // namespace
