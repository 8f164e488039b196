// Any list of words as the command line, split at NUL bytes, the first word being the program's
// name. Parsing must never crash; the record must be one the converter can run with: a status of
// 0 or 1, every value one of the words typed or its default, and the numbers the converter reads
// from the values converted by atoi's rules and clamped to the int range.

#include "Require.h"
#include "StreamSwap.h"
#include "app/Argument.h"
#include "convert/Beadcast.h"
#include "util/Nfunction.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

bool typed_or(const std::vector<std::string>& words, const std::string& value, const char* fallback)
{
    return value == fallback || std::find(words.begin(), words.end(), value) != words.end();
}

// atoi's reading of a number, by the C library, with the result clamped to the int range.
int clamped_atoi(const std::string& text)
{
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

bool ends_with(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> words;
    const char* text = reinterpret_cast<const char*>(data);
    for (std::size_t start = 0, at = 0; at <= size; ++at) {
        if (at == size || text[at] == '\0') {
            if (at < size || start < size || !words.empty())
                words.emplace_back(text + start, at - start);
            start = at + 1;
        }
    }

    StreamSwap::Null nowhere;
    const StreamSwap output(std::cout, &nowhere);
    const Argument options(words);

    FUZZ_REQUIRE(options.Arguments == words);
    FUZZ_REQUIRE(options.Status == 0 || options.Status == 1);
    FUZZ_REQUIRE(words.size() < 31 || options.Status == 0);
    FUZZ_REQUIRE(!options.HelpShown ||
                 (words.size() == 2 && (words[1] == "-h" || words[1] == "--help") && options.Status == 0));
    FUZZ_REQUIRE(typed_or(words, options.OutputName, "output") && typed_or(words, options.RunID, ""));
    FUZZ_REQUIRE(typed_or(words, options.FirstFrame, "1000") && typed_or(words, options.LastFrame, "10000"));
    FUZZ_REQUIRE(typed_or(words, options.Jump, "1000"));
    if (options.Status != 1)
        return 0;

    // What the converter does with the values before it reads the first scene.
    Nfunction convert;
    const int first = convert.String_to_Int(options.FirstFrame);
    FUZZ_REQUIRE(first == clamped_atoi(options.FirstFrame));
    FUZZ_REQUIRE(convert.String_to_Int(options.LastFrame) == clamped_atoi(options.LastFrame));
    const int jump = convert.String_to_Int(options.Jump);
    FUZZ_REQUIRE(jump == clamped_atoi(options.Jump));
    const std::string name = Beadcast::SceneName(convert, options.RunID, first, jump);
    FUZZ_REQUIRE(name.compare(0, 7 + options.RunID.size() + 5, "tarsel." + options.RunID + ".con.") == 0);
    FUZZ_REQUIRE(ends_with(name, "000.pov"));
    return 0;
}
