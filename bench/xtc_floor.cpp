// The floor of the conversion benchmark: writes a scene series to an .xtc file with xdrfile's
// write_xtc alone, from coordinates that are already in memory. Only the writing is timed, so the
// time printed is what the compression costs and what no converter can avoid.
//
//   beadcast-xtc-floor OUT.xtc FIRST SCENE...
//
// The scenes are read first, untimed, by a plain reader of its own that knows only the layout the
// simulation writes (words split at white space, numbers by strtod), so that the benchmark's check
// that both .xtc files are identical also checks the converter's reading. Frame i gets step i and
// time FIRST + i; every bead goes out grouped by colour in the converter's order. Prints the seconds
// that opening, writing every frame and closing took. Linked against our xdrfile, it compresses
// with the loops that the converter chooses (BEADCAST_KERNEL included).

#if defined(BEADCAST_FLOOR_CHOOSES_LOOPS)
#include "convert/CompressionLoops.h"
#endif

#include <xdrfile.h>
#include <xdrfile_xtc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const colours[] = {"Red}",   "Orange}", "Yellow}", "Green}",  "Blue}",   "BlueViolet}",
                               "Violet}", "Cyan}",  "Magenta}", "Gray05}", "Gray10}", "Gray15}"};

struct Frame {
    float box[3] = {0, 0, 0};
    std::vector<float> xyz;
};

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The white-space separated words of the text from `at` on.
std::vector<std::string> words(const std::string& text, std::size_t at)
{
    std::vector<std::string> out;
    while (at < text.size()) {
        while (at < text.size() && is_space(text[at]))
            ++at;
        const std::size_t start = at;
        while (at < text.size() && !is_space(text[at]))
            ++at;
        if (at > start)
            out.emplace_back(text, start, at - start);
    }
    return out;
}

std::size_t after_lines(const std::string& text, int lines)
{
    std::size_t at = 0;
    for (int line = 0; line < lines && at < text.size(); ++line) {
        const std::size_t feed = text.find('\n', at);
        at = feed == std::string::npos ? text.size() : feed + 1;
    }
    return at;
}

int type_of(const std::string& word)
{
    for (int type = 0; type < 12; ++type)
        if (word == colours[type])
            return type;
    return 12;
}

// Reads a scene as the scene generator writes it: the box after the fifth word of line 19, then records
// "sphere { < x, y, z > 0.35 texture { pigment {color Red} } }" of 15 words, with x, y and z in
// words 4 to 6 (strtod stops at the comma) and the colour in word 13.
bool read_scene(const char* path, Frame& frame)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    std::string text;
    char chunk[1 << 16];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, got);
    std::fclose(file);

    const std::size_t box_line = after_lines(text, 18);
    const std::string line19 = text.substr(box_line, after_lines(text, 19) - box_line);
    const std::vector<std::string> box_words = words(line19, 0);
    if (box_words.size() < 6)
        return false;
    std::string numbers;
    for (std::size_t w = 5; w < box_words.size(); ++w)
        numbers += box_words[w] + " ";
    const char* at = numbers.c_str();
    for (int axis = 0; axis < 3; ++axis) {
        char* stop;
        frame.box[axis] = static_cast<float>(std::strtod(at, &stop));
        at = stop;
        while (*at == ' ')
            ++at;
        if (*at)
            ++at; // the separator
    }

    // Records are walked word by word; a record cut short at the end is dropped.
    std::vector<std::vector<float>> by_type(13);
    std::size_t word_at = after_lines(text, 22);
    float centre[3] = {0, 0, 0};
    int type = 12;
    for (int position = 0;; position = position == 14 ? 0 : position + 1) {
        while (word_at < text.size() && is_space(text[word_at]))
            ++word_at;
        const std::size_t start = word_at;
        while (word_at < text.size() && !is_space(text[word_at]))
            ++word_at;
        if (word_at == start)
            break;
        if (position >= 3 && position <= 5)
            centre[position - 3] = static_cast<float>(std::strtod(text.c_str() + start, nullptr));
        else if (position == 12)
            type = type_of(text.substr(start, word_at - start));
        else if (position == 14)
            by_type[type].insert(by_type[type].end(), centre, centre + 3);
    }
    for (const auto& group : by_type)
        frame.xyz.insert(frame.xyz.end(), group.begin(), group.end());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: beadcast-xtc-floor OUT.xtc FIRST SCENE...\n");
        return 2;
    }
    const int first = std::atoi(argv[2]);
    std::vector<Frame> frames(static_cast<std::size_t>(argc - 3));
    for (int i = 3; i < argc; ++i)
        if (!read_scene(argv[i], frames[static_cast<std::size_t>(i - 3)])) {
            std::fprintf(stderr, "beadcast-xtc-floor: cannot read %s\n", argv[i]);
            return 1;
        }

#if defined(BEADCAST_FLOOR_CHOOSES_LOOPS)
    beadcast::CompressionLoops::use_chosen();
#endif
    const auto start = std::chrono::steady_clock::now();
    XDRFILE* xtc = xdrfile_open(argv[1], "w");
    if (!xtc) {
        std::fprintf(stderr, "beadcast-xtc-floor: cannot open %s\n", argv[1]);
        return 1;
    }
    for (std::size_t i = 0; i < frames.size(); ++i) {
        Frame& frame = frames[i];
        matrix box = {{frame.box[0], 0, 0}, {0, frame.box[1], 0}, {0, 0, frame.box[2]}};
        const int natoms = static_cast<int>(frame.xyz.size() / 3);
        if (write_xtc(xtc, natoms, static_cast<int>(i), static_cast<float>(first + static_cast<int>(i)), box,
                      reinterpret_cast<rvec*>(frame.xyz.data()), 250.0f) != exdrOK) {
            std::fprintf(stderr, "beadcast-xtc-floor: write_xtc failed\n");
            return 1;
        }
    }
    xdrfile_close(xtc);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.6f\n", took.count());
    return 0;
}
