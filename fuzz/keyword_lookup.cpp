// A keyword and any bytes as the file it is looked up in. The input is split at its first NUL byte:
// the keyword before it, the file after it (no NUL: an empty keyword and all of it as the file).
// Both lookups must end without crashing; the number is finite, the word has no white space, and
// a found keyword is what the scan read last.

#include "Require.h"
#include "ScratchFile.h"
#include "StreamSwap.h"
#include "util/Nfunction.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <string>

namespace {

bool has_space(const std::string& word)
{
    return word.find_first_of(" \t\n\v\f\r") != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const ScratchFile settings("keyword");
    const std::string keyword = settings.write_after_text(data, size);

    StreamSwap::Null nowhere;
    const StreamSwap output(std::cout, &nowhere);

    Nfunction number;
    const double value = number.Word_Searcher(keyword, settings.path());
    FUZZ_REQUIRE(std::isfinite(value));

    Nfunction text;
    const std::string word = text.Word_Searcher_String(keyword, settings.path());
    FUZZ_REQUIRE(!has_space(word));
    FUZZ_REQUIRE(!has_space(text.Word));
    // A value was found only after the keyword itself.
    FUZZ_REQUIRE(word.empty() || text.Word == keyword);
    FUZZ_REQUIRE(value == 0 || number.Word == keyword);
    return 0;
}
