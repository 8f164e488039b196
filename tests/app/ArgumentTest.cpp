/*
 * Checks command-line parsing, the help screen and the job's early stop by running each under a
 * capture of standard output and comparing the exact text and the resulting fields. Word lists
 * pass through one helper that puts the program's name in front, as a real argument list has it.
 * The help screen is held once as literal text, and the later tests split what is really printed
 * into lines and words and feed those back to the parser, so screen and parser cannot drift apart
 * unnoticed. Those tests find rows by position, so a line added to or removed from the screen
 * means new indices.
 */
#include "app/Argument.h"
#include "app/Job.h"
#include "app/help.h"

#include "CoutCapture.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

namespace {


const std::string hint = "For more information and tips execute beadcast -h\n";

std::vector<std::string> command(std::vector<std::string> words)
{
    // The list is a copy, so the caller's words stay as they were; the table test relies on this
    // when it builds the same command twice.
    words.insert(words.begin(), "beadcast");
    return words;
}

// One row of the parsing table. Status 1 means the whole line was accepted, 0 that something in it
// was refused; the last five strings are the values expected afterwards, kept as text just as
// typed.
struct ParseCase {
    const char* name;
    std::vector<std::string> words; // after the program's name
    std::string printed;
    int status;
    std::string output, first, last, jump, run;
};

TEST(Argument, ParsesTheCommandLineTable)
{
    // Fourteen "-o a" pairs and a lone "-b" make 29 words, and the program's name makes thirty,
    // the largest count still parsed. The expected "Error:  -b" and output "a" show that the words
    // were really read.
    std::vector<std::string> thirty = {"-o", "a", "-o", "a", "-o", "a", "-o", "a", "-o", "a", "-o", "a", "-o", "a",
                                       "-o", "a", "-o", "a", "-o", "a", "-o", "a", "-o", "a", "-o", "a", "-o", "a",
                                       "-b"};
    std::vector<std::string> thirty_one = thirty;
    // Thirty words plus the program's name give thirty-one. The last pair is a complete "-o b", so
    // the default "output" expected in the table proves that nothing was parsed, not that a value
    // was missing.
    thirty_one.back() = "-o";
    thirty_one.push_back("b");

    // Words are taken in pairs, and a refused pair does not stop the parse: in "foo -o out", "foo"
    // swallows "-o" as its value, which leaves "out" to be refused as a command too, and the
    // output name keeps its default.
    const ParseCase cases[] = {
        {"only -id", {"-id", "7"}, "", 1, "output", "1000", "10000", "1000", "7"},
        {"every option", {"-o", "out", "-id", "1001", "-b", "1", "-e", "3", "-j", "10"}, "", 1, "out", "1", "3", "10", "1001"},
        {"last value wins", {"-o", "a", "-o", "b"}, "", 1, "b", "1000", "10000", "1000", ""},
        {"value taken verbatim", {"-o", "-b"}, "", 1, "-b", "1000", "10000", "1000", ""},
        {"single word", {"abc"}, "Error:  abc", 0, "output", "1000", "10000", "1000", ""},
        {"single option word", {"-o"}, "Error:  -o", 0, "output", "1000", "10000", "1000", ""},
        {"wrong command, later options still taken", {"-x", "5", "-o", "out"}, "Error: wrong command :-x\n" + hint, 0, "out", "1000", "10000", "1000", ""},
        {"stray word shifts the options", {"foo", "-o", "out"}, "Error: wrong command :foo\n" + hint + "Error: wrong command :out\n" + hint, 0, "output", "1000", "10000", "1000", ""},
        {"-h among other words", {"-h", "x"}, "Error: wrong command :-h\n" + hint, 0, "output", "1000", "10000", "1000", ""},
        {"option last without value", {"-o", "out", "-b"}, "Error:  -b", 0, "out", "1000", "10000", "1000", ""},
        {"case matters", {"-O", "x"}, "Error: wrong command :-O\n" + hint, 0, "output", "1000", "10000", "1000", ""},
        {"thirty words are parsed", thirty, "Error:  -b", 0, "a", "1000", "10000", "1000", ""},
        {"thirty-one words are too many", thirty_one, "Error: to many argument \n" + hint, 0, "output", "1000", "10000", "1000", ""},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The capture has to exist before the parse, because the constructor itself prints the
        // errors.
        CoutCapture out;
        const Argument options(command(c.words));
        EXPECT_EQ(out.text(), c.printed);
        EXPECT_EQ(options.Status, c.status);
        EXPECT_FALSE(options.HelpShown);
        EXPECT_EQ(options.ProgramName, "beadcast");
        EXPECT_EQ(options.Arguments, command(c.words));
        EXPECT_EQ(options.OutputName, c.output);
        EXPECT_EQ(options.FirstFrame, c.first);
        EXPECT_EQ(options.LastFrame, c.last);
        EXPECT_EQ(options.Jump, c.jump);
        EXPECT_EQ(options.RunID, c.run);
    }
}

const std::string help_screen =
    "-----------------Velmoor---------\n"
    "----------------------------------------------------\n"
    "--- convert DPD output to a gro and xtc file which can be read by vmd  ----\n"
    "\n"
    " For more information contact beadcast@example.org\n"
    "---------------------------------------------------\n"
    "\n"
    "------------example for exacuting -------------------\n"
    "beadcast -o output -id 1001 -b 1000 -e 2000 -j 10000 \n"
    "-------------------------------------------------------------------------------\n"
    "  option    type        defult            description \n"
    "-------------------------------------------------------------------------------\n"
    "  -o         string     output        base name of the output files: NAME.gro (first frame) and NAME.xtc (every frame) \n"
    "  -id        string     (empty)       run identifier: the scenes read are tarsel.ID.con.NUMBER000.pov \n"
    "  -b         int        1000          first frame number \n"
    "  -e         int        10000         last frame number, converted too \n"
    "  -j         int        1000          jump: the NUMBER in a scene's name is frame number x jump \n"
    "-------------------------------------------------------------------------------\n"
    "  Extra and fixed name Output files \n"
    "-------------------------------------------------------------------------------\n"
    "  output.gro         a gmx format file  \n"
    "  output.xtc       an xtc file  \n";

// Blank lines are kept, so indices match the screen, and the final line end adds no empty line.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Splits on runs of blanks, so the padding between the screen's columns does not matter.
std::vector<std::string> words_of(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// The five values of the record, in one order, to compare a parse with the defaults.
std::vector<std::string> values(const Argument& options)
{
    // The order matters to callers: index 0 must stay the output name, which the option row test
    // uses to build the file names.
    return {options.OutputName, options.RunID, options.FirstFrame, options.LastFrame, options.Jump};
}

TEST(Help, PrintsTheWholeScreen)
{
    CoutCapture out;
    { help screen; }
    EXPECT_EQ(out.text(), help_screen);
}

TEST(Argument, HelpAloneShowsTheScreenAndStops)
{
    for (const char* word : {"-h", "--help"}) {
        SCOPED_TRACE(word);
        CoutCapture out;
        const Argument options(command({word}));
        EXPECT_EQ(out.text(), help_screen);
        EXPECT_EQ(options.Status, 0);
        // Status is 0 for refused words as well; this flag is what tells help apart from an error.
        EXPECT_TRUE(options.HelpShown);
    }
}

// Each option row of the screen, read as a user reads it, against the parser: the option sets one
// value of its own, its default is the value the record keeps without it, an int row's default is
// a number, and together the rows set every value the record has. A word that no row names is refused.
TEST(Help, OptionRowsAreTheOptionsTheParserReads)
{
    std::string screen;
    {
        CoutCapture out;
        help shown;
        screen = out.text();
    }
    const std::vector<std::string> lines = lines_of(screen);
    // Fatal on purpose, since the fixed indices below would otherwise read past the end.
    ASSERT_EQ(lines.size(), 22u);

    CoutCapture quiet;
    const std::vector<std::string> defaults = values(Argument(command({})));
    // One flag per value of the record, raised when a row is seen to set it.
    std::vector<bool> set(defaults.size(), false);
    for (std::size_t row = 12; row <= 16; ++row) {
        SCOPED_TRACE(lines[row]);
        ASSERT_EQ(lines[row].substr(0, 3), "  -");
        const std::vector<std::string> columns = words_of(lines[row]);
        ASSERT_GE(columns.size(), 4u);
        const std::string& option = columns[0];
        const std::string& type = columns[1];
        const std::string& shown_default = columns[2];

        const Argument given(command({option, "given-value"}));
        EXPECT_EQ(quiet.text(), "");
        EXPECT_EQ(given.Status, 1);
        const std::vector<std::string> parsed = values(given);
        // The size stands for "no value changed yet"; a second difference finds it already
        // replaced and fails the check in the loop.
        std::size_t changed = defaults.size();
        for (std::size_t field = 0; field < parsed.size(); ++field) {
            if (parsed[field] == defaults[field])
                continue;
            EXPECT_EQ(changed, defaults.size()) << "the option sets more than one value";
            EXPECT_EQ(parsed[field], "given-value");
            changed = field;
        }
        // Must stop the test here, because the index is used on the flags next.
        ASSERT_LT(changed, defaults.size()) << "the parser does not read the option";
        EXPECT_FALSE(set[changed]) << "two rows set the same value";
        set[changed] = true;
        // An empty default, as the run identifier has, would leave no word in its column, so the
        // screen spells it "(empty)".
        EXPECT_EQ(shown_default, defaults[changed].empty() ? "(empty)" : defaults[changed]);
        // Converting to a number and back rejects trailing characters: "1000x" would come back as
        // "1000" and differ.
        if (type == "int")
            EXPECT_EQ(std::to_string(std::stoi(shown_default)), shown_default);
        else
            EXPECT_EQ(type, "string");
    }
    EXPECT_EQ(set, std::vector<bool>(defaults.size(), true)) << "a value the parser sets has no row";

    // The -o row names both files, and the files' lines name them as the default base gives them.
    EXPECT_NE(lines[12].find("NAME.gro"), std::string::npos);
    EXPECT_NE(lines[12].find("NAME.xtc"), std::string::npos);
    EXPECT_EQ(words_of(lines[20])[0], defaults[0] + ".gro");
    EXPECT_EQ(words_of(lines[21])[0], defaults[0] + ".xtc");

    const Argument unnamed(command({"-xtc", "out.xtc"}));
    EXPECT_EQ(unnamed.Status, 0);
    EXPECT_EQ(quiet.text(), "Error: wrong command :-xtc\n" + hint);
}

// The example is a command the parser takes as printed, every value as shown.
TEST(Help, ExampleIsACommandThatRuns)
{
    std::string screen;
    {
        CoutCapture out;
        help shown;
        screen = out.text();
    }
    // The printed line already begins with the program's name, so it goes to the parser without
    // the helper.
    const std::vector<std::string> example = words_of(lines_of(screen).at(8));
    ASSERT_EQ(example.at(0), "beadcast");
    CoutCapture out;
    const Argument options(example);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(options.Status, 1);
    EXPECT_EQ(values(options), (std::vector<std::string>{"output", "1001", "1000", "2000", "10000"}));
}

// Help and refused words both end the job after parsing with the same closing text, but the exit
// status differs: 0 for help, 1 for an error.
TEST(Job, StopAfterParsingEndsWithTheClosingLineAndItsExitStatus)
{
    const struct {
        std::vector<std::string> words;
        std::string printed;
        int exit_status;
    } cases[] = {
        {{"-h"}, help_screen + "\n    \n", 0},
        {{"--help"}, help_screen + "\n    \n", 0},
        {{"abc"}, "Error:  abc\n    \n", 1},
        {{"-x", "1", "-y", "2"}, "Error: wrong command :-x\n" + hint + "Error: wrong command :-y\n" + hint + "\n    \n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.front());
        CoutCapture out;
        const Job run(command(c.words));
        EXPECT_EQ(out.text(), c.printed);
        EXPECT_EQ(run.ExitStatus, c.exit_status);
    }
}

} // namespace
