// Any text where a bead's x coordinate stands, checked against an independent reading: the
// longest prefix that forms a decimal number (optional sign, digits with an optional fraction,
// optional exponent) converted by the C library's strtod. The reader must give exactly that
// double, the sign of a zero included (it shows in the structure file), or drop the record when
// there is no such prefix or the value is beyond the range of a double. The rest of the text
// becomes the next word of the record, which shifts the record's layout and so drops it too.

#include "Require.h"
#include "ScratchFile.h"
#include "scene/ReadPovFile.h"

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Length of the longest prefix of `text` in the scene's number form; 0 when there is none.
std::size_t number_prefix(const std::string& text)
{
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    const std::size_t digits = at;
    while (at < text.size() && is_digit(text[at]))
        ++at;
    bool any = at != digits;
    if (at < text.size() && text[at] == '.') {
        const std::size_t fraction = ++at;
        while (at < text.size() && is_digit(text[at]))
            ++at;
        any = any || at != fraction;
    }
    if (!any)
        return 0;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        std::size_t e = at + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-'))
            ++e;
        const std::size_t exponent = e;
        while (e < text.size() && is_digit(text[e]))
            ++e;
        if (e != exponent)
            at = e;
    }
    return at;
}

bool is_space(char c)
{
    return std::strchr(" \t\n\v\f\r", c) != nullptr && c != '\0';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const ScratchFile scene("number");
    std::string word(reinterpret_cast<const char*>(data), size);
    std::size_t end = 0;
    while (end < word.size() && !is_space(word[end]))
        ++end;
    word.resize(end);
    if (word.empty())
        return 0;

    const std::string text = std::string(18, '\n') + "box { <0,0,0> , < 1, 2, 3 > }\n\n\n\n" + "sphere { < " + word +
                             " , 2.5 , -3.5 > 0.35 texture { pigment {color Red} } }\n";
    scene.write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    const ReadPovFile read(scene.path());
    FUZZ_REQUIRE(read.Box == (std::vector<double>{1, 2, 3}));

    const std::size_t length = number_prefix(word);
    bool kept = length == word.size();
    double want = 0;
    if (kept) {
        errno = 0;
        want = std::strtod(word.c_str(), nullptr);
        kept = !std::isinf(want);
    }
    FUZZ_REQUIRE(read.X.size() == (kept ? 1u : 0u));
    if (kept) {
        FUZZ_REQUIRE(read.X[0] == want && std::signbit(read.X[0]) == std::signbit(want));
        FUZZ_REQUIRE(read.Y[0] == 2.5 && read.Z[0] == -3.5 && read.ID[0] == 0);
    }
    return 0;
}
