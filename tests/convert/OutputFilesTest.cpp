#include "convert/OutputFiles.h"

#include <gtest/gtest.h>

#include "AddressSpace.h"
#include "TempDir.h"
#include "frame/Frame.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using beadcast::Frame;
using beadcast::OutputFiles;
using beadcast::XtcFile;

Frame frame_of(std::size_t beads)
{
    Frame frame;
    frame.box = {30, 30, 50};
    for (std::size_t bead = 0; bead < beads; ++bead) {
        frame.x.push_back(static_cast<double>(bead % 30));
        frame.y.push_back(static_cast<double>(bead / 30 % 30));
        frame.z.push_back(static_cast<double>(bead / 900 % 50));
        frame.type.push_back(0);
    }
    frame.count[0] = beads;
    return frame;
}

std::size_t entries(const std::filesystem::path& folder)
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

// In a child of the test: the first frame, of two million beads, with 40 MiB more address space
// than the process maps once it is made, which holds its floats but not what its compression takes;
// then a frame of a hundred beads. Exits with 0 when the first threw with no file made, and the
// second was written whole.
[[noreturn]] void write_under_a_limit(const std::string& folder)
{
    const Frame large = frame_of(2000 * 1000);
    const Frame small = frame_of(100);
    if (!beadcast::test::limit_address_space(std::size_t{40} << 20))
        std::_Exit(3);
    OutputFiles outputs(folder + "/out");
    bool threw = false;
    try {
        outputs.append(large, 0, 1.0f);
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    const bool nothing_made = entries(folder) == 0;
    const bool next = outputs.append(small, 0, 2.0f) == XtcFile::Outcome::Written && outputs.close() &&
                      std::filesystem::file_size(folder + "/out.xtc") > 0 &&
                      std::filesystem::file_size(folder + "/out.gro") > 0 && entries(folder) == 2;
    std::_Exit(!threw ? 4 : !nothing_made ? 5 : !next ? 6 : 0);
}

// A first frame whose writing cannot have its memory changes nothing, and the run can go on.
TEST(OutputFiles, AFrameWithoutMemoryMakesNoFile)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a memory limit under the sanitizers' runtime";
#endif
    TempDir dir;
    EXPECT_EXIT(write_under_a_limit(dir.path().string()), testing::ExitedWithCode(0), "");
}

} // namespace
