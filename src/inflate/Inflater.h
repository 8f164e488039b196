#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct libdeflate_decompressor;
struct ZSTD_DCtx_s;

namespace beadcast {

// The two formats a compressed file may be kept in.
enum class Compression {
    Gzip, // one gzip member or several in a row, as `cat a.gz b.gz` gives and `gzip -dc` reads
    Zstd, // one zstd frame or several in a row, skippable frames among them
};

// What inflating a file came to.
enum class Inflation {
    Whole,        // text() holds every byte the file inflates to, its checksums right
    NoStream,     // the file does not begin as a stream of its kind: empty, or another format
    NotWhole,     // the stream is cut short or damaged, fails a checksum, or other bytes follow it
    TooLarge,     // the file inflates to more than limit(its size) bytes
    FileTooLarge, // the file is larger than largest_file, and is not read (or not further)
    NoMemory,     // the memory for the file or its text could not be had
    ReadFailed,   // a read of the file failed
    Stopped,      // a stop signal ended a read of the file
};

// Inflates a compressed file whole into memory, so that the text is then read as a plain file's
// would be. Whole-buffer inflation is markedly faster than a stream's (libdeflate for gzip), and a
// file is inflated and checked to its end before any of its text is used, so a damaged file gives
// no text at all. The buffers are kept from one file to the next.
//
// Memory is bounded whatever a file is, claims or inflates to: a file larger than largest_file is
// not read, no size that a file states (the gzip trailer, a zstd frame's header) is trusted beyond
// limit(), and inflation stops there. Memory that cannot be had is said as NoMemory, never thrown.
class Inflater {
public:
    // `padding` readable bytes, zero, follow the text, for readers that load a few bytes past it.
    explicit Inflater(std::size_t padding = 0);
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Reads the file open as `fd` from where it stands to its end and inflates it. On anything
    // but Whole, text() is empty.
    Inflation inflate(int fd, Compression kind);
    // The largest compressed file read, 1 GiB: the scene of some 40 million beads, and a bound on
    // the memory a file can take, at most this and limit(largest_file) for its text.
    static constexpr std::size_t largest_file = std::size_t{1} << 30;
    // The same from bytes already in memory.
    Inflation inflate(const unsigned char* data, std::size_t size, Compression kind);

    // The text of the last file inflated, followed by the padding.
    std::string_view text() const { return {output_.get(), length_}; }

    // The most a file of `compressed` bytes may inflate to: 128 MiB, enough for a scene of
    // 1.5 million beads, or 32 times its size for larger files, far above what text of numbers
    // compresses by (3 to 5 times) and far below what a compression bomb does (1000 times and more).
    static std::size_t limit(std::size_t compressed);

    // The words that say what was wrong with a file of `compressed` bytes, after its name:
    // "is no gzip stream", "is not a whole zstd stream", "inflates to more than 128 MB", ...
    static std::string describe(Inflation inflation, Compression kind, std::size_t compressed);

    // Gives back the memory of every buffer, as after a file that needed more than there was.
    void release();

private:
    Inflation read_whole(int fd, std::size_t& size);
    Inflation inflate_stream(const unsigned char* data, std::size_t size, Compression kind);
    Inflation inflate_gzip(const unsigned char* data, std::size_t size);
    Inflation inflate_zstd(const unsigned char* data, std::size_t size);
    // Room for at least `bytes` of text, keeping the first `kept` bytes of what is there.
    void reserve(std::size_t bytes, std::size_t kept);
    Inflation finish(Inflation inflation, std::size_t length);
    // The room that inflation may fill: what is allocated, never more than the limit.
    std::size_t room() const { return output_capacity_ < limit_ ? output_capacity_ : limit_; }

    std::size_t padding_;
    std::unique_ptr<unsigned char[]> input_;
    std::size_t input_capacity_ = 0;
    std::unique_ptr<char[]> output_;
    std::size_t output_capacity_ = 0; // allocated, without the padding
    std::size_t length_ = 0;
    std::size_t limit_ = 0; // of the file being inflated
    libdeflate_decompressor* gzip_ = nullptr;
    ZSTD_DCtx_s* zstd_ = nullptr;
};

} // namespace beadcast
