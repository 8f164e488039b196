#include "Nfunction.h"

#include <cstdint>
#include <limits>
#include <locale>
#include <sstream>

std::string Nfunction::Int_to_String(double value)
{
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << value;
    return text.str();
}

int Nfunction::String_to_Int(std::string text)
{
    constexpr std::int64_t largest = std::numeric_limits<int>::max();
    constexpr std::int64_t smallest = std::numeric_limits<int>::min();

    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';

    // Accumulate the magnitude until it passes the larger bound; further digits cannot bring it back.
    std::int64_t magnitude = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        if (magnitude <= largest + 1)
            magnitude = magnitude * 10 + (text[at] - '0');

    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > largest)
        return static_cast<int>(largest);
    if (value < smallest)
        return static_cast<int>(smallest);
    return static_cast<int>(value);
}

int Nfunction::AFactor(int n)
{
    // From 34! on the low 32 bits are all zero (at least 32 factors of two).
    if (n >= 34)
        return 0;
    std::uint32_t product = 1;
    for (int factor = 2; factor <= n; ++factor)
        product *= static_cast<std::uint32_t>(factor);
    return static_cast<int>(product);
}
