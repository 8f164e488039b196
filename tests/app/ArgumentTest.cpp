/*
 * Checks to the byte what a command line makes the program print and keep: the parser's fields and
 * messages, the help screen, and a whole run that parsing ends. Each test starts a CoutCapture
 * before it creates the object that prints, then compares the captured text. The expected texts
 * hint and help_screen are shared between the tests.
 */
#include "app/Argument.h"
#include "app/Job.h"
#include "app/help.h"

#include "CoutCapture.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

namespace {


const std::string hint = "For more information and tips execute Ovrel -h\n";

std::vector<std::string> command(std::vector<std::string> words)
{
    // The program's name goes first, as in argv; `words` is a copy, so the caller's row stays
    // unchanged.
    words.insert(words.begin(), "beadcast");
    return words;
}

// One row of the table. Status is 1 to go on and 0 to stop; a row that stops still lists its
// settings, because options read before or after a wrong command are kept.
struct ParseCase {
    const char* name;
    std::vector<std::string> words; // after the program's name
    std::string printed;
    int status;
    std::string output, first, last, jump, run;
};

TEST(Argument, ParsesTheCommandLineTable)
{
    // Fourteen pairs and a lone "-b" are 29 words, and the program's name is the thirtieth. The
    // message about "-b" shows that parsing reached the last word.
    std::vector<std::string> thirty = {"-o", "a", "-o", "a", "-o", "a", "-o", "a", "-o", "a", "-o", "a", "-o", "a",
                                       "-o", "a", "-o", "a", "-o", "a", "-o", "a", "-o", "a", "-o", "a", "-o", "a",
                                       "-b"};
    std::vector<std::string> thirty_one = thirty;
    // Now fifteen whole pairs, 31 words with the name. The output name stays "output", not "b", so
    // the limit applies before an option is taken.
    thirty_one.back() = "-o";
    thirty_one.push_back("b");

    // Words are taken in pairs: {"foo", "-o", "out"} reads foo with -o as its value, then out
    // alone, so both are reported and the output name keeps its default. A known option left last
    // gives the short "Error:  -b"; a command of one word other than -h gives that form even for
    // an unknown word.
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
        CoutCapture out;
        const Argument options(command(c.words));
        EXPECT_EQ(out.text(), c.printed);
        EXPECT_EQ(options.Status, c.status);
        // False even for "-h" followed by another word: help is shown only when "-h" stands alone.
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

// Compared whole, blanks and line ends included, so the printed screen and this text must change
// together.
const std::string help_screen = "-----------------Velmoor---------\n"
                                "----------------------------------------------------\n"
                                "--- convert DPD output to a gro and xtc file which can be read by vmd  ----\n"
                                "\n"
                                " For more information contact beadcast@example.org\n"
                                "---------------------------------------------------\n"
                                "\n"
                                "------------example for exacuting -------------------\n"
                                "./beadcast -o output id 1001 -b 1000 -e 2000 -j 10000 \n"
                                "-------------------------------------------------------------------------------\n"
                                "  option    type        defult            description \n"
                                "-------------------------------------------------------------------------------\n"
                                "  -xtc       string     *.xtc         xtc file name \n"
                                "  -b         int        1             first frame number \n"
                                "  -e         int        1             last frame number \n"
                                "  -j         int        1             jump between farme \n"
                                "  -o         string     *.gro         output file name (contans error curvature and curvature energy) \n"
                                "-------------------------------------------------------------------------------\n"
                                "  Extra and fixed name Output files \n"
                                "-------------------------------------------------------------------------------\n"
                                "  output.gro         a gmx format file  \n"
                                "  output.xtc       an xtc file  \n";

TEST(Help, PrintsTheWholeScreen)
{
    CoutCapture out;
    { help screen; }
    EXPECT_EQ(out.text(), help_screen);
}

TEST(Argument, HelpAloneShowsTheScreenAndStops)
{
    CoutCapture out;
    const Argument options(command({"-h"}));
    EXPECT_EQ(out.text(), help_screen);
    // Status is 0 after an error too, so HelpShown tells the two apart; the job below exits with 0
    // for help and 1 for errors.
    EXPECT_EQ(options.Status, 0);
    EXPECT_TRUE(options.HelpShown);
}

TEST(Job, StopAfterParsingEndsWithTheClosingLineAndItsExitStatus)
{
    const struct {
        std::vector<std::string> words;
        // The closing text starts with a line end: it finishes the open line of "Error:  abc", but
        // leaves an empty line after the help screen.
        std::string printed;
        int exit_status;
    } cases[] = {
        {{"-h"}, help_screen + "\n    \n", 0},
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
