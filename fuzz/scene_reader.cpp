// Any bytes as a scene file. The reader must never crash, hang or read out of bounds, and what it
// returns must keep its promises: three box values, four lists of one length, type indices from 0
// to 12 in ascending order, finite numbers only. A workspace kept from input to input, as the
// converter keeps one from frame to frame, must give the same lists as a fresh one.

#include "ReadPovFile.h"
#include "Require.h"
#include "ScratchFile.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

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
    scene.write(data, size);

    const ReadPovFile fresh(scene.path());
    const ReadPovFile reused(scene.path(), kept);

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
    return 0;
}
