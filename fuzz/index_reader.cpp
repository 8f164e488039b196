// Any bytes as an index file, and any bytes as the answers typed on standard input. The input is
// split at its first NUL byte: the answers before it, the file after it (no NUL: all of it is the
// file and standard input is empty). The reader must end on every finite input, never crash, and
// keep its results consistent: no group chosen means no numbers, and a chosen group's name is one
// token of the file.

#include "Require.h"
#include "ScratchFile.h"
#include "StreamSwap.h"
#include "index/Indexfilereader.h"

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const ScratchFile index("index");
    const std::string answers = index.write_after_text(data, size);

    std::istringstream typed(answers);
    StreamSwap::Null nowhere;
    const StreamSwap input(std::cin, typed.rdbuf());
    const StreamSwap output(std::cout, &nowhere);
    const Indexfilereader reader(index.path());

    FUZZ_REQUIRE(reader.FileName == index.path());
    // A group's name is one token of the file.
    FUZZ_REQUIRE(reader.GroupName.find_first_of(" \t\n\v\f\r") == std::string::npos);
    FUZZ_REQUIRE(!reader.GroupName.empty() || reader.Index.empty());
    FUZZ_REQUIRE(reader.Index.size() <= size);
    return 0;
}
