// Any bytes as a structure file for beadcast-index. The reader must never crash; a file it takes
// puts every bead in exactly one group, in file order, and its index file names each group once;
// a file it refuses says why and leaves no group.

#include "Require.h"
#include "index/TypeGroups.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    beadcast::TypeGroups groups;
    if (!groups.read(text)) {
        FUZZ_REQUIRE(!groups.fault().empty());
        for (int type = 0; type < beadcast::type_count; ++type)
            FUZZ_REQUIRE(groups.positions(type).empty());
        return 0;
    }
    FUZZ_REQUIRE(groups.fault().empty());
    std::size_t beads = 0, present = 0;
    for (int type = 0; type < beadcast::type_count; ++type)
        beads += groups.positions(type).size();
    // Each bead once: every position from 1 to the bead count in exactly one group, ascending.
    std::vector<bool> seen(beads + 1, false);
    for (int type = 0; type < beadcast::type_count; ++type) {
        const std::vector<int>& group = groups.positions(type);
        present += !group.empty();
        for (std::size_t k = 0; k < group.size(); ++k) {
            FUZZ_REQUIRE(group[k] >= 1 && static_cast<std::size_t>(group[k]) <= beads && !seen[group[k]]);
            FUZZ_REQUIRE(k == 0 || group[k] > group[k - 1]);
            seen[group[k]] = true;
        }
    }
    const std::string index = groups.index_file();
    std::size_t headers = 0;
    for (std::size_t at = index.find("[ "); at != std::string::npos; at = index.find("[ ", at + 1))
        ++headers;
    FUZZ_REQUIRE(headers == present);
    FUZZ_REQUIRE(index.empty() || index.back() == '\n');
    return 0;
}
