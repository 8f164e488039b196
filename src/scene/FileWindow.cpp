#include "scene/FileWindow.h"

#include "os/Interruptible.h"
#include "scene/RecordScanner.h"

#include <algorithm>
#include <cstring>

#include <unistd.h>

namespace beadcast {

namespace {

// Reads of up to 64 KiB: larger ones copy from the page cache markedly slower, and a window of this
// size stays in the processor's cache while it is parsed.
constexpr std::size_t read_size = std::size_t{1} << 16;
// The longest step read, far beyond any record or the lines before them (a 60 MB word is read
// whole): a file of one endless word, or of zeros, as a copy cut short leaves one, would otherwise
// be held whole, and twice over while the buffer grows.
constexpr std::size_t longest_step = std::size_t{1} << 28;

} // namespace

bool FileWindow::read_more()
{
    if (end_of_file_)
        return false;
    if (start_) {
        std::memmove(buffer_.get(), buffer_.get() + start_, length_ - start_);
        length_ -= start_;
        start_ = 0;
    }
    if (length_ > longest_step) {
        end_of_file_ = true;
        return false;
    }
    // A step longer than a piece (a huge word) is read again after every read, so a read takes at
    // least as much as is already waiting: the bytes looked at stay linear in the step's length.
    const std::size_t piece = std::max(read_size, length_);
    if (capacity_ - length_ < std::max(read_size / 2, length_) && capacity_ < longest_step + read_size) {
        const std::size_t doubled = std::max(capacity_ * 2, read_size);
        const std::size_t grown = doubled < longest_step ? doubled : longest_step + read_size;
        // Zeroed, padding included: the record scanner loads a few bytes past the text.
        std::unique_ptr<char[]> larger(new char[grown + RecordScanner::Padding]());
        if (length_)
            std::memcpy(larger.get(), buffer_.get(), length_);
        buffer_ = std::move(larger);
        capacity_ = grown;
        text_ = buffer_.get();
    }
    const std::size_t wanted = std::min(capacity_ - length_, piece);
    const ReadResult got = pipe_ ? Interruptible::read_pipe(fd_, buffer_.get() + length_, wanted)
                                 : Interruptible::read_file(fd_, buffer_.get() + length_, wanted);
    if (got.status != ReadResult::Read) {
        ending_ = got.status;
        end_of_file_ = true;
        return false;
    }
    length_ += got.bytes;
    return true;
}

} // namespace beadcast
