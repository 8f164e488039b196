/*
 * Checks a reader whose constructor does the whole job: it lists the groups of an index file on
 * standard output, takes a position from standard input and keeps the chosen group's name and
 * numbers. Console swaps the buffers of both streams, Read builds one reader under it and packs
 * what it did into an Outcome, and the main test compares that with a table row. Input left unread
 * is part of the result, since several readers may share one standard input. A Console must be
 * made before the reader and outlive it.
 */
#include "index/Indexfilereader.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {


// Gives standard input the answer and collects standard output while it lives.
class Console {
public:
    // Members are initialised in the order they are declared, so input_ and output_ have to stand
    // above the saved pointers, or the streams would be given buffers not yet built. Setting a
    // buffer also clears the stream's state bits, so an end of input met under one Console does
    // not reach the next.
    explicit Console(const std::string& answer)
        : input_(answer), savedIn_(std::cin.rdbuf(input_.rdbuf())), savedOut_(std::cout.rdbuf(output_.rdbuf()))
    {
    }
    ~Console()
    {
        // The earlier buffers go back before input_ and output_ are destroyed; std::cin and
        // std::cout would otherwise point into dead objects.
        std::cin.rdbuf(savedIn_);
        std::cout.rdbuf(savedOut_);
    }
    std::string Output() const { return output_.str(); }
    // Reads the buffer directly, past std::cin, so it works even when std::cin has failed or met
    // its end. It uses the input up: a second call gives an empty string.
    std::string UnreadInput() { return {std::istreambuf_iterator<char>(input_.rdbuf()), {}}; }

private:
    std::istringstream input_;
    std::ostringstream output_;
    std::streambuf* savedIn_;
    std::streambuf* savedOut_;
};

struct Outcome {
    std::string output;
    std::string groupName;
    std::vector<int> index;
    std::string unreadInput;
};

Outcome Read(const std::string& file, const std::string& answer)
{
    Console console(answer);
    Indexfilereader reader(file);
    EXPECT_EQ(reader.FileName, file);
    EXPECT_TRUE(reader.Names.empty());
    // The reader is done once constructed, so the input still in the buffer here is what it chose
    // not to take.
    return {console.Output(), reader.GroupName, reader.Index, console.UnreadInput()};
}

std::string WithFileName(std::string text, const std::string& file)
{
    const std::string mark = "<file>";
    // The search goes on behind the inserted name, so a name that itself holds the mark cannot
    // make the loop endless.
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + file.size()))
        text.replace(at, mark.size(), file);
    return text;
}

const std::string kExample = "[ System ]\n1 2 3 4 5 6\n[ Lipids ]\n4 5\n6\n";
const std::string kPrompt = "Please Select a Group \n";
const std::string kExampleListing = kPrompt + "0      System\n1      Lipids\n";
const std::string kNoChoice = "No group was chosen\n";
const std::string kChooseAgain = "Please choose a group from 0 to 1\n";

struct IndexCase {
    const char* name;
    const char* content; // nullptr: no such file
    std::string answer;
    std::string output; // "<file>" stands for the file's name
    std::string groupName;
    std::vector<int> index;
    std::string unreadInput;
};

// A number outside the list is asked for again, while a word ends the choice and takes its line
// along: "2\n1\n" prints kChooseAgain and picks Lipids, but "abc\n1\n" leaves "1\n" unread. An
// accepted number leaves its line end behind. Groups of one name share their numbers at either
// position, repeats kept: 1 2 and 4 4 give 1 2 4 4. Some content pointers reach into kExample,
// which therefore has to be defined above the table and stay unchanged.
const IndexCase kCases[] = {
    {"example, second group", kExample.c_str(), "1\n", kExampleListing, "Lipids", {4, 5, 6}, "\n"},
    {"example, first group", kExample.c_str(), "0\n", kExampleListing, "System", {1, 2, 3, 4, 5, 6}, "\n"},
    {"duplicate names, later position", "[ A ]\n1 2\n[ B ]\n3\n[ A ]\n4 4\n", "2",
     kPrompt + "0      A\n1      B\n2      A\n", "A", {1, 2, 4, 4}, ""},
    {"duplicate names, earlier position", "[ A ]\n1 2\n[ B ]\n3\n[ A ]\n4 4\n", "0",
     kPrompt + "0      A\n1      B\n2      A\n", "A", {1, 2, 4, 4}, ""},
    {"[name] without blanks is an ordinary token", "[ A ]\n1 [B] 2\n[ C ]\n3\n", "0",
     kPrompt + "0      A\n1      C\n", "A", {1, 0, 2}, ""},
    {"name with a blank", "[ my group ]\n7 8\n[ other ]\n9\n", "0", kPrompt + "0      my\n1      other\n", "my",
     {0, 7, 8}, ""},
    {"signed, suffixed and out-of-range numbers", "[ S ]\n-5 +6 12abc x 2147483648 -99999999999\n", "0",
     kPrompt + "0      S\n", "S", {-5, 6, 12, 0, INT_MAX, INT_MIN}, ""},
    {"tokens before the first header", "9 8\n[ A ]\n1\n", "0", kPrompt + "0      A\n", "A", {1}, ""},
    {"last group with a final line end", "[ A ]\n1\n[ B ]\n2 3 3\n", "1", kPrompt + "0      A\n1      B\n", "B",
     {2, 3, 3}, ""},
    {"last group without a final line end", "[ A ]\n1\n[ B ]\n2 3 3", "1", kPrompt + "0      A\n1      B\n", "B",
     {2, 3, 3}, ""},
    {"group without numbers", "[ A ]\n[ B ]\n1\n", "0", kPrompt + "0      A\n1      B\n", "A", {}, ""},
    {"header cut off after the name", "[ A ]\n1\n[ B", "1", kPrompt + "0      A\n1      B\n", "B", {}, ""},
    {"a lone [ at the end names no group", "[ A ]\n1 [", "0", kPrompt + "0      A\n", "A", {1}, ""},
    {"CR LF line ends", "[ A ]\r\n1 2\r\n", "0", kPrompt + "0      A\n", "A", {1, 2}, ""},

    {"blank lines before the choice", kExample.c_str(), "\n\n  1\n", kExampleListing, "Lipids", {4, 5, 6}, "\n"},
    // The listed positions are 0 to count - 1: the first and the last are taken above, the count
    // itself is asked again.
    {"position equal to the count, then a listed one", kExample.c_str(), "2\n1\n", kExampleListing + kChooseAgain,
     "Lipids", {4, 5, 6}, "\n"},
    {"position beyond the list, then a listed one", kExample.c_str(), "5\n1\n", kExampleListing + kChooseAgain,
     "Lipids", {4, 5, 6}, "\n"},
    {"negative position, then a listed one", kExample.c_str(), "-1 0", kExampleListing + kChooseAgain, "System",
     {1, 2, 3, 4, 5, 6}, ""},
    {"number beyond the int range, then a listed one", kExample.c_str(), "99999999999999999999\n1\n",
     kExampleListing + kChooseAgain, "Lipids", {4, 5, 6}, "\n"},
    {"not a number", kExample.c_str(), "abc\n1\n", kExampleListing + kNoChoice, "", {}, "1\n"},
    {"not a number, the rest of its line dropped", kExample.c_str(), "x1 0\n1\n", kExampleListing + kNoChoice, "",
     {}, "1\n"},
    {"end of input", kExample.c_str(), "", kExampleListing + kNoChoice, "", {}, ""},
    {"position beyond the list, then end of input", kExample.c_str(), "7", kExampleListing + kChooseAgain + kNoChoice,
     "", {}, ""},
    {"no group header", "1 2 3\n", "0\n", kPrompt + "There are no groups in <file>\n", "", {}, "0\n"},
    {"empty file", "", "0\n", kPrompt + "There are no groups in <file>\n", "", {}, "0\n"},
    {"missing file", nullptr, "0\n",
     "\nerror: The index file <file> does not exist, please check your directory\n", "", {}, "0\n"},
};

TEST(Indexfilereader, ListsGroupsAndKeepsTheChosenOne)
{
    TempDir dir;
    int row = 0;
    for (const IndexCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string name = "row" + std::to_string(row++) + ".ndx";
        // An empty content is not null, so the empty file does get written; a null one leaves the
        // path without a file.
        const std::string file = c.content ? dir.write(name, c.content) : dir.file(name);

        const Outcome got = Read(file, c.answer);
        EXPECT_EQ(got.output, WithFileName(c.output, file));
        EXPECT_EQ(got.groupName, c.groupName);
        EXPECT_EQ(got.index, c.index);
        EXPECT_EQ(got.unreadInput, c.unreadInput);
    }
}

// A second reader in the same program reads the answer after the one that was no number; at the
// end of the input both find its end.
TEST(Indexfilereader, LeavesStandardInputUsableForTheNextReader)
{
    TempDir dir;
    const std::string file = dir.write("groups.ndx", kExample);
    {
        // The first reader stops at abc and drops the rest of that line, def included; the second
        // then starts at 1.
        Console console("abc def\n1\n");
        const Indexfilereader first(file);
        EXPECT_EQ(first.GroupName, "");
        const Indexfilereader second(file);
        EXPECT_EQ(second.GroupName, "Lipids");
        EXPECT_EQ(console.Output(), kExampleListing + kNoChoice + kExampleListing);
    }
    {
        Console console("");
        const Indexfilereader first(file);
        // The end of input stays set on std::cin, so the second reader starts on a stream already
        // at its end and must still list the groups and report that none was chosen.
        EXPECT_TRUE(std::cin.eof());
        const Indexfilereader second(file);
        EXPECT_EQ(second.GroupName, "");
        EXPECT_TRUE(std::cin.eof());
        EXPECT_EQ(console.Output(), kExampleListing + kNoChoice + kExampleListing + kNoChoice);
    }
}

// A directory exists, so a check for existence alone would let it pass. The prompt is not printed
// and the answer stays unread.
TEST(Indexfilereader, DirectoryIsReportedLikeAMissingFile)
{
    TempDir dir;
    const Outcome got = Read(dir.path().string(), "0\n");
    EXPECT_EQ(got.output, "\nerror: The index file " + dir.path().string() + " does not exist, please check your directory\n");
    EXPECT_EQ(got.groupName, "");
    EXPECT_TRUE(got.index.empty());
    EXPECT_EQ(got.unreadInput, "0\n");
}

} // namespace
