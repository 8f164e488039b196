#include "scene/ReadPovFile.h"

#include "scene/SceneCursor.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads of up to 64 KiB: larger ones copy from the page cache markedly slower, and a window of this
// size stays in the processor's cache while it is parsed.
constexpr std::size_t read_size = std::size_t{1} << 16;

// A scene is a regular file, or a pipe that another program writes a scene into. Anything else
// that opens is none: a folder, or a device such as /dev/zero, whose reading would never end.
// Also gives the size of a regular file, 0 for a pipe.
bool is_scene(int fd, std::size_t& size)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode)))
        return false;
    size = S_ISREG(info.st_mode) && info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
    return true;
}

// Closes the file at the end of the scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

// The part of a scene file read so far that is not yet parsed: the bytes from `start` to `length`
// of the workspace's buffer. The file is read front to back in pieces; the buffer grows only when a
// single step of the layout (the lines before the records, or one record) does not fit.
class ReadPovFile::FileWindow {
public:
    FileWindow(int fd, std::unique_ptr<char[]>& buffer, std::size_t& capacity)
        : fd_(fd), buffer_(buffer), capacity_(capacity)
    {
    }

    std::string_view rest() const { return std::string_view(buffer_.get() + start, length_ - start); }
    bool at_end_of_file() const { return end_of_file_; }
    bool failed() const { return failed_; }

    // Moves the unparsed bytes to the front and reads more after them. False when nothing more can
    // come: the end of the file, or a read error.
    bool read_more()
    {
        if (end_of_file_)
            return false;
        if (start) {
            std::memmove(buffer_.get(), buffer_.get() + start, length_ - start);
            length_ -= start;
            start = 0;
        }
        // A step longer than a piece (a huge word) is read again after every read, so a read takes
        // at least as much as is already waiting: the bytes looked at stay linear in the step's length.
        const std::size_t piece = std::max(read_size, length_);
        if (capacity_ - length_ < std::max(read_size / 2, length_)) {
            const std::size_t grown = std::max(capacity_ * 2, read_size);
            // Zeroed, padding included: the record scanner loads a few bytes past the text.
            std::unique_ptr<char[]> larger(new char[grown + RecordScanner::Padding]());
            if (length_)
                std::memcpy(larger.get(), buffer_.get(), length_);
            buffer_ = std::move(larger);
            capacity_ = grown;
        }
        for (;;) {
            const ssize_t got = ::read(fd_, buffer_.get() + length_, std::min(capacity_ - length_, piece));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                failed_ = got < 0;
                end_of_file_ = true;
                return false;
            }
            length_ += static_cast<std::size_t>(got);
            return true;
        }
    }

    std::size_t start = 0;

private:
    int fd_;
    std::unique_ptr<char[]>& buffer_;
    std::size_t& capacity_;
    std::size_t length_ = 0;
    bool end_of_file_ = false;
    bool failed_ = false;
};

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
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    FileWindow window(file.get(), workspace.text, workspace.capacity);
    // A file that cannot be opened or read (no scene, a read error on the way) gives no lists at all.
    std::size_t size = 0;
    if (file.get() < 0 || !is_scene(file.get(), size) || (!window.read_more() && window.failed()) ||
        !Parse(window, workspace, size)) {
        Box.clear();
        X.clear();
        Y.clear();
        Z.clear();
        ID.clear();
        std::cout << path << " does not exist \n";
    }
}

bool ReadPovFile::Parse(FileWindow& window, Workspace& workspace, std::size_t size)
{
    // Every step below is read again with more of the file when it looked as far as the end of
    // what was read, until it fits or the file has ended: the result is that of the whole file.
    bool readable;
    for (;;) {
        SceneCursor cursor(window.rest());
        for (int line = 0; line < 18; ++line)
            cursor.skip_line();

        // Line 19: five words, then three numbers, each of the last two after one separator
        // character. Numbers that cannot be read stay 0, and nothing after them is read.
        Box.assign(3, 0.0);
        readable = true;
        for (int word = 0; word < 5 && readable; ++word)
            readable = cursor.skip_word();
        for (int axis = 0; axis < 3 && readable; ++axis)
            readable = (axis == 0 || cursor.skip_char()) && cursor.next_number(Box[axis]);
        if (readable) {
            cursor.skip_line();
            for (int line = 0; line < 3; ++line)
                cursor.skip_line();
        }
        if (!cursor.reached_end() || !window.read_more()) {
            window.start += static_cast<std::size_t>(cursor.position() - window.rest().data());
            break;
        }
    }
    if (window.failed())
        return false;
    if (!readable)
        return true;

    // Bead records; reading ends at the first record that is cut short or lacks a number, and that
    // record is dropped. Records of the usual shape are read many at a time; any other, and the last
    // ones of what was read, word by word.
    auto& records = workspace.records;
    records.clear();
    // Room for as many records as the file can hold, up to four million, taken at once: memory that is
    // not written to costs nothing, while growing would copy it again and again.
    records.reserve(std::min(size / RecordScanner::ShortestRecord + 1, std::size_t{1} << 22));
    for (;;) {
        const std::string_view text = window.rest();
        const RecordScanner::Result result = RecordScanner::scan(text.data(), text.size(), records);
        window.start += result.length;
        if (result.stop == RecordScanner::Stop::EndOfText && !window.at_end_of_file()) {
            window.read_more();
            continue;
        }
        const std::string_view rest = window.rest();
        SceneCursor cursor(rest);
        double x, y, z;
        std::string_view colour;
        const bool complete = RecordScanner::read_record(cursor, x, y, z, colour);
        // Reading more moves the unread bytes to the front of the buffer, also when it finds the
        // end of the file, so the record is read again from where it now stands: the colour
        // word is a view into the buffer.
        if (cursor.reached_end() && !window.at_end_of_file()) {
            window.read_more();
            continue;
        }
        if (!complete)
            break;
        window.start += static_cast<std::size_t>(cursor.position() - rest.data());
        records.append(x, y, z, TypeIndex(colour));
    }
    if (window.failed())
        return false;

    // Group by type with one stable counting pass: each type's beads start where the smaller types end.
    static_assert(RecordScanner::Records::TypeCount == TypeCount, "one type index per colour word, and 12");
    const auto& count = records.count;
    std::array<std::size_t, TypeCount> next{};
    for (int type = 1; type < TypeCount; ++type)
        next[type] = next[type - 1] + count[type - 1];
    const std::size_t beads = records.size();
    const double* const xs = records.x();
    const double* const ys = records.y();
    const double* const zs = records.z();
    const unsigned char* const types = records.type();
    X.swap(workspace.spare_x);
    Y.swap(workspace.spare_y);
    Z.swap(workspace.spare_z);
    ID.swap(workspace.spare_id);
    X.resize(beads);
    Y.resize(beads);
    Z.resize(beads);
    ID.resize(beads);
    // Each type's indices are one run. The coordinates go to their places one list at a time: a
    // pass that scatters into 13 places at once keeps its writes in the cache, one into 39 does not.
    for (int type = 0; type < TypeCount; ++type)
        std::fill(ID.begin() + static_cast<std::ptrdiff_t>(next[type]),
                  ID.begin() + static_cast<std::ptrdiff_t>(next[type] + count[type]), type);
    auto& slots = workspace.slots;
    slots.resize(beads);
    for (std::size_t bead = 0; bead < beads; ++bead)
        slots[bead] = static_cast<std::uint32_t>(next[types[bead]]++);
    for (std::size_t bead = 0; bead < beads; ++bead)
        X[slots[bead]] = xs[bead];
    for (std::size_t bead = 0; bead < beads; ++bead)
        Y[slots[bead]] = ys[bead];
    for (std::size_t bead = 0; bead < beads; ++bead)
        Z[slots[bead]] = zs[bead];
    return true;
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
    return RecordScanner::type_of(word);
}
