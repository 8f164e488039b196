#include "scene/ReadPovFile.h"

#include "scene/RecordScanner.h"
#include "scene/SceneCursor.h"
#include "util/Interruptible.h"

#include <algorithm>
#include <array>
#include <iostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using beadcast::FileWindow;
using beadcast::RecordColumns;
using beadcast::RecordScanner;
using beadcast::SceneCursor;
using beadcast::type_count;

namespace {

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
    // A pipe's opening waits for its writer and its reads for what the writer writes, for as long
    // as the writer takes: a stop signal ends those waits. A file is read to its end, so that the
    // frame under way is finished first.
    struct stat named {};
    const bool pipe = ::stat(path.c_str(), &named) == 0 && S_ISFIFO(named.st_mode);
    const FileDescriptor file(pipe ? beadcast::Interruptible::open(path.c_str(), O_RDONLY | O_CLOEXEC)
                                   : ::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    FileWindow& window = workspace.window;
    window.reset(file.get(), pipe);
    // A file that cannot be opened or read (no scene, a read error on the way) gives no lists at all.
    std::size_t size = 0;
    if (file.get() < 0 || !is_scene(file.get(), size) || (!window.read_more() && window.failed()) ||
        !Parse(workspace, size)) {
        Box.clear();
        X.clear();
        Y.clear();
        Z.clear();
        ID.clear();
        // A read given up for a stop is no fault of the file's, and the run ends with it.
        if (!beadcast::Interruptible::stop_signal())
            std::cout << path << " does not exist \n";
        return;
    }
    read_ = true;
}

// Every step of the layout is read again with more of the file when it looked as far as the end of
// what was read, until it fits or the file has ended: the result is that of the whole file.
bool ReadPovFile::Parse(Workspace& workspace, std::size_t size)
{
    FileWindow& window = workspace.window;
    const bool records_follow = ReadHeader(window);
    if (window.failed())
        return false;
    if (!records_follow)
        return true;
    RecordColumns& records = workspace.records;
    records.clear();
    if (workspace.counted) {
        std::size_t beads = 0;
        for (const std::size_t count : workspace.last_count)
            beads += count;
        TakeLists(workspace, beads);
        records.group_into(X.data(), Y.data(), Z.data(), workspace.last_count);
    }
    ReadRecords(window, records, size);
    if (window.failed())
        return false;
    GroupByType(workspace);
    return true;
}

bool ReadPovFile::ReadHeader(FileWindow& window)
{
    for (;;) {
        SceneCursor cursor(window.rest());
        Box.assign(3, 0.0);
        const bool records_follow = beadcast::read_header(cursor, Box.data());
        if (!cursor.reached_end() || !window.read_more()) {
            window.consume(static_cast<std::size_t>(cursor.position() - window.rest().data()));
            return records_follow;
        }
    }
}

// Records of the usual shape are read many at a time; any other, and the last ones of what was
// read, word by word. Reading ends at the first record that is cut short or lacks a number, and
// that record is dropped.
void ReadPovFile::ReadRecords(FileWindow& window, RecordColumns& records, std::size_t size)
{
    // Room for as many records as the file can hold, up to four million, taken at once: memory that is
    // not written to costs nothing, while growing would copy it again and again.
    records.reserve(std::min(size / beadcast::shortest_record + 1, std::size_t{1} << 22));
    for (;;) {
        const std::string_view text = window.rest();
        const RecordScanner::Result result = RecordScanner::scan(text.data(), text.size(), records);
        window.consume(result.length);
        if (result.stop == RecordScanner::Stop::EndOfText && !window.at_end_of_file()) {
            window.read_more();
            continue;
        }
        double centre[3];
        int type;
        std::size_t length;
        switch (beadcast::read_complete_record(window.rest(), window.at_end_of_file(), centre, type, length)) {
        case beadcast::RecordRead::NeedsMore:
            window.read_more();
            continue;
        case beadcast::RecordRead::Failed:
            return;
        case beadcast::RecordRead::Complete:
            window.consume(length);
            records.append(centre[0], centre[1], centre[2], type);
        }
    }
}

void ReadPovFile::TakeLists(Workspace& workspace, std::size_t beads)
{
    if (!lists_taken_) {
        X.swap(workspace.spare_x);
        Y.swap(workspace.spare_y);
        Z.swap(workspace.spare_z);
        ID.swap(workspace.spare_id);
        lists_taken_ = true;
    }
    X.resize(beads);
    Y.resize(beads);
    Z.resize(beads);
    ID.resize(beads);
}

// One stable counting pass: each type's beads start where the smaller types end.
void ReadPovFile::GroupByType(Workspace& workspace)
{
    RecordColumns& records = workspace.records;
    const auto& count = records.count;
    counts_ = count;
    workspace.last_count = count;
    workspace.counted = true;
    std::array<std::size_t, type_count> next{};
    for (int type = 1; type < type_count; ++type)
        next[type] = next[type - 1] + count[type - 1];
    const std::size_t beads = records.size();
    // Placed as they were read, in runs as long as the scene before had; otherwise back in the
    // columns, before the lists they were placed in change their size.
    const bool grouped = records.grouped();
    if (!grouped)
        records.ungroup();
    TakeLists(workspace, beads);
    // Each type's indices are one run.
    for (int type = 0; type < type_count; ++type)
        std::fill(ID.begin() + static_cast<std::ptrdiff_t>(next[type]),
                  ID.begin() + static_cast<std::ptrdiff_t>(next[type] + count[type]), type);
    if (grouped)
        return;
    const double* const xs = records.x();
    const double* const ys = records.y();
    const double* const zs = records.z();
    const unsigned char* const types = records.type();
    // The coordinates go to their places one list at a time: a pass over the whole scene that
    // scatters into 13 places at once keeps its writes in the cache, one into 39 does not.
    // The pass that finds each bead's place also takes its x there.
    auto& slots = workspace.slots;
    slots.resize(beads);
    for (std::size_t bead = 0; bead < beads; ++bead) {
        const auto slot = static_cast<std::uint32_t>(next[types[bead]]++);
        slots[bead] = slot;
        X[slot] = xs[bead];
    }
    for (std::size_t bead = 0; bead < beads; ++bead)
        Y[slots[bead]] = ys[bead];
    for (std::size_t bead = 0; bead < beads; ++bead)
        Z[slots[bead]] = zs[bead];
}

beadcast::Frame ReadPovFile::TakeFrame()
{
    beadcast::Frame frame;
    frame.read = read_;
    if (read_)
        std::copy(Box.begin(), Box.begin() + 3, frame.box.begin());
    frame.x = std::move(X);
    frame.y = std::move(Y);
    frame.z = std::move(Z);
    frame.type = std::move(ID);
    X.clear();
    Y.clear();
    Z.clear();
    ID.clear();
    frame.count = counts_;
    return frame;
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
    return beadcast::type_index(word);
}
