#include "index/TypeGroups.h"

#include <charconv>
#include <climits>
#include <cstddef>

namespace beadcast {

namespace {

// The next line from `at` on, without its line end (a carriage return before it included), and
// `at` moved past it. False at the end of the text.
bool next_line(std::string_view text, std::size_t& at, std::string_view& line)
{
    if (at >= text.size())
        return false;
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos)
        end = text.size();
    line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    at = end + 1;
    return true;
}

bool blank(std::string_view text)
{
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// A whole number that fills a field, blanks before and after it allowed: what "%5d" writes.
bool whole_number(std::string_view field, int& number)
{
    const std::size_t first = field.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return false;
    const std::size_t last = field.find_last_not_of(' ');
    const char* begin = field.data() + first;
    const char* end = field.data() + last + 1;
    if (*begin < '0' || *begin > '9')
        return false;
    const auto [stop, error] = std::from_chars(begin, end, number);
    return error == std::errc() && stop == end;
}

// The type of a bead line as the structure file writes it ("%5d%5s%5s%5d" and the coordinates):
// residue number type + 1, residue Pol, the type's atom name, atom number type + 1. The
// coordinates are not read; a wide one shifts the rest of its line, never these columns.
bool bead_type(std::string_view line, int& type)
{
    int number = 0;
    if (line.size() < 20 || !whole_number(line.substr(0, 5), number) || number < 1 || number > type_count)
        return false;
    const std::string_view atom = atom_name(number - 1);
    const std::string_view names = line.substr(5, 10);
    if (names.substr(0, 5) != "  Pol" || names.substr(10 - atom.size()) != atom
        || !blank(names.substr(5, 5 - atom.size())))
        return false;
    if (line.substr(15, 5) != line.substr(0, 5))
        return false;
    type = number - 1;
    return true;
}

void append_padded(std::string& out, int number, std::size_t width)
{
    char digits[16];
    const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    const std::size_t length = static_cast<std::size_t>(end - digits);
    if (length < width)
        out.append(width - length, ' ');
    out.append(digits, length);
}

} // namespace

bool TypeGroups::read(std::string_view text)
{
    fault_.clear();
    if (read_beads(text))
        return true;
    for (std::vector<int>& group : positions_)
        group.clear();
    return false;
}

bool TypeGroups::read_beads(std::string_view text)
{
    for (std::vector<int>& group : positions_)
        group.clear();

    std::size_t at = 0;
    std::string_view line;
    if (!next_line(text, at, line)) {
        fault_ = "it is empty";
        return false;
    }
    int count = 0;
    if (!next_line(text, at, line) || !whole_number(line, count)) {
        fault_ = "line 2 is not a bead count";
        return false;
    }
    for (int bead = 1; bead <= count; ++bead) {
        if (!next_line(text, at, line)) {
            fault_ = "it ends before bead " + std::to_string(bead) + " of " + std::to_string(count);
            return false;
        }
        int type = 0;
        if (!bead_type(line, type)) {
            fault_ = "line " + std::to_string(bead + 2) + " is not a bead line of beadcast's";
            return false;
        }
        positions_[type].push_back(bead);
    }
    if (!next_line(text, at, line) || blank(line)) {
        fault_ = "it has no box line after its " + std::to_string(count) + (count == 1 ? " bead" : " beads");
        return false;
    }
    // The box line may be the last of the text, without a line end.
    if (at < text.size() && !blank(text.substr(at))) {
        fault_ = "there is more after its box line, line " + std::to_string(static_cast<long long>(count) + 3);
        return false;
    }
    return true;
}

std::string TypeGroups::index_file() const
{
    std::size_t beads = 0;
    for (const std::vector<int>& group : positions_)
        beads += group.size();
    std::string out;
    out.reserve(beads * 5 + type_count * 24);
    for (int type = 0; type < type_count; ++type) {
        const std::vector<int>& group = positions_[type];
        if (group.empty())
            continue;
        out += "[ ";
        out += group_name(type);
        out += " ]";
        for (std::size_t k = 0; k < group.size(); ++k) {
            out += k % 15 == 0 ? '\n' : ' ';
            append_padded(out, group[k], 4);
        }
        out += '\n';
    }
    return out;
}

} // namespace beadcast
