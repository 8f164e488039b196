// Makes the colour tables of the viewers from the bead types of frame/BeadTypes.h, the one table
// written by hand: the PyMOL script's, the VMD script's, the page's and the one docs/viewing.md
// shows, each between two marker lines of its file, and leaves the rest of the file as it is. The
// files are served and installed as they stand in the repository, so the tables made are kept
// there, and a test holds them to this.
//
//   beadcast-viewer-colours check FILE...   exits 1, naming the first line that differs, where a
//                                           file's table is not the one made now
//   beadcast-viewer-colours write FILE...   writes the table of each file anew
//
// The file's extension says which table it holds: .pml, .vmd, .js or .md.

#include "frame/BeadTypes.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using beadcast::colour_count;

constexpr const char* begin_text =
    "The table below is made from src/frame/BeadTypes.h by tools/viewer_colours.cpp: change it there.";
constexpr const char* end_text = "End of the table made from src/frame/BeadTypes.h.";

// A channel in the fewest digits that read back as the same double, with a decimal point always:
// "1.0", "0.5", "0.62352".
std::string channel(double value)
{
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    std::string text(digits, end);
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

// Each type's residue number (its index plus one, as the structure file numbers it), its name in
// the table and its colour; unknown_type last, under the name the table gives it.
struct Row {
    int residue;
    std::string name;
    beadcast::Rgb rgb;
};
std::vector<Row> rows(const std::string& unknown_name)
{
    std::vector<Row> all;
    for (int type = 0; type < colour_count; ++type)
        all.push_back({type + 1, std::string(beadcast::colour_name(type)), beadcast::bead_types[type].rgb});
    all.push_back({beadcast::unknown_type + 1, unknown_name, beadcast::unknown_rgb});
    return all;
}

std::string pymol_table()
{
    std::ostringstream text;
    for (const Row& row : rows("unknown"))
        text << "set_color beadcast_" << row.name << ", [" << channel(row.rgb.red) << ", " << channel(row.rgb.green)
             << ", " << channel(row.rgb.blue) << "]\n";
    for (const Row& row : rows("unknown"))
        text << "color beadcast_" << row.name << ", resn Pol and resi " << row.residue << "\n";
    return text.str();
}

std::string vmd_table()
{
    const std::vector<Row> all = rows("unknown");
    std::size_t width = 0;
    for (const Row& row : all)
        width = std::max(width, row.name.size());
    std::ostringstream text;
    text << "set beadcast_colours {\n";
    for (const Row& row : all) {
        const std::string residue = std::to_string(row.residue);
        text << "    " << residue << std::string(3 - std::min<std::size_t>(residue.size(), 2), ' ') << row.name
             << std::string(width + 1 - row.name.size(), ' ') << "{" << channel(row.rgb.red) << " "
             << channel(row.rgb.green) << " " << channel(row.rgb.blue) << "}\n";
    }
    text << "}\n";
    return text.str();
}

std::string page_table()
{
    std::ostringstream text;
    text << "export const BEAD_TYPES = [\n";
    for (const Row& row : rows("any other word"))
        text << "  { resno: " << row.residue << ", word: \"" << row.name << "\", rgb: [" << channel(row.rgb.red) << ", "
             << channel(row.rgb.green) << ", " << channel(row.rgb.blue) << "] },\n";
    text << "];\n";
    return text.str();
}

// The table of docs/viewing.md, in Markdown: every column a reader of the scripts and the page
// needs, the channels without a decimal point where they are whole.
std::string documentation_table()
{
    const auto plain = [](double value) {
        char digits[32];
        return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    };
    // Blank lines around it, so that no reader of Markdown takes the marker lines into the table.
    std::ostringstream text;
    text << "\n| colour word | type index | residue number | atom name | colour (RGB) | VMD ColorID |\n"
         << "| --- | ---: | ---: | --- | --- | ---: |\n";
    for (const Row& row : rows("any other word")) {
        const int type = row.residue - 1;
        const bool word = type < colour_count;
        // viewers/beadcast.vmd draws residue N in ColorID 16 + N.
        text << "| " << (word ? "`" + std::string(beadcast::bead_types[type].colour_word) + "`" : row.name) << " | "
             << type << " | " << row.residue << " | " << beadcast::atom_name(type) << " | " << plain(row.rgb.red)
             << ", " << plain(row.rgb.green) << ", " << plain(row.rgb.blue) << (word ? "" : " (white)") << " | "
             << 16 + row.residue << " |\n";
    }
    text << "\n";
    return text.str();
}

bool ends_with(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The lines of a text, each with its line end.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

// Checks or writes the table of one file; false, having said why, when the file's table is not the
// one made now (check) or the file cannot be read or written.
bool follow(const std::string& path, bool write)
{
    std::string comment, closing, table;
    if (ends_with(path, ".pml"))
        comment = "#", table = pymol_table();
    else if (ends_with(path, ".vmd"))
        comment = "#", table = vmd_table();
    else if (ends_with(path, ".js"))
        comment = "//", table = page_table();
    else if (ends_with(path, ".md"))
        comment = "<!--", closing = " -->", table = documentation_table();
    else {
        std::cout << path << ": not a .pml, .vmd, .js or .md file\n";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in) {
        std::cout << path << ": cannot be read\n";
        return false;
    }

    const std::string begin_line = comment + " " + begin_text + closing + "\n";
    const std::string end_line = comment + " " + end_text + closing + "\n";
    const std::size_t begin = text.find(begin_line);
    const std::size_t end = begin == std::string::npos ? begin : text.find(end_line, begin);
    if (end == std::string::npos) {
        std::cout << path << ": no lines \"" << begin_line.substr(0, begin_line.size() - 1) << "\" and \""
                  << end_line.substr(0, end_line.size() - 1) << "\" around a table\n";
        return false;
    }
    const std::size_t start = begin + begin_line.size();
    const std::string found = text.substr(start, end - start);
    if (found == table)
        return true;

    if (!write) {
        const std::vector<std::string> had = lines_of(found), made = lines_of(table);
        std::size_t line = 0;
        while (line < had.size() && line < made.size() && had[line] == made[line])
            ++line;
        const auto number = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(start), '\n') + 1 +
                            static_cast<long>(line);
        const auto shown = [](const std::vector<std::string>& lines, std::size_t at) {
            if (at >= lines.size())
                return std::string("(no line)");
            const std::string line = lines[at].substr(0, lines[at].size() - (lines[at].back() == '\n'));
            return line.empty() ? std::string("(an empty line)") : line;
        };
        std::cout << path << ":" << number << ": the colour table is not the one made from src/frame/BeadTypes.h\n"
                  << "  found: " << shown(had, line) << "\n  made:  " << shown(made, line) << "\n"
                  << "Make it anew with: cmake --build BUILD --target viewer-colours\n";
        return false;
    }

    // Whole or not at all: the new text under a name of its own, then renamed over the file.
    const std::string temporary = path + ".colours";
    std::ofstream out(temporary, std::ios::binary);
    out << text.substr(0, start) << table << text.substr(end);
    out.close();
    if (!out || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        std::cout << path << ": cannot be written\n";
        return false;
    }
    std::cout << "Made the colour table of " << path << " anew\n";
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if ((command != "check" && command != "write") || argc < 3) {
        std::cout << "usage: beadcast-viewer-colours check|write FILE...\n";
        return 2;
    }
    bool followed = true;
    for (int file = 2; file < argc; ++file)
        followed = follow(argv[file], command == "write") && followed;
    return followed ? 0 : 1;
}
