/*
 * Holds three conversions of one helper class to exact results at their edges: a double to text,
 * text to an int, and a factorial kept in 32 bits. The first two tests run a table of cases
 * through a single converter object, with each row's text as the trace so that a failing row names
 * itself. The third checks its values directly, and no test depends on another.
 */
#include "util/Nfunction.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

struct TextCase {
    double value;
    const char* text;
};

TEST(IntToString, WritesSixSignificantDigitsInGeneralForm)
{
    // Six digits turn to exponent form once the rounded value reaches 10^6 or lies below 10^-4:
    // 999999.5 rounds to 1000000 and so gives 1e+06, while 999999 stays plain.
    const TextCase cases[] = {
        {0.0, "0"},          {-0.0, "-0"},         {7.0, "7"},           {-3.0, "-3"},
        {2.5, "2.5"},        {2.0 / 3.0, "0.666667"}, {3.14159265, "3.14159"}, {1000.0, "1000"},
        {999999.0, "999999"}, {999999.5, "1e+06"}, {1000000.0, "1e+06"}, {-1000000.0, "-1e+06"},
        {1500000.0, "1.5e+06"}, {1001000.0, "1.001e+06"}, {0.0001, "0.0001"}, {0.00001, "1e-05"},
        {-2.0, "-2"},
    };
    Nfunction convert;
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(convert.Int_to_String(c.value), c.text);
    }
}

struct IntCase {
    const char* text;
    int value;
};

TEST(StringToInt, FollowsAtoiAndClampsOutOfRange)
{
    // A sign counts only with a digit right behind it, so "- 5" gives 0.
    const IntCase cases[] = {
        {"1000", 1000},
        {"  \t\n\v\f\r42", 42},
        {"-7", -7},
        {"+5", 5},
        {"12abc", 12},
        {"3.9", 3},
        {"1e3", 1},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"+", 0},
        {"- 5", 0},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483648", INT_MAX},
        {"-2147483649", INT_MIN},
        {"99999999999999999999999999", INT_MAX},
        {"-99999999999999999999999999", INT_MIN},
        {"0000000000000000000000000000012", 12},
    };
    Nfunction convert;
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(convert.String_to_Int(c.text), c.value);
    }
}

TEST(AFactor, IsExactUpToTwelveThenWrapsToLow32Bits)
{
    Nfunction convert;
    EXPECT_EQ(convert.AFactor(-5), 1);
    EXPECT_EQ(convert.AFactor(0), 1);
    EXPECT_EQ(convert.AFactor(1), 1);
    EXPECT_EQ(convert.AFactor(5), 120);
    EXPECT_EQ(convert.AFactor(12), 479001600);
    EXPECT_EQ(convert.AFactor(13), 1932053504); // 6227020800 mod 2^32
    EXPECT_EQ(convert.AFactor(17), -288522240);
    // 32! holds the factor 2 exactly 16+8+4+2+1 = 31 times, which leaves only the top bit of the
    // low 32 set; 33 is odd and changes nothing, and 34 brings the 32nd factor, hence 0 from there
    // on.
    EXPECT_EQ(convert.AFactor(32), INT_MIN);
    EXPECT_EQ(convert.AFactor(33), INT_MIN);
    EXPECT_EQ(convert.AFactor(34), 0);
    EXPECT_EQ(convert.AFactor(INT_MAX), 0);
}

} // namespace
