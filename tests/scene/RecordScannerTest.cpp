// Records of the usual shape are read by a quicker path than the cursor's word-by-word reads. On any
// text the reader must give exactly what those reads give: the same records, the same doubles bit
// for bit, and the same place where reading ends.

#include "scene/ReadPovFile.h"
#include "scene/RecordColumns.h"
#include "scene/RecordScanner.h"
#include "scene/SceneCursor.h"
#include "scene/SceneReader.h"

#include "ScannerAgreement.h"
#include "SceneText.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using beadcast::Frame;
using beadcast::RecordScanner;
using beadcast::SceneCursor;
using beadcast::SceneReader;
using scanner_agreement::bits_of;

struct Bead {
    std::uint64_t x, y, z;
    int type;
    bool operator==(const Bead& other) const
    {
        return x == other.x && y == other.y && z == other.z && type == other.type;
    }
};

// The records as the cursor's reads alone take them, grouped by type.
std::vector<Bead> read_word_by_word(const std::string& text)
{
    SceneCursor cursor(text);
    for (int line = 0; line < 18; ++line)
        cursor.skip_line();
    double box;
    for (int word = 0; word < 5; ++word)
        if (!cursor.skip_word())
            return {};
    if (!(cursor.next_number(box) && cursor.skip_char() && cursor.next_number(box) && cursor.skip_char() &&
          cursor.next_number(box)))
        return {};
    for (int line = 0; line < 4; ++line)
        cursor.skip_line();
    std::vector<Bead> by_type[beadcast::type_count];
    for (;;) {
        double x, y, z;
        std::string_view colour;
        if (!(cursor.skip_word() && cursor.skip_word() && cursor.skip_word() && cursor.next_number(x) &&
              cursor.skip_word() && cursor.next_number(y) && cursor.skip_word() && cursor.next_number(z)))
            break;
        bool complete = true;
        for (int position = 9; position <= 14 && complete; ++position)
            complete = cursor.skip_word();
        if (!(complete && cursor.next_word(colour) && cursor.skip_word() && cursor.skip_word()))
            break;
        const int type = ReadPovFile::TypeIndex(colour);
        by_type[type].push_back({bits_of(x), bits_of(y), bits_of(z), type});
    }
    std::vector<Bead> beads;
    for (const auto& group : by_type)
        beads.insert(beads.end(), group.begin(), group.end());
    return beads;
}

std::string pick(std::mt19937_64& random, const std::vector<std::string>& from)
{
    return from[random() % from.size()];
}

std::string number(std::mt19937_64& random)
{
    static const std::vector<std::string> odd = {"-0", "+0.", ".5", "5.", "-.25", "1e3", "1.5E-2", "2e", "7e+",
                                                 "123456789012345", "1234567890123456", "0.000000000000001",
                                                 "99999999999999.9", "12.3456789012345678", "-", "+", ".", "x1"};
    if (random() % 100 == 0)
        return pick(random, odd);
    std::string text = random() % 6 == 0 ? "-" : "";
    if (random() % 8 == 0) {
        // Long runs of digits, on both sides of the 15 that the quick path takes.
        for (unsigned digit = random() % 13; digit > 0; --digit)
            text += static_cast<char>('0' + random() % 10);
        text += ".";
        for (unsigned digit = random() % 13; digit > 0; --digit)
            text += static_cast<char>('0' + random() % 10);
        return text == "." || text == "-." ? text + "5" : text;
    }
    text += std::to_string(random() % 40);
    if (random() % 8)
        text += "." + std::to_string(100000 + random() % 900000).substr(1, 1 + random() % 5);
    return text;
}

// A number of any length, with or without sign and point, now and then with an exponent or none
// at all, and something that may or may not continue it directly after it.
std::string any_number(std::mt19937_64& random)
{
    std::string text = pick(random, {"", "", "", "-", "+"});
    for (unsigned digit = random() % 17; digit > 0; --digit)
        text += static_cast<char>('0' + random() % 10);
    if (random() % 4) {
        text += ".";
        for (unsigned digit = random() % 17; digit > 0; --digit)
            text += static_cast<char>('0' + random() % 10);
    }
    if (random() % 16 == 0)
        text += pick(random, {"e5", "E-3", "e", "e+", "E12"});
    return text;
}

// Records of the simulation's shape, with now and then other white space, other number forms,
// words run together or split, long words and words that nearly match a colour.
std::string records(std::mt19937_64& random, int most_records, bool any_numbers = false)
{
    const std::vector<std::string> spaces = {" ", " ", " ", " ", "\n", "\t", "\r\n", "\v", "\f", "   ", "\n\n"};
    const std::vector<std::string> colours = {"Red}", "Orange}", "Yellow}", "Green}", "Blue}", "BlueViolet}",
                                              "Violet}", "Cyan}", "Magenta}", "Gray05}", "Gray10}", "Gray15}",
                                              "Red", "red}", "Blue}}", "White}", "Gray20}", "Gray05", "Gray1}",
                                              "BlueViolet", "BlueVioletX}", "Magenta}}", "Cyan}x", "Gray15}}",
                                              "MagentaMagenta}}", "BlueVioletBlueViolet}"};
    const auto a_number = [&random, any_numbers] { return any_numbers ? any_number(random) : number(random); };
    std::string text;
    const int records = static_cast<int>(random() % static_cast<unsigned>(most_records));
    for (int record = 0; record < records; ++record) {
        std::vector<std::string> words = {"sphere", "{", "<", a_number() + ",", a_number() + ",",
                                          a_number(), ">", "0.35", "texture", "{", "pigment", "{color",
                                          pick(random, colours), "}", "}"};
        const unsigned shape = random() % 400;
        if (shape < 20) { // separators as words of their own
            words[3].pop_back();
            words[4].pop_back();
            words.insert(words.begin() + 4, ",");
            words.insert(words.begin() + 6, ",");
        } else if (shape < 40) { // a long word
            words[8] = std::string(1 + random() % 120, 'w');
        } else if (shape == 40) { // numbers and separators run together: every later position shifts
            words[3] += words[4];
            words.erase(words.begin() + 4);
        } else if (shape == 41) { // a word too many
            words.insert(words.begin() + static_cast<long>(random() % words.size()), "extra");
        }
        // Most records with single blanks and a line feed, the others with random white space.
        const bool as_written = random() % 10 < 7;
        std::string written;
        for (std::size_t word = 0; word < words.size(); ++word)
            written += words[word] + (!as_written ? pick(random, spaces) : word + 1 < words.size() ? " " : "\n");
        if (random() % 16 == 0) // one byte of the record changed: a blank, a brace, a digit, a letter ...
            written[random() % written.size()] = " ,<>{}1.-eE\tx"[random() % 13];
        text += written;
    }
    return text;
}

// Scenes of such records, now and then cut anywhere after the header.
std::string scene(std::mt19937_64& random, int most_records = 400)
{
    std::string text = records(random, most_records);
    if (random() % 4 == 0)
        text.resize(text.size() - random() % (text.size() + 1));
    return SceneText().str() + text;
}

// Read with a reader and a frame kept from scene to scene, as a run reads them.
void expect_read_as_word_by_word(const TempDir& dir, const std::string& text, SceneReader& reader, Frame& frame,
                                 std::size_t& beads)
{
    const std::string path = dir.write("scene.pov", text);
    reader.read(path, frame);
    std::vector<Bead> got;
    for (std::size_t bead = 0; bead < frame.beads(); ++bead)
        got.push_back({bits_of(frame.x[bead]), bits_of(frame.y[bead]), bits_of(frame.z[bead]), frame.type[bead]});
    const std::vector<Bead> expected = read_word_by_word(text);
    ASSERT_EQ(got.size(), expected.size());
    ASSERT_TRUE(got == expected);
    beads += got.size();
}

TEST(SceneReader, RecordsReadAsTheWordByWordReadsReadThem)
{
    TempDir dir;
    std::mt19937_64 random(20261222);
    SceneReader reader;
    Frame frame;
    std::size_t beads = 0;
    for (int case_number = 0; case_number < 2000; ++case_number) {
        SCOPED_TRACE("scene " + std::to_string(case_number));
        expect_read_as_word_by_word(dir, scene(random), reader, frame, beads);
        if (HasFatalFailure())
            return;
    }
    EXPECT_GT(beads, 50000u); // most scenes hold many records before a fault ends them
}

// Every kernel of the record scanner that the processor has reads the records the cursor reads,
// bit for bit, stops where the cursor would go on (only white space between), and agrees with the
// others on why it stops.
// The bytes after the text are random: nothing may depend on them.
TEST(RecordScanner, KernelsReadWhatTheCursorReads)
{
    std::mt19937_64 random(77);
    std::size_t beads = 0;
    for (int case_number = 0; case_number < 3000; ++case_number) {
        SCOPED_TRACE("text " + std::to_string(case_number));
        std::string text = records(random, 300, case_number % 2 == 1);
        text.resize(text.size() - random() % (text.size() / 8 + 1));
        std::string buffer = text;
        for (std::size_t extra = 0; extra < RecordScanner::Padding; ++extra)
            buffer += "0123456789 .-e\n"[random() % 16];
        ASSERT_EQ(scanner_disagreement(buffer.data(), text.size(), beads), "");
    }
    EXPECT_GT(beads, 30000u); // most texts hold many records before a fault stops the scan
}

// Every colour word and many near ones, the longest ones included, give each kernel the type index
// of their word whatever follows the white space after them.
TEST(RecordScanner, ColourWordsGiveTheirTypeIndex)
{
    const std::string words[] = {"Red}", "Orange}", "Yellow}", "Green}", "Blue}", "BlueViolet}", "Violet}", "Cyan}",
                                 "Magenta}", "Gray05}", "Gray10}", "Gray15}", "Red", "Red}}", "red}", "Gray05",
                                 "Gray25}", "Grey10}", "BlueViolet}}", "BlueVioleT}", "Xed}", "R", "}", "Cyan}Red}",
                                 "Magenta}Magenta}", "123456789012345", "1234567890123456", "12345678901234567"};
    for (const std::string& word : words)
        for (const char* after : {" ", "\n", "\t Red}", "\rBlue}"}) {
            SCOPED_TRACE(word + " then " + std::to_string(after[0]));
            const std::string text = word + after + std::string(16, 'x');
            for (const RecordScanner::Kernel kernel : beadcast::all_kernels)
                EXPECT_EQ(RecordScanner::colour_type(text.data(), kernel), ReadPovFile::TypeIndex(word))
                    << beadcast::kernel_name(kernel);
        }
}

// A scan remembers the words it did not find at once, and finds the usual colour words by the bytes
// that follow them in a record of the usual layout. Words that share those bytes, or are followed by
// other white space, still give the type index of their own word, whatever came before them.
TEST(RecordScanner, WordsFoundQuicklyGiveTheirOwnType)
{
    // Each colour word with the white space after it, in records one after the other.
    const std::vector<std::vector<std::string>> runs = {
        {"White} ", "White} ", "White}} ", "White}\t", "White} ", "White}x ", "Whit ", "White} "},
        {"Gray10} ", "Gray1 ", "Gray10}\n", "Gray10}x ", "Gray100} ", "Gray15} ", "Magenta}} ", "Magenta} "},
        {"Red}\t", "Red}\t", "Red} ", "Red}} ", "Red}}} ", "Red}\n", "Red} "},
        {"Blue} ", "BlueV ", "BlueViolet} ", "BlueViolet}} ", "Blue}} ", "Blue}\r"},
        {"BlueVioletBlue} ", "BlueVioletBlue} ", "BlueVioletBlueV} ", "BlueVioletBlueV} ", "Cyan} "},
        {"R ", "R ", "Re ", "Red ", "Red} ", "} ", "}} "},
    };
    for (std::size_t row = 0; row < runs.size(); ++row) {
        SCOPED_TRACE("run " + std::to_string(row));
        // Each record's x is its place in the run, which tells the records apart once they are
        // grouped by type.
        std::string text;
        std::vector<std::pair<int, double>> expected; // type index and x of each bead of the frame
        for (const std::string& colour : runs[row]) {
            const double x = static_cast<double>(expected.size()) + 0.5;
            text += "sphere { < " + std::to_string(x) + ", -2.25, 30.125 > 0.35 texture { pigment {color " + colour +
                    "} }\n";
            expected.emplace_back(ReadPovFile::TypeIndex(colour.substr(0, colour.size() - 1)), x);
        }
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // Words enough after the last record that the scan needs not stop before it.
        for (int word = 0; word < 20; ++word)
            text += "sphere ";
        const std::string buffer = text + std::string(RecordScanner::Padding, ' ');
        for (const RecordScanner::Kernel kernel : beadcast::all_kernels) {
            SCOPED_TRACE(beadcast::kernel_name(kernel));
            beadcast::Frame frame;
            beadcast::RecordColumns records(frame, {});
            RecordScanner::scan(buffer.data(), text.size(), records, kernel);
            records.finish();
            std::vector<std::pair<int, double>> beads;
            for (std::size_t bead = 0; bead < frame.beads(); ++bead)
                beads.emplace_back(frame.type[bead], frame.x[bead]);
            EXPECT_EQ(beads, expected);
        }
    }
}

// The file is read in pieces; records that straddle two pieces, and lines, words and white space
// longer than a piece, read as in one piece.
TEST(SceneReader, LargeScenesReadInPiecesAsInOne)
{
    TempDir dir;
    std::mt19937_64 random(5);
    SceneReader reader;
    Frame frame;
    std::size_t beads = 0;
    // Records with no fault in them, so that reading goes on to the end.
    std::string records;
    const std::vector<std::string> spaces = {" ", " ", " ", "\n", "\t", "\r\n"};
    for (int record = 0; record < 8000; ++record)
        for (const std::string& word : {std::string("sphere"), std::string("{"), std::string("<"),
                                        std::to_string(random() % 30) + "." + std::to_string(random() % 100000) + ",",
                                        std::to_string(random() % 30) + ",", "-" + std::to_string(random() % 30),
                                        std::string(">"), std::string("0.35"), std::string("texture"),
                                        std::string("{"), std::string("pigment"), std::string("{color"),
                                        pick(random, {"Red}", "Cyan}", "Gray10}", "White}"}), std::string("}"),
                                        std::string("}")})
            records += word + pick(random, spaces);
    const std::string header = SceneText().str();
    const std::size_t line_19 = header.find("box");
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"many records", header + records},
        {"a first line longer than a piece", std::string(200000, 'h') + "\n" + header.substr(header.find('\n') + 1) + records},
        {"box words spread over many lines", header.substr(0, line_19) + std::string(150000, '\n') + header.substr(line_19) + records},
        {"a word longer than a piece", header + records.substr(0, records.find("sphere", 70000)) +
                                            " sphere { < 1, 2, 3 > " + std::string(300000, 'w') +
                                            " x x x x Red} } } " + records},
        {"white space longer than a piece",
         header + records.substr(0, records.find("sphere", 1000)) + std::string(140000, ' ') + records},
        {"a scene cut inside a number", header + records.substr(0, records.find(',', 131072))},
    };
    for (const auto& scene_case : cases) {
        SCOPED_TRACE(scene_case.name);
        expect_read_as_word_by_word(dir, scene_case.text, reader, frame, beads);
        const ReadPovFile fresh(dir.file("scene.pov"));
        EXPECT_EQ(fresh.X.size(), read_word_by_word(scene_case.text).size());
    }
    EXPECT_GT(beads, 5 * 8000u + 1000);
}

} // namespace
