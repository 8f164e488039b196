/*
 * Builds structure files in memory, has TypeGroups sort their beads by type, and checks the index
 * text it gives back, the positions of a type and the fault named for a refused text. The helpers
 * bead and structure write well-formed text, which the refusal cases replace or spoil in one
 * place. The last test closes the circle: the index text goes to disk and Indexfilereader must
 * find the same names and numbers in it.
 */
#include "index/Indexfilereader.h"
#include "index/TypeGroups.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using beadcast::TypeGroups;

// A bead line as the structure file writes it, of type index `type`.
std::string bead(int type, const char* atom, double x = 1.5)
{
    // The widths are minimums: x = -12345.678 takes ten columns instead of eight and moves the
    // rest of the line by two. An ordinary line is 68 characters and a line end, well within the
    // buffer.
    char line[128];
    std::snprintf(line, sizeof line, "%5d%5s%5s%5d%8.3f%8.3f%8.3f%8.4f%8.4f%8.4f\n", type + 1, "Pol", atom, type + 1, x,
                  2.25, 3.0, 0.0, 0.0, 0.0);
    return line;
}

const std::string box_line = "  30.00000  30.00000  25.50000   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000\n";

// The count line is made from the number of lines passed in, so a text whose count disagrees with
// its beads has to be written out by hand, as some refusal cases do.
std::string structure(const std::vector<std::string>& beads)
{
    std::string text = "DPD\n";
    char count[16];
    std::snprintf(count, sizeof count, "%5zu\n", beads.size());
    text += count;
    for (const std::string& line : beads)
        text += line;
    return text + box_line;
}

TEST(TypeGroups, GroupsEachTypeByPositionAsGromacsWritesAnIndex)
{
    // 17 Red beads (two lines of numbers), one Orange, one Cyan (named Na like six other types),
    // and two of the thirteenth type, the second with a coordinate too wide for its columns.
    std::vector<std::string> beads(17, bead(0, "C"));
    beads.push_back(bead(1, "O"));
    beads.push_back(bead(7, "Na"));
    beads.push_back(bead(12, "Na"));
    beads.push_back(bead(12, "Na", -12345.678));
    TypeGroups groups;
    ASSERT_TRUE(groups.read(structure(beads))) << groups.fault();
    EXPECT_EQ(groups.index_file(),
              "[ Red ]\n"
              "   1    2    3    4    5    6    7    8    9   10   11   12   13   14   15\n"
              "  16   17\n"
              "[ Orange ]\n"
              "  18\n"
              "[ Cyan ]\n"
              "  19\n"
              "[ unknown-colour ]\n"
              "  20   21\n");
    // Positions count from 1 over the whole file, not within a type. The type follows from the
    // residue number, 13 here, because the atom name Na alone would not tell these beads from the
    // Cyan one.
    EXPECT_EQ(groups.positions(12), (std::vector<int>{20, 21}));
    EXPECT_TRUE(groups.positions(2).empty());
}

TEST(TypeGroups, NumbersWiderThanTheirColumnsPushTheLine)
{
    // 10005 beads fill 667 lines of 15 numbers, so the last line is a full one. It starts at 666 *
    // 15 + 1 = 9991 and crosses from four digits to five.
    std::vector<std::string> beads(10005, bead(4, "C2"));
    TypeGroups groups;
    ASSERT_TRUE(groups.read(structure(beads))) << groups.fault();
    const std::string index = groups.index_file();
    EXPECT_EQ(index.find("[ Blue ]\n   1    2"), 0u);
    const std::string last_line = "9991 9992 9993 9994 9995 9996 9997 9998 9999 10000 10001 10002 10003 10004 10005\n";
    // One character more is taken in front and must be a line end, which shows that 9991 starts
    // its line.
    EXPECT_EQ(index.substr(index.size() - last_line.size() - 1), "\n" + last_line);
}

TEST(TypeGroups, AStructureWithoutBeadsHasNoGroups)
{
    TypeGroups groups;
    ASSERT_TRUE(groups.read(structure({})));
    EXPECT_EQ(groups.index_file(), "");
}

TEST(TypeGroups, TakesABoxLineWithoutLineEnd)
{
    std::string text = structure({bead(4, "C2")});
    text.pop_back();
    TypeGroups groups;
    ASSERT_TRUE(groups.read(text)) << groups.fault();
    EXPECT_EQ(groups.index_file(), "[ Blue ]\n   1\n");
}

TEST(TypeGroups, RefusesWhatBeadcastDoesNotWrite)
{
    const std::string red = bead(0, "C");
    const struct {
        const char* name;
        std::string text;
        const char* fault;
    } cases[] = {
        {"empty", "", "it is empty"},
        {"title only", "DPD\n", "line 2 is not a bead count"},
        {"count not a number", "DPD\n  two\n", "line 2 is not a bead count"},
        {"negative count", "DPD\n   -1\n" + box_line, "line 2 is not a bead count"},
        {"fewer beads than counted", "DPD\n    2\n" + red, "it ends before bead 2 of 2"},
        {"box line missing", "DPD\n    1\n" + red, "it has no box line after its 1 bead"},
        {"blank box line", "DPD\n    1\n" + red + "\n", "it has no box line after its 1 bead"},
        {"more after the box line", structure({red}) + "DPD\n", "there is more after its box line, line 4"},
        {"another residue name", structure({"    1  SOL    C    1   1.500   2.250   3.000\n"}),
         "line 3 is not a bead line of beadcast's"},
        {"atom name of another type", structure({bead(0, "O")}), "line 3 is not a bead line of beadcast's"},
        {"atom number not the type's", structure({"    1  Pol    C    3   1.500   2.250   3.000\n"}),
         "line 3 is not a bead line of beadcast's"},
        {"residue number beyond the types", structure({bead(13, "Na")}), "line 3 is not a bead line of beadcast's"},
        {"residue number 0", structure({bead(-1, "Na")}), "line 3 is not a bead line of beadcast's"},
        {"line cut short", structure({"    1  Pol    C"}), "line 3 is not a bead line of beadcast's"},
        {"a scene", "#include \"colors.inc\"\n", "line 2 is not a bead count"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TypeGroups groups;
        // A good structure is read first, so that there is a Red group to lose: a refused text
        // must leave no positions and no index text of the earlier one.
        ASSERT_TRUE(groups.read(structure({red})));
        EXPECT_FALSE(groups.read(row.text));
        EXPECT_EQ(groups.fault(), row.fault);
        EXPECT_TRUE(groups.positions(0).empty());
        EXPECT_EQ(groups.index_file(), "");
    }
}

TEST(TypeGroups, ReadBackByTheIndexFileReader)
{
    // Type t gets t + 1 beads, so the groups differ in size and a mix-up shows; type 2 holds
    // positions 4, 5 and 6. No type is left empty, since an empty one gets no header and the
    // listed positions would no longer equal the type indexes.
    std::vector<std::string> beads;
    for (int type = 0; type < beadcast::type_count; ++type)
        for (int copy = 0; copy <= type; ++copy)
            beads.push_back(bead(type, beadcast::atom_name(type)));
    TypeGroups groups;
    ASSERT_TRUE(groups.read(structure(beads))) << groups.fault();
    TempDir dir;
    const std::string file = dir.write("types.ndx", groups.index_file());
    for (int type = 0; type < beadcast::type_count; ++type) {
        SCOPED_TRACE(type);
        std::istringstream answer(std::to_string(type) + "\n");
        std::ostringstream listing;
        std::streambuf* in = std::cin.rdbuf(answer.rdbuf());
        std::streambuf* out = std::cout.rdbuf(listing.rdbuf());
        Indexfilereader reader(file);
        // The buffers go back before answer and listing leave scope at the end of this turn.
        std::cin.rdbuf(in);
        std::cout.rdbuf(out);
        EXPECT_EQ(reader.GroupName, TypeGroups::group_name(type));
        EXPECT_EQ(reader.Index, groups.positions(type));
        EXPECT_EQ(reader.Index.size(), static_cast<std::size_t>(type + 1));
    }
}

} // namespace
