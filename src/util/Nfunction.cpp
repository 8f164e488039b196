#include "util/Nfunction.h"

#include <cstdint>
#include <fstream>
#include <iostream>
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

bool Nfunction::FindKeyword(std::istream& file, const std::string& keyword)
{
    // A failed read leaves Word as it was, and a file that cannot be opened or read (a directory
    // opens but every read fails) fails on the first read, so it ends the scan like a missing keyword.
    Stop = 0;
    while (Stop == 0) {
        file >> Word;
        if (file.fail() || Word == keyword)
            Stop = 1;
    }
    // A keyword that ends the file without even a line end after it has set eof and so counts as
    // missing: there is nothing after it to read.
    return !file.fail() && !file.eof();
}

double Nfunction::Word_Searcher(std::string keyword, std::string fileName)
{
    std::ifstream file(fileName, std::ios::binary);
    file.imbue(std::locale::classic());
    if (!FindKeyword(file, keyword)) {
        std::cout << "There is no command" << keyword;
        return 0;
    }
    // The stream's own double extraction decides what counts as a number. When it fails it may
    // store 0 or the largest double (on overflow); either way nothing usable was read.
    file >> Number;
    if (file.fail())
        Number = 0;
    return Number;
}

std::string Nfunction::Word_Searcher_String(std::string keyword, std::string fileName)
{
    std::ifstream file(fileName, std::ios::binary);
    file.imbue(std::locale::classic());
    if (!FindKeyword(file, keyword)) {
        std::cout << "this command was not found " << keyword;
        return {};
    }
    std::string value;
    file >> value;
    return value;
}
