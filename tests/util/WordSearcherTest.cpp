/*
 * Checks two lookups that scan a file for a keyword and give the token after it, one as a number
 * and one as text. Each table row is written to a file of its own and put through both lookups,
 * comparing the result, the text sent to std::cout and the token left in the object's Word. Two
 * further tests cover a folder given as the file and the messages of several failures in a row.
 */
#include "util/Nfunction.h"

#include "CoutCapture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {



// Put into Word before each lookup; finding it there afterwards shows that the scan read no token.
constexpr const char* kUnchanged = "(before)";
// The keyword follows the message with no space or line end, so this text fits only rows that look
// for Box; the row with the empty keyword spells out its own.
constexpr const char* kNoNumber = "There is no commandBox";
constexpr const char* kNoWord = "this command was not found Box";

struct LookupCase {
    const char* name;
    const char* content; // nullptr: no such file
    const char* keyword;
    // 0 is expected both for a missing keyword and for a value that is no number; only the message
    // tells them apart, as "Box ten" prints nothing.
    double number;
    const char* word;
    const char* numberMessage;
    const char* wordMessage;
    // The keyword itself when the scan stops there, otherwise the last token of the file: "4" for
    // "Box=10 Boxes 3 xBox 4".
    const char* lastToken; // Word after the scan
};

const LookupCase kLookups[] = {
    {"first occurrence wins", "Box 10\nBox 20\n", "Box", 10, "10", "", "", "Box"},
    {"tokens containing the keyword do not match", "Box=10 Boxes 3 xBox 4\n", "Box", 0, "", kNoNumber,
     kNoWord, "4"},
    {"whole token after one containing it", "Box=10 Box 3\n", "Box", 3, "3", "", "", "Box"},
    {"case matters", "box 1\n", "Box", 0, "", kNoNumber, kNoWord, "1"},
    {"value on the next line", "Box\n\n  \t12.5\nnext 1\n", "Box", 12.5, "12.5", "", "", "Box"},
    {"CR LF line ends", "a 1\r\nBox\r\n7\r\n", "Box", 7, "7", "", "", "Box"},
    {"keyword last with a line end", "a 1\nBox\n", "Box", 0, "", "", "", "Box"},
    {"keyword last without a line end", "a 1\nBox", "Box", 0, "", kNoNumber, kNoWord, "Box"},
    {"non-numeric value", "Box ten\n", "Box", 0, "ten", "", "", "Box"},
    {"number run into letters", "Box 12abc\n", "Box", 12, "12abc", "", "", "Box"},
    {"signed exponent form", "Box -1.5e3\n", "Box", -1500, "-1.5e3", "", "", "Box"},
    {"infinity is not a number", "Box inf\n", "Box", 0, "inf", "", "", "Box"},
    {"nan is not a number", "Box nan\n", "Box", 0, "nan", "", "", "Box"},
    {"hexadecimal reads only its leading zero", "Box 0x10\n", "Box", 0, "0x10", "", "", "Box"},
    {"overflowing exponent", "Box 1e999\n", "Box", 0, "1e999", "", "", "Box"},
    {"empty keyword", "a b\n", "", 0, "", "There is no command", "this command was not found ", "b"},
    {"empty file", "", "Box", 0, "", kNoNumber, kNoWord, kUnchanged},
    {"missing file", nullptr, "Box", 0, "", kNoNumber, kNoWord, kUnchanged},
};

TEST(WordSearcher, FindsTheValueAfterTheFirstWholeTokenKeyword)
{
    TempDir dir;
    int row = 0;
    for (const LookupCase& c : kLookups) {
        SCOPED_TRACE(c.name);
        const std::string name = "row" + std::to_string(row++) + ".txt";
        // The missing-file row gets a path that is never written; numbering by row keeps an
        // earlier row's file from answering for it.
        const std::string file = c.content ? dir.write(name, c.content) : dir.file(name);

        Nfunction lookup;
        lookup.Word = kUnchanged;
        {
            // A capture for each lookup keeps the two messages apart.
            CoutCapture out;
            EXPECT_DOUBLE_EQ(lookup.Word_Searcher(c.keyword, file), c.number);
            EXPECT_EQ(out.text(), c.numberMessage);
        }
        EXPECT_EQ(lookup.Word, c.lastToken);

        // The first lookup has changed Word, so the marker must be set again before the second.
        lookup.Word = kUnchanged;
        {
            CoutCapture out;
            EXPECT_EQ(lookup.Word_Searcher_String(c.keyword, file), c.word);
            EXPECT_EQ(out.text(), c.wordMessage);
        }
        EXPECT_EQ(lookup.Word, c.lastToken);
    }
}

TEST(WordSearcher, DirectoryCountsAsNotFound)
{
    // A folder can open like a file on Linux and fail only when read, so this is a different path
    // from a missing file.
    TempDir dir;
    Nfunction lookup;
    CoutCapture out;
    EXPECT_EQ(lookup.Word_Searcher("Box", dir.path().string()), 0);
    EXPECT_EQ(lookup.Word_Searcher_String("Box", dir.path().string()), "");
    EXPECT_EQ(out.text(), "There is no commandBoxthis command was not found Box");
}

TEST(WordSearcher, FailedLookupsRunTogetherOnOneLine)
{
    TempDir dir;
    const std::string file = dir.write("settings.txt", "Box 10\n");
    Nfunction lookup;
    // One capture spans all three lookups, so the comparison also fixes their order and the lack
    // of any separator between messages.
    CoutCapture out;
    lookup.Word_Searcher("A", file);
    lookup.Word_Searcher_String("B", dir.file("missing.txt"));
    lookup.Word_Searcher("C", file);
    EXPECT_EQ(out.text(), "There is no commandAthis command was not found BThere is no commandC");
}

} // namespace
