/*
 * Checks what a reader makes of a scene file: the box, the bead coordinates and a type index for
 * each bead. A scene text is built or written out by hand, stored in a temporary file and read by
 * constructing a ReadPovFile, whose public lists are filled once the constructor returns. Many
 * tests go through `read_text`, which hands those lists back as one comparable value. Tables of
 * small cases then pin down where reading stops, which forms of number are accepted and how colour
 * words become indices.
 */
#include "scene/ReadPovFile.h"

#include "CoutCapture.h"
#include "SceneText.h"
#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <iostream>
#include <sstream>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {


// Holds copies of the reader's lists, so a result outlives both the reader and the temporary file.
struct Lists {
    std::vector<double> Box, X, Y, Z;
    std::vector<int> ID;
    bool operator==(const Lists& other) const
    {
        // Coordinates are compared exactly, without a tolerance, though == does not tell -0.0 from
        // 0.0.
        return Box == other.Box && X == other.X && Y == other.Y && Z == other.Z && ID == other.ID;
    }
};

Lists read_text(const std::string& text)
{
    TempDir dir;
    const ReadPovFile scene(dir.write("scene.pov", text));
    // Filled by position, so the order here must follow the order of the members of Lists.
    return {scene.Box, scene.X, scene.Y, scene.Z, scene.ID};
}

TEST(ReadPovFile, MissingFileOrFolderIsReportedAndLeavesEveryListEmpty)
{
    TempDir dir;
    // The first path names nothing, the second names a folder that does exist; both must give the
    // same message.
    for (const std::string& path : {dir.file("no-such.pov"), dir.path().string()}) {
        SCOPED_TRACE(path);
        // The capture must start before the reader is made, because the message is printed during
        // construction.
        CoutCapture out;
        const ReadPovFile scene(path);
        EXPECT_EQ(out.text(), path + " does not exist \n");
        EXPECT_THAT(scene.Box, IsEmpty());
        EXPECT_THAT(scene.X, IsEmpty());
        EXPECT_THAT(scene.Y, IsEmpty());
        EXPECT_THAT(scene.Z, IsEmpty());
        EXPECT_THAT(scene.ID, IsEmpty());
    }
}

TEST(ReadPovFile, ReadsBoxAndBeadsAndPrintsNothing)
{
    TempDir dir;
    const std::string path =
        dir.write("scene.pov", SceneText("30.0, 30.0, 25.5").bead("1.5", "2.25", "-3", "Green}").str());
    CoutCapture out;
    const ReadPovFile scene(path);
    EXPECT_EQ(out.text(), "");
    EXPECT_THAT(scene.Box, ElementsAre(30.0, 30.0, 25.5));
    EXPECT_THAT(scene.X, ElementsAre(1.5));
    EXPECT_THAT(scene.Y, ElementsAre(2.25));
    EXPECT_THAT(scene.Z, ElementsAre(-3.0));
    // "Green}" is the fourth colour word, counted from 0, hence 3.
    EXPECT_THAT(scene.ID, ElementsAre(3));
}

TEST(ReadPovFile, SceneWithoutRecordsHasBoxOnly)
{
    const Lists lists = read_text(SceneText().str());
    // These are the box numbers SceneText writes when it is given none.
    EXPECT_THAT(lists.Box, ElementsAre(30.0, 30.0, 50.0));
    EXPECT_THAT(lists.X, IsEmpty());
    EXPECT_THAT(lists.ID, IsEmpty());
}

TEST(ReadPovFile, GroupsBeadsByTypeKeepingFileOrderWithinEachType)
{
    const Lists lists = read_text(SceneText()
                                      .bead("1", "0", "0", "Blue}")
                                      .bead("2", "0", "0", "Red}")
                                      .bead("3", "0", "0", "Blue}")
                                      .bead("4", "0", "0", "White}")
                                      .bead("5", "0", "0", "Cyan}")
                                      .bead("6", "0", "0", "Red}")
                                      .str());
    // Red has index 0 and comes first with beads 2 and 6, then Blue (4) with 1 and 3, Cyan (7)
    // with 5 and White (12) with 4. Within a type the order of the file is kept.
    EXPECT_THAT(lists.X, ElementsAre(2, 6, 1, 3, 5, 4));
    EXPECT_THAT(lists.ID, ElementsAre(0, 0, 4, 4, 7, 12));
}

// The frame tells a scene without beads from no scene at all, and counts the beads of each type.
TEST(ReadPovFile, LayoutOfRecordsDoesNotMatter)
{
    SceneText one_per_line;
    one_per_line.bead("1.5", "2.0", "3.25", "Red}").bead("4", "5", "6", "Cyan}");
    const Lists expected = read_text(one_per_line.str());
    // Without this check, a reader that found no beads at all would pass every comparison below,
    // since empty lists equal each other.
    ASSERT_THAT(expected.X, ElementsAre(1.5, 4.0));

    std::string crlf;
    for (const char c : one_per_line.str())
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // The same two records with a line feed after each token. The second one starts with tab,
    // vertical tab and form feed between its words, which must separate them just as blanks do.
    std::string spread = SceneText().str();
    for (const char* token : {"sphere", "{", "<", "1.5,", "2.0,", "3.25", ">", "0.35", "texture", "{", "pigment",
                              "{color", "Red}", "}", "}", "sphere\t{\v<\f4,", "5,", "6", ">", "0.35", "texture",
                              "{", "pigment", "{color", "Cyan}", "}", "}"})
        spread += std::string(token) + "\n";

    const struct {
        const char* name;
        std::string text;
    } layouts[] = {
        {"no final line feed", one_per_line.str().substr(0, one_per_line.str().size() - 1)},
        {"CRLF line ends", crlf},
        {"two records on one line", SceneText().bead("1.5", "2.0", "3.25", "Red}", " ").bead("4", "5", "6", "Cyan}").str()},
        {"one token per line and other white space", spread},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        EXPECT_EQ(read_text(layout.text), expected);
    }
}

TEST(ReadPovFile, ReadingEndsAtTheFirstIncompleteRecord)
{
    // The cut cases shorten this text from its end. A record whose colour word is present but
    // whose closing words are missing still adds no bead.
    const std::string two = SceneText().bead("1", "1", "1", "Red}").bead("2", "2", "2", "Red}").str();
    const struct {
        const char* name;
        std::string text;
        // Reading does not pick up again after a fault: with "x" as the second record's number,
        // the complete third record is not read either, and only {1} remains.
        std::vector<double> x;
    } cases[] = {
        {"cut inside the last record", two.substr(0, two.size() - 5), {1}},
        {"cut after its colour word", two.substr(0, two.size() - 4), {1}},
        {"word where a number stands", SceneText().bead("1", "1", "1", "Red}").bead("x", "2", "2", "Red}").bead("3", "3", "3", "Red}").str(), {1}},
        {"a single record without line feed", SceneText().bead("7", "1", "1", "Red}", "").str(), {7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_text(c.text).X, c.x);
    }
}

TEST(ReadPovFile, BoxNumbersNeedOneSeparatorAndUnreadableOnesAreZero)
{
    const struct {
        const char* name;
        std::string text;
        // The box has three numbers even for an empty file, unlike a missing file, which leaves
        // the list empty. Once a number cannot be read, the later ones stay zero too: "20.0, x,
        // 40" gives {20, 0, 0}.
        std::vector<double> box;
        // An unreadable box also ends the reading, so the valid record that follows it gives no
        // bead.
        std::size_t beads;
    } cases[] = {
        {"commas without blanks", SceneText("20.0,20.0,40.0").bead("1", "1", "1", "Red}").str(), {20, 20, 40}, 1},
        {"blanks around commas", SceneText("20.0 , 20.0 , 40.0").bead("1", "1", "1", "Red}").str(), {20, 20, 40}, 1},
        {"no number at all", SceneText("abc").bead("1", "1", "1", "Red}").str(), {0, 0, 0}, 0},
        {"second number missing", SceneText("20.0, x, 40").bead("1", "1", "1", "Red}").str(), {20, 0, 0}, 0},
        {"shorter than 19 lines", "line\nline\n", {0, 0, 0}, 0},
        {"empty file", "", {0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Lists lists = read_text(c.text);
        EXPECT_EQ(lists.Box, c.box);
        EXPECT_EQ(lists.X.size(), c.beads);
    }
}

TEST(ReadPovFile, NumbersAreDecimalsOnly)
{
    const struct {
        const char* text;
        // False means the number is refused and the record with it; `x` is then not looked at. Too
        // small a value is accepted as zero (1e-400), too large a one is refused (1e400).
        bool read;
        double x;
    } cases[] = {
        {"1.5", true, 1.5},     {"-2", true, -2},       {"+3", true, 3},          {"1e2", true, 100},
        {"1.5E-1", true, 0.15}, {".5", true, 0.5},      {"5.", true, 5},          {"-0", true, -0.0},
        {"1e-400", true, 0.0},  {"0.1", true, 0.1},     {"123456.789012345678", true, 123456.789012345678},
        {"nan", false, 0},      {"inf", false, 0},      {"-infinity", false, 0},  {"1e400", false, 0},
        {"-", false, 0},        {".", false, 0},        {"e5", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Lists lists = read_text(SceneText().bead(c.text, "2", "3", "Red}").str());
        if (!c.read) {
            EXPECT_THAT(lists.X, IsEmpty());
            continue;
        }
        // Stops the test before the lists are indexed if the bead is missing.
        ASSERT_EQ(lists.X.size(), 1u);
        EXPECT_EQ(lists.X[0], c.x);
        // -0.0 == 0.0 holds, so the comparison above cannot see a lost minus sign; this one can.
        EXPECT_EQ(std::signbit(lists.X[0]), std::signbit(c.x));
        // Shows that the reader stopped at the right place after the first number and found the
        // next one.
        EXPECT_EQ(lists.Y[0], 2.0);
    }
}

TEST(ReadPovFile, PunctuationAfterANumberIsLeftForTheNextWord)
{
    // "1e" is the number 1 followed by the word "e,"; a hexadecimal form reads as 0 followed by a word.
    const Lists lists = read_text(SceneText().raw("sphere { < 1e, 2.0, 3.0 > a b c d e Red} f g\n").str());
    // The words between the numbers and the colour are counted, not compared: "> a b c d e" fills
    // six places, "Red}" is taken as the colour, and "f g" stands where the two closing braces
    // would be.
    EXPECT_THAT(lists.X, ElementsAre(1.0));
    EXPECT_THAT(lists.Y, ElementsAre(2.0));
    EXPECT_THAT(lists.Z, ElementsAre(3.0));
    EXPECT_THAT(lists.ID, ElementsAre(0));
}

TEST(MakeIDList, GivesEachWordItsTypeIndex)
{
    // MakeIDList reads no member: a reader of any file will do, here one of a scene without beads.
    TempDir dir;
    ReadPovFile reader(dir.write("scene.pov", SceneText().str()));
    EXPECT_THAT(reader.MakeIDList({}), IsEmpty());
    // The words stand in index order, so each one must give its own position, from 0 for "Red}" to
    // 12 for "White}".
    EXPECT_THAT(reader.MakeIDList({"Red}", "Orange}", "Yellow}", "Green}", "Blue}", "BlueViolet}", "Violet}", "Cyan}",
                                   "Magenta}", "Gray05}", "Gray10}", "Gray15}", "White}"}),
                ElementsAre(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12));
    // One index per word, in the order given; repeated words are neither merged nor sorted.
    EXPECT_THAT(reader.MakeIDList({"Cyan}", "Red}", "Cyan}"}), ElementsAre(7, 0, 7));
    // Any word that is not an exact match gets 12, the index of "White}", so the two cannot be
    // told apart afterwards. Case, the closing brace and each character count: "Gray5}" is not
    // "Gray05}", and "GrayO5}" has a letter O.
    EXPECT_THAT(reader.MakeIDList({"red}", "Red", "Red}}", "Gray20}", "Gray5}", "Bluex", "Blue", "Violet", "",
                                   "Magenta}x", "GrayO5}", "Gray 5}"}),
                ElementsAre(12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12));
}

} // namespace
