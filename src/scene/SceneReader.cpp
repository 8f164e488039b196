#include "scene/SceneReader.h"

#include "os/FileDescriptor.h"
#include "os/Interruptible.h"
#include "scene/RecordScanner.h"
#include "scene/SceneCursor.h"
#include "scene/SceneFormat.h"

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>

namespace beadcast {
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
    // The columns keep their length until the records are grouped: the scene before most likely had
    // as many beads, and their memory is then written once, by the records.
    frame.box = {};
    frame.count = {};
    Compression kind;
    if (compression_of(path, kind))
        return read(path, kind, frame);
    // A pipe's opening waits for its writer and its reads for what the writer writes, for as long
    // as the writer takes: a stop signal ends those waits. A file is read to its end, so that the
    // frame under way is finished first.
    struct stat named {};
    const bool pipe = ::stat(path.c_str(), &named) == 0 && S_ISFIFO(named.st_mode);
    const FileDescriptor file(pipe ? Interruptible::open(path.c_str(), O_RDONLY | O_CLOEXEC)
                                   : ::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        return unread(pipe && errno == EINTR ? ReadOutcome::Stopped : ReadOutcome::NoScene, path, frame);
    std::size_t size = 0;
    if (!is_scene(file.get(), size))
        return unread(ReadOutcome::NoScene, path, frame);
    window_.reset(file.get(), pipe);
    // A file whose reading fails on the way gives no frame at all.
    if ((!window_.read_more() && window_.failed()) || !parse(frame, size))
        return unread(window_.stopped() ? ReadOutcome::Stopped : ReadOutcome::Failed, path, frame);
    return frame.beads() ? ReadOutcome::Read : ReadOutcome::NoBead;
}

// Only a regular file is inflated: a pipe or a device under a compressed name is no scene, since
// it would be read to its end before any of it is used.
ReadOutcome SceneReader::read(const std::string& path, Compression kind, Frame& frame)
{
    frame.box = {};
    frame.count = {};
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return unread(ReadOutcome::NoScene, path, frame);
    const Inflation inflation = inflater_.inflate(file.get(), kind);
    if (inflation == Inflation::ReadFailed)
        return unread(errno == EINTR ? ReadOutcome::Stopped : ReadOutcome::Failed, path, frame);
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
