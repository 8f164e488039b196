// The inflaters' speed alone, in MB of inflated text a second, over compressed scenes already in
// memory: libdeflate (the whole file at once, as the converter inflates gzip), zlib (a stream
// through a 64 KiB window, the other way to read gzip) and libzstd, in one call into a buffer of
// the size that the frames state (as the converter inflates the files of the zstd program) and as
// a stream into one buffer (as it inflates a file whose frames state no size). Each inflates every file given, ROUNDS times; the median round is
// printed.
//
//   beadcast-inflate-speed [--rounds N] FILE.gz|FILE.zst ...

#include <libdeflate.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes read_file(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ends_with(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Each returns the bytes of text the file inflated to, 0 on a fault.
std::size_t with_libdeflate(const Bytes& file, Bytes& out)
{
    static libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    std::size_t read = 0, length = 0;
    while (read < file.size()) {
        std::size_t member = 0, text = 0;
        const auto result = libdeflate_gzip_decompress_ex(decompressor, file.data() + read, file.size() - read,
                                                          out.data() + length, out.size() - length, &member, &text);
        if (result != LIBDEFLATE_SUCCESS)
            return 0;
        read += member;
        length += text;
    }
    return length;
}

std::size_t with_zlib(const Bytes& file, Bytes& window)
{
    z_stream stream{};
    inflateInit2(&stream, 15 + 32); // a gzip header, members one after another
    stream.next_in = const_cast<unsigned char*>(file.data());
    stream.avail_in = static_cast<uInt>(file.size());
    std::size_t length = 0;
    for (;;) {
        stream.next_out = window.data();
        stream.avail_out = 1 << 16;
        const int result = inflate(&stream, Z_NO_FLUSH);
        length += (1 << 16) - stream.avail_out;
        if (result == Z_STREAM_END) {
            if (stream.avail_in == 0)
                break;
            inflateReset(&stream);
        } else if (result != Z_OK) {
            length = 0;
            break;
        }
    }
    inflateEnd(&stream);
    return length;
}

std::size_t with_zstd_call(const Bytes& file, Bytes& out)
{
    static ZSTD_DCtx* context = ZSTD_createDCtx();
    const std::size_t length = ZSTD_decompressDCtx(context, out.data(), out.size(), file.data(), file.size());
    return ZSTD_isError(length) ? 0 : length;
}

std::size_t with_zstd(const Bytes& file, Bytes& out)
{
    static ZSTD_DCtx* context = ZSTD_createDCtx();
    ZSTD_DCtx_reset(context, ZSTD_reset_session_only);
    ZSTD_inBuffer input{file.data(), file.size(), 0};
    ZSTD_outBuffer output{out.data(), out.size(), 0};
    while (input.pos < input.size)
        if (ZSTD_isError(ZSTD_decompressStream(context, &output, &input)))
            return 0;
    return output.pos;
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 7;
    std::vector<Bytes> gz, zst;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (ends_with(word, ".gz"))
            gz.push_back(read_file(argv[i]));
        else if (ends_with(word, ".zst"))
            zst.push_back(read_file(argv[i]));
        else {
            std::fprintf(stderr, "usage: beadcast-inflate-speed [--rounds N] FILE.gz|FILE.zst ...\n");
            return 2;
        }
    }
    // Room for the largest text: the benchmark's scenes inflate to well under 64 times their size.
    std::size_t largest = 0;
    for (const auto* files : {&gz, &zst})
        for (const Bytes& file : *files)
            largest = std::max(largest, file.size() * 64);
    Bytes out(largest);
    const auto time = [&](const char* name, const std::vector<Bytes>& files, std::size_t (*inflate)(const Bytes&, Bytes&)) {
        if (files.empty())
            return;
        std::vector<double> speeds;
        for (int round = 0; round < rounds; ++round) {
            std::size_t text = 0;
            const auto start = std::chrono::steady_clock::now();
            for (const Bytes& file : files) {
                const std::size_t length = inflate(file, out);
                if (!length) {
                    std::fprintf(stderr, "beadcast-inflate-speed: %s cannot inflate a file\n", name);
                    std::exit(1);
                }
                text += length;
            }
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            speeds.push_back(static_cast<double>(text) / 1e6 / took.count());
        }
        std::sort(speeds.begin(), speeds.end());
        std::printf("%-28s %8.0f MB/s of text\n", name, speeds[speeds.size() / 2]);
    };
    time("gzip, libdeflate (whole)", gz, with_libdeflate);
    time("gzip, zlib (64 KiB stream)", gz, with_zlib);
    time("zstd, libzstd (one call)", zst, with_zstd_call);
    time("zstd, libzstd (stream)", zst, with_zstd);
    return 0;
}
