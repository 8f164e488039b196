#pragma once

#include "os/Interruptible.h"

#include <cstddef>
#include <memory>
#include <string_view>

namespace beadcast {

// The part of a scene file read so far that is not yet parsed. The file is read front to back in
// pieces; the buffer grows only when a single step of the layout (the lines before the records, or
// one record) does not fit, and it is kept from one file to the next. A file already whole in
// memory (an inflated scene) is walked in place instead. A step longer than 256 MiB ends the file
// there, cut short, so that the memory of reading a file stays bounded whatever it holds.
class FileWindow {
public:
    // Starts on another file, open for reading as `fd`; the bytes of the one before are dropped.
    // A pipe's reads wait for its writer: a stop signal ends them (os/Interruptible).
    void reset(int fd, bool pipe = false)
    {
        fd_ = fd;
        pipe_ = pipe;
        text_ = buffer_.get();
        start_ = 0;
        length_ = 0;
        end_of_file_ = false;
        ending_ = ReadResult::Read;
    }
    // Starts on the whole text of a file, in memory: nothing more is read, and the text must stay
    // where it is, followed by RecordScanner::Padding readable bytes, while it is parsed.
    void reset(std::string_view whole)
    {
        reset(-1);
        text_ = whole.data();
        length_ = whole.size();
        end_of_file_ = true;
    }

    // The bytes read and not yet parsed. The buffer holds RecordScanner::Padding readable bytes
    // after them.
    std::string_view rest() const { return std::string_view(text_ + start_, length_ - start_); }
    // Marks the first `bytes` of rest() parsed.
    void consume(std::size_t bytes) { start_ += bytes; }
    bool at_end_of_file() const { return end_of_file_; }
    // Whether a read failed, or a stop signal ended one: the file was not read to its end.
    bool failed() const { return ending_ == ReadResult::Failed || ending_ == ReadResult::Stopped; }
    // Whether the read that failed was ended by a stop signal.
    bool stopped() const { return ending_ == ReadResult::Stopped; }

    // Moves the unparsed bytes to the front and reads more after them. False when nothing more can
    // come: the end of the file, a read error, or a step that passed the longest one read.
    bool read_more();

private:
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    const char* text_ = nullptr; // the buffer, or a whole text in memory
    int fd_ = -1;
    bool pipe_ = false;
    std::size_t start_ = 0;
    std::size_t length_ = 0;
    bool end_of_file_ = false;
    ReadResult::Status ending_ = ReadResult::Read; // how the last read ended, once nothing more comes
};

} // namespace beadcast
