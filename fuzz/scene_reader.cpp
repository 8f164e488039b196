// Any bytes as a scene file. The reader must never crash, hang or read out of bounds, and what it
// returns must keep its promises: three box values, four lists of one length, type indices from 0
// to 12 in ascending order, finite numbers only. A reader and a frame kept from input to input, as
// the converter keeps them from frame to frame, must give the same lists as a fresh reading, the
// count of each type that its type list holds, and an outcome that says so. And since
// the reader takes a file in pieces of 64 KiB, the same scene with its first line (which is
// skipped) made longer, so that the first piece ends at a point of the input chosen by the input's
// first byte, must read the same again.

#include "Require.h"
#include "ScratchFile.h"
#include "scene/ReadPovFile.h"
#include "scene/SceneReader.h"

#include <algorithm>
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

// The frame that a reader kept from input to input gives, as a run keeps it, against a fresh
// reading of the same file.
bool same_as_fresh(const ReadPovFile& fresh, beadcast::ReadOutcome outcome, const beadcast::Frame& frame)
{
    const bool read = outcome == beadcast::ReadOutcome::Read || outcome == beadcast::ReadOutcome::NoBead;
    if (read != !fresh.Box.empty() || (read && !std::equal(frame.box.begin(), frame.box.end(), fresh.Box.begin())))
        return false;
    std::array<std::size_t, beadcast::type_count> count{};
    for (const int type : frame.type)
        ++count[static_cast<std::size_t>(type)];
    return frame.x == fresh.X && frame.y == fresh.Y && frame.z == fresh.Z && frame.type == fresh.ID &&
           frame.count == count && (outcome == beadcast::ReadOutcome::Read) == (frame.beads() > 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const ScratchFile scene("scene");
    static beadcast::SceneReader kept;
    static beadcast::Frame frame;
    static std::vector<std::uint8_t> padded;
    scene.write(data, size);

    const ReadPovFile fresh(scene.path());
    FUZZ_REQUIRE(fresh.Box.size() == 3);
    const std::size_t beads = fresh.X.size();
    FUZZ_REQUIRE(fresh.Y.size() == beads && fresh.Z.size() == beads && fresh.ID.size() == beads);
    for (std::size_t bead = 0; bead < beads; ++bead) {
        FUZZ_REQUIRE(fresh.ID[bead] >= 0 && fresh.ID[bead] < beadcast::type_count);
        FUZZ_REQUIRE(bead == 0 || fresh.ID[bead - 1] <= fresh.ID[bead]);
    }
    FUZZ_REQUIRE(all_finite(fresh.Box) && all_finite(fresh.X) && all_finite(fresh.Y) && all_finite(fresh.Z));

    FUZZ_REQUIRE(same_as_fresh(fresh, kept.read(scene.path(), frame), frame));

    constexpr std::size_t piece = std::size_t{1} << 16;
    const std::size_t cut = size ? data[0] * size / 256 : 0;
    padded.assign(piece - cut, '/');
    padded.insert(padded.end(), data, data + size);
    scene.write(padded.data(), padded.size());
    FUZZ_REQUIRE(same_as_fresh(fresh, kept.read(scene.path(), frame), frame));
    return 0;
}
