#include "ReadPovFile.h"

#include "RecordScanner.h"
#include "SceneCursor.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads the whole file into the workspace's buffer with as few reads as its size allows.
// Returns false when the file cannot be opened or read (a directory included).
bool read_whole_file(const std::string& path, std::unique_ptr<char[]>& buffer, std::size_t& capacity,
                     std::size_t& length)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    std::size_t expected = 0;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        expected = static_cast<std::size_t>(info.st_size);

    length = 0;
    bool ok = true;
    for (;;) {
        // One byte of room beyond the expected size shows the end of the file in the same read.
        if (capacity < expected + 1 || capacity == length) {
            const std::size_t grown = std::max({expected + 1, capacity * 2, std::size_t{1} << 16});
            std::unique_ptr<char[]> larger(new char[grown]);
            if (length)
                std::memcpy(larger.get(), buffer.get(), length);
            buffer = std::move(larger);
            capacity = grown;
        }
        const ssize_t got = ::read(fd, buffer.get() + length, capacity - length);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        if (got == 0)
            break;
        length += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return ok;
}

} // namespace

ReadPovFile::ReadPovFile(std::string path)
{
    Workspace workspace;
    Read(path, workspace);
}

ReadPovFile::ReadPovFile(std::string path, Workspace& workspace)
{
    Read(path, workspace);
}

void ReadPovFile::Read(const std::string& path, Workspace& workspace)
{
    std::size_t length = 0;
    if (!read_whole_file(path, workspace.text, workspace.capacity, length)) {
        std::cout << path << " does not exist \n";
        return;
    }
    Parse(std::string_view(workspace.text.get(), length), workspace);
}

void ReadPovFile::Parse(std::string_view text, Workspace& workspace)
{
    SceneCursor cursor(text);
    for (int line = 0; line < 18; ++line)
        cursor.skip_line();

    // Line 19: five words, then three numbers, each of the last two after one separator character.
    // Numbers that cannot be read stay 0, and nothing after them is read.
    Box.assign(3, 0.0);
    bool readable = true;
    for (int word = 0; word < 5 && readable; ++word)
        readable = cursor.skip_word();
    for (int axis = 0; axis < 3 && readable; ++axis)
        readable = (axis == 0 || cursor.skip_char()) && cursor.next_number(Box[axis]);
    if (!readable)
        return;
    cursor.skip_line();
    for (int line = 0; line < 3; ++line)
        cursor.skip_line();

    // Bead records of 17 tokens: x, y and z at positions 4, 6 and 8, the colour word at 15.
    // Reading ends at the first record that is cut short or lacks a number; that record is dropped.
    auto& xs = workspace.x;
    auto& ys = workspace.y;
    auto& zs = workspace.z;
    auto& types = workspace.type;
    xs.clear();
    ys.clear();
    zs.clear();
    types.clear();
    std::array<std::size_t, TypeCount> count{};
    for (;;) {
        double x, y, z;
        std::string_view colour;
        RecordScanner::Record record;
        std::size_t length = 0;
        if (cursor.left() >= RecordScanner::Span && (length = RecordScanner::scan(cursor.position(), record))) {
            cursor.skip(length);
            x = record.x;
            y = record.y;
            z = record.z;
            colour = record.colour;
        } else {
            if (!(cursor.skip_word() && cursor.skip_word() && cursor.skip_word() && cursor.next_number(x) &&
                  cursor.skip_word() && cursor.next_number(y) && cursor.skip_word() && cursor.next_number(z)))
                break;
            bool complete = true;
            for (int position = 9; position <= 14 && complete; ++position)
                complete = cursor.skip_word();
            if (!(complete && cursor.next_word(colour) && cursor.skip_word() && cursor.skip_word()))
                break;
        }
        const int type = TypeIndex(colour);
        xs.push_back(x);
        ys.push_back(y);
        zs.push_back(z);
        types.push_back(static_cast<unsigned char>(type));
        ++count[type];
    }

    // Group by type with one stable counting pass: each type's beads start where the smaller types end.
    std::array<std::size_t, TypeCount> next{};
    for (int type = 1; type < TypeCount; ++type)
        next[type] = next[type - 1] + count[type - 1];
    const std::size_t beads = xs.size();
    X.resize(beads);
    Y.resize(beads);
    Z.resize(beads);
    ID.resize(beads);
    for (std::size_t bead = 0; bead < beads; ++bead) {
        const std::size_t slot = next[types[bead]]++;
        X[slot] = xs[bead];
        Y[slot] = ys[bead];
        Z[slot] = zs[bead];
        ID[slot] = types[bead];
    }
}

std::vector<int> ReadPovFile::MakeIDList(std::vector<std::string> words)
{
    std::vector<int> types;
    types.reserve(words.size());
    for (const std::string& word : words)
        types.push_back(TypeIndex(word));
    return types;
}

int ReadPovFile::TypeIndex(std::string_view word)
{
    // Told apart by length and one distinguishing byte; one comparison confirms the candidate.
    const auto is = [word](std::string_view colour) { return word == colour; };
    switch (word.size()) {
    case 4:
        return is("Red}") ? 0 : 12;
    case 5:
        if (word[0] == 'B')
            return is("Blue}") ? 4 : 12;
        return is("Cyan}") ? 7 : 12;
    case 6:
        return is("Green}") ? 3 : 12;
    case 7:
        switch (word[0]) {
        case 'O':
            return is("Orange}") ? 1 : 12;
        case 'Y':
            return is("Yellow}") ? 2 : 12;
        case 'V':
            return is("Violet}") ? 6 : 12;
        case 'G':
            if (is("Gray05}"))
                return 9;
            if (is("Gray10}"))
                return 10;
            return is("Gray15}") ? 11 : 12;
        }
        return 12;
    case 8:
        return is("Magenta}") ? 8 : 12;
    case 11:
        return is("BlueViolet}") ? 5 : 12;
    }
    return 12;
}
