// The cursor reads short decimals by a fast path of its own; every number it reads must be the
// double that std::from_chars gives for the same text, bit for bit, and it must stop where the
// number ends.

#include "scene/SceneCursor.h"

#include "ScannerAgreement.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using beadcast::SceneCursor;
using scanner_agreement::bits_of;

std::string digits(std::mt19937_64& random, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += static_cast<char>('0' + random() % 10);
    return text;
}

std::vector<std::string> numbers_to_check()
{
    std::vector<std::string> numbers = {
        "0", "-0", "+0", "0.", "-0.0", ".5", "5.", "-.5", "+.5", "00000.000001", "0.1", "0.2", "0.3",
        "999999999999999", "999999999999999.", "99999999.9999999", "0.999999999999999", "1234567890123456",
        "9007199254740993", "9007199254740992.5", ".000000000000001", ".0000000000000001", "123456.789012345",
        "0.1000000000000000055511151231257827", "2.2250738585072011e-308", "4.9e-324", "1e-400", "1.5e3",
        "1.5E-3", "7e0", "30.00000", "29.99995", "-12.34567", "0.35", "1e22", "8388607.999",
    };
    std::mt19937_64 random(20261222);
    for (int i = 0; i < 300000; ++i) {
        // Whole and fraction parts of 0 to 20 digits each, around the 15 digits of the fast path.
        const std::size_t whole = random() % 4 == 0 ? random() % 21 : random() % 4;
        const std::size_t places = random() % 4 == 0 ? random() % 21 : random() % 10;
        std::string text = random() % 5 == 0 ? (random() % 2 ? "-" : "+") : "";
        text += digits(random, whole);
        if (places || whole == 0 || random() % 8 == 0)
            text += "." + digits(random, places == 0 && whole == 0 ? 1 : places);
        if (random() % 16 == 0)
            text += (random() % 2 ? "e" : "E") + std::string(random() % 2 ? "-" : "") + std::to_string(random() % 30);
        numbers.push_back(text);
    }
    return numbers;
}

TEST(SceneCursor, NumbersAreTheDoublesFromCharsGivesAndEndWhereTheTextEnds)
{
    const char* const after[] = {",", ",x", "}", ">", "e", "E+", "e-x", "+", "-"};
    std::size_t row = 0;
    for (const std::string& number : numbers_to_check()) {
        const std::string rest = after[row++ % (sizeof after / sizeof *after)];
        const std::string text = " \t" + number + rest + " tail";
        const char* first = number.data() + (number[0] == '+' ? 1 : 0);
        double expected = 0;
        const auto parsed = std::from_chars(first, number.data() + number.size(), expected);
        if (parsed.ec != std::errc())
            continue; // beyond the range of a double: the reader's own rules, tested with the scene reader
        ASSERT_EQ(parsed.ptr, number.data() + number.size()) << number;

        SceneCursor cursor(text);
        double value = -1;
        ASSERT_TRUE(cursor.next_number(value)) << text;
        EXPECT_EQ(bits_of(value), bits_of(expected)) << text << ": " << value << " != " << expected;
        std::string_view word;
        ASSERT_TRUE(cursor.next_word(word)) << text;
        EXPECT_EQ(word, rest) << text;
    }
}

} // namespace
