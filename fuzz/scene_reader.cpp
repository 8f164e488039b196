// Any bytes as a scene file. The reader must never crash, hang or read out of bounds, and what it
// returns must keep its promises: three box values, four lists of one length, type indices from 0
// to 12 in ascending order, finite numbers only. A workspace kept from input to input, as the
// converter keeps one from frame to frame and hands it each scene's lists back, must give the same
// lists as a fresh one, and its frame the count of each type that its type list holds. And since
// the reader takes a file in pieces of 64 KiB, the same scene with its first line (which is
// skipped) made longer, so that the first piece ends at a point of the input chosen by the input's
// first byte, must read the same again.

#include "Require.h"
#include "ScratchFile.h"
#include "scene/ReadPovFile.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

bool all_finite(const std::vector<double>& values)
{
    for (const double value : values)
        if (!std::isfinite(value))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const ScratchFile scene("scene");
    static ReadPovFile::Workspace kept;
    static std::vector<std::uint8_t> padded;
    scene.write(data, size);

    const ReadPovFile fresh(scene.path());
    const ReadPovFile reused(scene.path(), kept);

    constexpr std::size_t piece = std::size_t{1} << 16;
    const std::size_t cut = size ? data[0] * size / 256 : 0;
    padded.assign(piece - cut, '/');
    padded.insert(padded.end(), data, data + size);
    scene.write(padded.data(), padded.size());
    ReadPovFile longer(scene.path(), kept);

    FUZZ_REQUIRE(fresh.Box.size() == 3);
    const std::size_t beads = fresh.X.size();
    FUZZ_REQUIRE(fresh.Y.size() == beads && fresh.Z.size() == beads && fresh.ID.size() == beads);
    for (std::size_t bead = 0; bead < beads; ++bead) {
        FUZZ_REQUIRE(fresh.ID[bead] >= 0 && fresh.ID[bead] < ReadPovFile::TypeCount);
        FUZZ_REQUIRE(bead == 0 || fresh.ID[bead - 1] <= fresh.ID[bead]);
    }
    FUZZ_REQUIRE(all_finite(fresh.Box) && all_finite(fresh.X) && all_finite(fresh.Y) && all_finite(fresh.Z));

    FUZZ_REQUIRE(reused.Box == fresh.Box);
    FUZZ_REQUIRE(reused.X == fresh.X && reused.Y == fresh.Y && reused.Z == fresh.Z && reused.ID == fresh.ID);
    FUZZ_REQUIRE(longer.Box == fresh.Box);
    FUZZ_REQUIRE(longer.X == fresh.X && longer.Y == fresh.Y && longer.Z == fresh.Z && longer.ID == fresh.ID);
    // As the converter does: the lists go back to the workspace, for the next input to fill.
    beadcast::Frame frame = longer.TakeFrame();
    FUZZ_REQUIRE(frame.read && frame.x == fresh.X && frame.type == fresh.ID);
    std::array<std::size_t, ReadPovFile::TypeCount> count{};
    for (const int type : frame.type)
        ++count[static_cast<std::size_t>(type)];
    FUZZ_REQUIRE(frame.count == count);
    kept.Recycle(frame);
    return 0;
}
