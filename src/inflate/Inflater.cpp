#include "inflate/Inflater.h"

#include "os/Interruptible.h"

#include <libdeflate.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

namespace beadcast {

namespace {

constexpr std::size_t mebibyte = std::size_t{1} << 20;
constexpr std::size_t smallest_limit = 128 * mebibyte;
constexpr std::size_t largest_ratio = 32;
// A first guess at the text of a file whose size nothing states: text of numbers inflates to
// three to five times its size.
constexpr std::size_t usual_ratio = 4;
constexpr std::size_t first_output = 64 * 1024;
constexpr std::size_t kept_after_a_fault = 16 * mebibyte;

std::uint32_t little_endian_32(const unsigned char* bytes)
{
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

bool begins_as_zstd(const unsigned char* data, std::size_t size)
{
    if (size < 4)
        return false;
    const std::uint32_t magic = little_endian_32(data);
    return magic == ZSTD_MAGICNUMBER || (magic & ZSTD_MAGIC_SKIPPABLE_MASK) == ZSTD_MAGIC_SKIPPABLE_START;
}

// The sizes that the zstd frames state, summed: ZSTD_CONTENTSIZE_UNKNOWN where one states none,
// ZSTD_CONTENTSIZE_ERROR where the frames cannot be told apart, and more than `limit` once they
// state more.
unsigned long long stated_size(const unsigned char* data, std::size_t size, std::size_t limit)
{
    unsigned long long total = 0;
    while (size) {
        const unsigned long long frame = ZSTD_getFrameContentSize(data, size);
        if (frame >= ZSTD_CONTENTSIZE_ERROR)
            return frame;
        if (frame > limit - total)
            return limit + 1;
        total += frame;
        const std::size_t length = ZSTD_findFrameCompressedSize(data, size);
        if (ZSTD_isError(length))
            return ZSTD_CONTENTSIZE_ERROR;
        data += length;
        size -= length;
    }
    return total;
}

// What a zstd error says of the file: only a failed allocation is no fault of its own.
Inflation zstd_fault(std::size_t error)
{
    return ZSTD_getErrorCode(error) == ZSTD_error_memory_allocation ? Inflation::NoMemory : Inflation::NotWhole;
}

} // namespace

Inflater::Inflater(std::size_t padding) : padding_(padding) {}

Inflater::~Inflater()
{
    if (gzip_)
        libdeflate_free_decompressor(gzip_);
    if (zstd_)
        ZSTD_freeDCtx(zstd_);
}

std::size_t Inflater::limit(std::size_t compressed)
{
    return compressed > smallest_limit / largest_ratio ? compressed * largest_ratio : smallest_limit;
}

std::string Inflater::describe(Inflation inflation, Compression kind, std::size_t compressed)
{
    const char* const format = kind == Compression::Gzip ? "gzip" : "zstd";
    switch (inflation) {
    case Inflation::Whole:
        break;
    case Inflation::NoStream:
        return std::string("is no ") + format + " stream";
    case Inflation::NotWhole:
        return std::string("is not a whole ") + format + " stream";
    case Inflation::TooLarge:
        return "inflates to more than " + std::to_string(limit(compressed) / mebibyte) + " MB";
    case Inflation::FileTooLarge:
        return "is larger than " + std::to_string(largest_file / mebibyte) + " MB";
    case Inflation::NoMemory:
        return "needs more memory than there is";
    case Inflation::ReadFailed:
        return "cannot be read";
    case Inflation::Stopped:
        return "was not read to its end";
    }
    return {};
}

Inflation Inflater::inflate(int fd, Compression kind)
{
    try {
        std::size_t size = 0;
        if (const Inflation read = read_whole(fd, size); read != Inflation::Whole)
            return finish(read, 0);
        return inflate_stream(input_.get(), size, kind);
    } catch (const std::bad_alloc&) {
        release();
        return finish(Inflation::NoMemory, 0);
    }
}

Inflation Inflater::inflate(const unsigned char* data, std::size_t size, Compression kind)
{
    try {
        return inflate_stream(data, size, kind);
    } catch (const std::bad_alloc&) {
        release();
        return finish(Inflation::NoMemory, 0);
    }
}

void Inflater::release()
{
    input_.reset();
    input_capacity_ = 0;
    output_.reset();
    output_capacity_ = 0;
    length_ = 0;
}

// The whole file, from where it stands to its end, whatever its size said when it was opened: it
// may still grow or shrink. One larger than largest_file is refused before any of it is read where
// its size says so, and as soon as it passes it otherwise.
Inflation Inflater::read_whole(int fd, std::size_t& size)
{
    struct stat info {};
    const std::size_t expected = ::fstat(fd, &info) == 0 && info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
    if (expected > largest_file)
        return Inflation::FileTooLarge;
    size = 0;
    for (;;) {
        if (input_capacity_ - size < 1) {
            // Never room for more than one byte past the largest file: the byte that tells it passed.
            if (size > largest_file)
                return Inflation::FileTooLarge;
            const std::size_t grown =
                std::min(std::max({expected + 1, input_capacity_ * 2, first_output}), largest_file + 1);
            std::unique_ptr<unsigned char[]> larger(new unsigned char[grown]);
            if (size)
                std::memcpy(larger.get(), input_.get(), size);
            input_ = std::move(larger);
            input_capacity_ = grown;
        }
        const ReadResult got = Interruptible::read_file(fd, input_.get() + size, input_capacity_ - size);
        if (got.status == ReadResult::EndOfFile)
            return Inflation::Whole;
        if (got.status != ReadResult::Read)
            return got.status == ReadResult::Stopped ? Inflation::Stopped : Inflation::ReadFailed;
        size += got.bytes;
    }
}

Inflation Inflater::inflate_stream(const unsigned char* data, std::size_t size, Compression kind)
{
    limit_ = limit(size);
    return kind == Compression::Gzip ? inflate_gzip(data, size) : inflate_zstd(data, size);
}

// Member after member, each into the room after the text of the ones before. libdeflate inflates
// a member only whole: where the room is too small it says so, and the member is inflated again
// into twice the room, up to the limit.
Inflation Inflater::inflate_gzip(const unsigned char* data, std::size_t size)
{
    constexpr std::size_t smallest_member = 18; // header, an empty block and trailer
    if (size < 2 || data[0] != 0x1f || data[1] != 0x8b)
        return finish(Inflation::NoStream, 0);
    if (!gzip_ && !(gzip_ = libdeflate_alloc_decompressor()))
        throw std::bad_alloc();
    // The last member's trailer gives its size modulo 2^32: a guess, never more than the limit nor
    // than deflate can inflate that many bytes to (1032 times).
    constexpr std::size_t deflate_ratio = 1032;
    const std::size_t stated =
        size >= smallest_member ? std::min<std::size_t>(little_endian_32(data + size - 4), size * deflate_ratio) : 0;
    reserve(std::min(limit_, std::max({stated, size * usual_ratio, first_output})), 0);
    std::size_t read = 0;
    std::size_t length = 0;
    while (read < size) {
        std::size_t member = 0;
        std::size_t text = 0;
        const libdeflate_result result = libdeflate_gzip_decompress_ex(
            gzip_, data + read, size - read, output_.get() + length, room() - length, &member, &text);
        if (result == LIBDEFLATE_INSUFFICIENT_SPACE) {
            if (room() >= limit_)
                return finish(Inflation::TooLarge, 0);
            reserve(std::min(limit_, room() * 2), length);
            continue;
        }
        if (result != LIBDEFLATE_SUCCESS)
            return finish(Inflation::NotWhole, 0);
        read += member;
        length += text;
    }
    return finish(Inflation::Whole, length);
}

// Frames after frames as one stream, into a room that doubles whenever it is full, up to the limit.
Inflation Inflater::inflate_zstd(const unsigned char* data, std::size_t size)
{
    if (!begins_as_zstd(data, size))
        return finish(Inflation::NoStream, 0);
    if (!zstd_ && !(zstd_ = ZSTD_createDCtx()))
        throw std::bad_alloc();
    ZSTD_DCtx_reset(zstd_, ZSTD_reset_session_only);
    // Where every frame states its size, as the zstd program writes a file, and their sum is
    // within the limit, the frames are inflated in one call straight into a room of that size
    // (markedly faster than a stream, which goes through a window of its own); a size that lies
    // fails the frame's check. No zstd block inflates to more than 32768 times its bytes (4 bytes
    // of a run of 128 KiB): a file that states more lies, and goes through the stream.
    constexpr unsigned long long zstd_ratio = 32768;
    unsigned long long stated = stated_size(data, size, limit_);
    if (stated < ZSTD_CONTENTSIZE_ERROR && stated > size * zstd_ratio)
        stated = ZSTD_CONTENTSIZE_UNKNOWN;
    if (stated <= limit_) {
        reserve(std::max(static_cast<std::size_t>(stated), first_output), 0);
        const std::size_t length = ZSTD_decompressDCtx(zstd_, output_.get(), room(), data, size);
        return ZSTD_isError(length) ? finish(zstd_fault(length), 0) : finish(Inflation::Whole, length);
    }
    if (stated < ZSTD_CONTENTSIZE_ERROR)
        return finish(Inflation::TooLarge, 0);
    reserve(std::min(limit_, std::max(size * usual_ratio, first_output)), 0);
    ZSTD_inBuffer input{data, size, 0};
    std::size_t length = 0;
    for (;;) {
        ZSTD_outBuffer output{output_.get(), room(), length};
        const std::size_t left = ZSTD_decompressStream(zstd_, &output, &input);
        length = output.pos;
        if (ZSTD_isError(left))
            return finish(zstd_fault(left), 0);
        // 0 once a frame has ended and nothing of it waits to be written out.
        if (left == 0 && input.pos == input.size)
            return finish(Inflation::Whole, length);
        if (output.pos < output.size) {
            // Everything it could write is written: with the input used up, the frame is cut.
            if (input.pos == input.size)
                return finish(Inflation::NotWhole, 0);
            continue;
        }
        if (room() >= limit_)
            return finish(Inflation::TooLarge, 0);
        reserve(std::min(limit_, room() * 2), length);
    }
}

void Inflater::reserve(std::size_t bytes, std::size_t kept)
{
    if (output_ && bytes <= output_capacity_)
        return;
    // An eighth more than asked: the scenes of a series differ in size by a few bytes, and each
    // new room costs its pages' first touch again.
    bytes += bytes / 8;
    // Left uninitialised: the pages that inflation does not write are never touched, and the
    // room of a file that inflates to less than its guess costs no memory.
    if (!kept)
        output_.reset(); // before the larger room is taken, so that both are never held at once
    std::unique_ptr<char[]> larger(new char[bytes + padding_]);
    if (kept)
        std::memcpy(larger.get(), output_.get(), kept);
    output_ = std::move(larger);
    output_capacity_ = bytes;
}

Inflation Inflater::finish(Inflation inflation, std::size_t length)
{
    // A file that did not inflate whole may have filled a room far larger than any scene needs
    // (a bomb fills the limit): it is given back rather than kept for the rest of the run.
    if (inflation != Inflation::Whole && output_capacity_ > kept_after_a_fault) {
        output_.reset();
        output_capacity_ = 0;
    }
    length_ = length;
    if (!output_)
        reserve(first_output, 0);
    std::memset(output_.get() + length, 0, padding_);
    return inflation;
}

} // namespace beadcast
