#include "scene/SceneReader.h"

#include "os/FileDescriptor.h"
#include "os/Interruptible.h"
#include "scene/RecordScanner.h"
#include "scene/SceneCursor.h"
#include "scene/SceneFormat.h"

#include <algorithm>
#include <iostream>
#include <new>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>

namespace beadcast {
namespace {

// A scene is a regular file, or a pipe that another program writes a scene into. Anything else
// that opens is none: a folder, or a device such as /dev/zero, whose reading would never end.
// Also gives the size of a regular file, 0 for a pipe, and which of the two it is.
bool is_scene(int fd, std::size_t& size, bool& pipe)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode)))
        return false;
    pipe = S_ISFIFO(info.st_mode);
    size = S_ISREG(info.st_mode) && info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
    return true;
}

// The compression that a scene's name says it is kept in: ".gz" or ".zst" appended to it.
bool compression_of(const std::string& path, Compression& kind)
{
    const auto ends_with = [&](std::string_view end) {
        return path.size() >= end.size() && path.compare(path.size() - end.size(), end.size(), end) == 0;
    };
    if (ends_with(".gz"))
        kind = Compression::Gzip;
    else if (ends_with(".zst"))
        kind = Compression::Zstd;
    else
        return false;
    return true;
}

// A frame of no bead. Its box stays as read.
void drop_beads(Frame& frame)
{
    frame.x.clear();
    frame.y.clear();
    frame.z.clear();
    frame.type.clear();
    frame.count = {};
}

// No frame at all, and the file named unless a stop ended the wait for it.
ReadOutcome unread(ReadOutcome outcome, const std::string& path, Frame& frame)
{
    frame.clear();
    if (outcome != ReadOutcome::Stopped)
        std::cout << path << " does not exist \n";
    return outcome;
}

// How many records a scene of `size` bytes most likely holds, from the lines at the start of its
// records (`text`), and a few more: its records are about as long as those. A first scene's columns
// take room for that many at once, instead of being copied as they grow; room for more records
// than come costs nothing while it is not written to. Should more records come, the columns grow.
std::size_t likely_records(std::string_view text, std::size_t size)
{
    const std::size_t end = text.substr(0, 4096).rfind('\n');
    if (end == std::string_view::npos)
        return size / shortest_record + 1;
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.begin() + end + 1, '\n'));
    const std::size_t length = (end + 1) / lines;
    return size / std::max(shortest_record, length - length / 16) + 1;
}

} // namespace

SceneReader::SceneReader() : inflater_(RecordScanner::Padding) {}

ReadOutcome SceneReader::read(const std::string& path, Frame& frame)
{
    Compression kind;
    const bool compressed = compression_of(path, kind);
    return within_memory(path, frame,
                         [&] { return compressed ? read_compressed(path, kind, frame) : read_plain(path, frame); });
}

ReadOutcome SceneReader::read(const std::string& path, Compression kind, Frame& frame)
{
    return within_memory(path, frame, [&] { return read_compressed(path, kind, frame); });
}

// Where the memory for a read cannot be had, the memory of the frame's columns and of every buffer
// kept for the next scene goes back, so that the frames after this one find as much as the run had
// before it, and the file is read once more: the first read may have taken room for as many beads
// as the scene before, and this one has fewer. A pipe cannot be read again.
template <typename Read> ReadOutcome SceneReader::within_memory(const std::string& path, Frame& frame, Read read)
{
    for (int attempt = 1;; ++attempt) {
        read_pipe_ = false;
        try {
            return read();
        } catch (const std::bad_alloc&) {
            frame = Frame();
            window_ = FileWindow();
            inflater_.release();
            runs_ = {};
            if (attempt == 2 || read_pipe_) {
                damage_ = "not enough memory for " + path;
                return ReadOutcome::NoMemory;
            }
        }
    }
}

ReadOutcome SceneReader::read_plain(const std::string& path, Frame& frame)
{
    // The columns keep their length until the records are grouped: the scene before most likely had
    // as many beads, and their memory is then written once, by the records.
    frame.box = {};
    frame.count = {};
    // A pipe's reads wait for what its writer writes, for as long as the writer takes, and for a
    // writer to come: a stop signal ends those waits. A file is read to its end, so that the frame
    // under way is finished first.
    const FileDescriptor file(Interruptible::open(path.c_str()));
    std::size_t size = 0;
    bool pipe = false;
    if (file.get() < 0 || !is_scene(file.get(), size, pipe))
        return unread(ReadOutcome::NoScene, path, frame);
    read_pipe_ = pipe;
    window_.reset(file.get(), pipe);
    // A file whose reading fails on the way gives no frame at all.
    if ((!window_.read_more() && window_.failed()) || !parse(frame, size))
        return unread(window_.stopped() ? ReadOutcome::Stopped : ReadOutcome::Failed, path, frame);
    return frame.beads() ? ReadOutcome::Read : ReadOutcome::NoBead;
}

// Only a regular file is inflated: a pipe or a device under a compressed name is no scene, since
// it would be read to its end before any of it is used.
ReadOutcome SceneReader::read_compressed(const std::string& path, Compression kind, Frame& frame)
{
    frame.box = {};
    frame.count = {};
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return unread(ReadOutcome::NoScene, path, frame);
    const Inflation inflation = inflater_.inflate(file.get(), kind);
    if (inflation == Inflation::ReadFailed || inflation == Inflation::Stopped)
        return unread(inflation == Inflation::Stopped ? ReadOutcome::Stopped : ReadOutcome::Failed, path, frame);
    if (inflation == Inflation::NoMemory)
        throw std::bad_alloc();
    if (inflation != Inflation::Whole) {
        frame.clear();
        damage_ = path + " " + Inflater::describe(inflation, kind, static_cast<std::size_t>(info.st_size));
        return ReadOutcome::Damaged;
    }
    const std::string_view text = inflater_.text();
    window_.reset(text);
    parse(frame, text.size());
    return frame.beads() ? ReadOutcome::Read : ReadOutcome::NoBead;
}

// Every step of the layout is read again with more of the file when it looked as far as the end of
// what was read, until it fits or the file has ended: the result is that of the whole file.
bool SceneReader::parse(Frame& frame, std::size_t size)
{
    const bool records_follow = read_header(frame);
    if (window_.failed())
        return false;
    if (!records_follow) {
        drop_beads(frame);
        return true;
    }
    RecordColumns records(frame, runs_, std::min(likely_records(window_.rest(), size), std::size_t{1} << 22));
    read_records(records);
    if (window_.failed())
        return false;
    records.finish();
    runs_ = frame.count;
    return true;
}

bool SceneReader::read_header(Frame& frame)
{
    for (;;) {
        SceneCursor cursor(window_.rest());
        frame.box = {};
        const bool records_follow = beadcast::read_header(cursor, frame.box.data());
        if (!cursor.reached_end() || !window_.read_more()) {
            window_.consume(static_cast<std::size_t>(cursor.position() - window_.rest().data()));
            return records_follow;
        }
    }
}

// Records of the usual shape are read many at a time; any other, and the last ones of what was
// read, word by word. Reading ends at the first record that is cut short or lacks a number, and
// that record is dropped.
void SceneReader::read_records(RecordColumns& records)
{
    for (;;) {
        const std::string_view text = window_.rest();
        const RecordScanner::Result result = RecordScanner::scan(text.data(), text.size(), records);
        window_.consume(result.length);
        if (result.stop == RecordScanner::Stop::EndOfText && !window_.at_end_of_file()) {
            window_.read_more();
            continue;
        }
        double centre[3];
        int type;
        std::size_t length;
        switch (read_complete_record(window_.rest(), window_.at_end_of_file(), centre, type, length)) {
        case RecordRead::NeedsMore:
            window_.read_more();
            continue;
        case RecordRead::Failed:
            return;
        case RecordRead::Complete:
            window_.consume(length);
            records.append(centre[0], centre[1], centre[2], type);
        }
    }
}

} // namespace beadcast
