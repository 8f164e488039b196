/*
 * Feeds gzip and zstd streams, whole and damaged, to an Inflater and checks the outcome it returns
 * and the text it holds. The helpers at the top build a stream in memory and then spoil it: a byte
 * flipped, the end cut off, other bytes joined on or a false size stated. A table drives one test
 * per row; further tests cover the size limit, the wording of faults, reading from a file
 * descriptor and running out of memory. An Inflater is used for several streams in a row, so these
 * tests also show that nothing of an earlier one stays visible.
 */
#include "inflate/Inflater.h"

#include "AddressSpace.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zstd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using beadcast::Compression;
using beadcast::Inflater;
using beadcast::Inflation;

namespace {

using Bytes = std::vector<unsigned char>;

const std::string scene_text = "line 1\nbox { <0,0,0> , < 30, 30, 50 > }\n"
                               "sphere { < 1.5, 2.0, 3.25 > 0.35 texture { pigment {color Red} } }\n";

Bytes gzip(const std::string& text, int level = 6)
{
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
    // The bound is the most the member can take, so the compression fits; the second resize then
    // trims the buffer to the length really written.
    Bytes out(libdeflate_gzip_compress_bound(compressor, text.size()));
    out.resize(libdeflate_gzip_compress(compressor, text.data(), text.size(), out.data(), out.size()));
    libdeflate_free_compressor(compressor);
    return out;
}

// As the zstd program writes a file (its size and a checksum in the frame), or as it writes a pipe
// (no size).
Bytes zstd(const std::string& text, bool size_stated = true)
{
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
    ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, size_stated ? 1 : 0);
    Bytes out(ZSTD_compressBound(text.size()));
    if (size_stated) {
        out.resize(ZSTD_compress2(context, out.data(), out.size(), text.data(), text.size()));
    } else {
        ZSTD_inBuffer input{text.data(), text.size(), 0};
        ZSTD_outBuffer output{out.data(), out.size(), 0};
        // ZSTD_e_end returns how much is still to be flushed, so 0 means that the frame is closed.
        // The output has room for the worst case, and its pos is then the length of the frame.
        while (ZSTD_compressStream2(context, &output, &input, ZSTD_e_end) != 0) {
        }
        out.resize(output.pos);
    }
    ZSTD_freeCCtx(context);
    return out;
}

Bytes join(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes flipped(Bytes bytes, std::size_t at)
{
    // An exclusive or with a value other than 0 changes the byte whatever it held, so the damage
    // is real in each case. An offset past the end throws instead of writing outside the buffer.
    bytes.at(at) ^= 0x55;
    return bytes;
}

Bytes cut(Bytes bytes, std::size_t dropped)
{
    // The count of dropped bytes must not exceed the size, as the subtraction is unsigned.
    bytes.resize(bytes.size() - dropped);
    return bytes;
}

// A skippable frame: its magic, its length, and bytes that no reader looks at.
Bytes skippable_frame()
{
    // The length stands lowest byte first, so 3, 0, 0, 0 announces the three bytes that follow.
    return {0x50, 0x2a, 0x4d, 0x18, 3, 0, 0, 0, 'a', 'b', 'c'};
}

// A gzip member whose trailer states `size` as the size of its text.
Bytes stating(Bytes member, std::uint32_t size)
{
    // The size is the last four bytes of a member, lowest byte first: 16 is written as 16, 0, 0,
    // 0. The blocks and the checksum stay as they were, so the stated size is the one thing wrong.
    for (int byte = 0; byte < 4; ++byte)
        member[member.size() - 4 + byte] = static_cast<unsigned char>(size >> (8 * byte));
    return member;
}

std::string repeated(const std::string& text, std::size_t times)
{
    std::string out;
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

struct Case {
    const char* name;
    Compression kind;
    // A function, so that a row's stream is compressed when its own test runs and not while the
    // table is set up.
    std::function<Bytes()> file;
    Inflation expected;
    std::string text; // when Whole
};

// The division rounds down: the 107 bytes of scene_text fit 9799 times, which makes 1,048,493
// bytes, just under 1 MiB.
const std::string megabyte_of_records = repeated(scene_text, (1 << 20) / scene_text.size());

// NoStream is for files that do not begin as the asked format does: empty, plain text or the other
// format. Once the magic is there, any damage gives NotWhole, even with nothing behind it. A fault
// in a later member or after the last one also discards the good text before it. The offsets aim
// at certain fields: a gzip trailer is a four-byte checksum and a four-byte size, so size - 6 hits
// the checksum, and the last four bytes of these zstd frames are theirs.
const Case cases[] = {
    {"gzip, one member", Compression::Gzip, [] { return gzip(scene_text); }, Inflation::Whole, scene_text},
    {"gzip, stored", Compression::Gzip, [] { return gzip(scene_text, 0); }, Inflation::Whole, scene_text},
    {"gzip, a megabyte", Compression::Gzip, [] { return gzip(megabyte_of_records); }, Inflation::Whole,
     megabyte_of_records},
    {"gzip, two members", Compression::Gzip, [] { return join(gzip(scene_text), gzip("second\n")); }, Inflation::Whole,
     scene_text + "second\n"},
    {"gzip, a large member after a small one (the trailer states the last one's size)", Compression::Gzip,
     [] { return join(gzip("first\n"), gzip(megabyte_of_records)); }, Inflation::Whole, "first\n" + megabyte_of_records},
    {"gzip, an empty member between two", Compression::Gzip,
     [] { return join(join(gzip("a\n"), gzip("")), gzip("b\n")); }, Inflation::Whole, "a\nb\n"},
    {"gzip of no text", Compression::Gzip, [] { return gzip(""); }, Inflation::Whole, ""},
    {"gzip trailer stating 1 byte", Compression::Gzip, [] { return stating(gzip(megabyte_of_records), 1); },
     Inflation::NotWhole, ""},
    {"gzip trailer stating 4 GiB - 1", Compression::Gzip, [] { return stating(gzip(scene_text), 0xffffffff); },
     Inflation::NotWhole, ""},
    {"gzip, empty file", Compression::Gzip, [] { return Bytes{}; }, Inflation::NoStream, ""},
    {"gzip, plain text", Compression::Gzip, [] { return text_bytes(scene_text); }, Inflation::NoStream, ""},
    {"gzip, a zstd file", Compression::Gzip, [] { return zstd(scene_text); }, Inflation::NoStream, ""},
    {"gzip, the magic alone", Compression::Gzip, [] { return Bytes{0x1f, 0x8b}; }, Inflation::NotWhole, ""},
    {"gzip, a flipped byte in the blocks", Compression::Gzip, [] { return flipped(gzip(megabyte_of_records), 20); },
     Inflation::NotWhole, ""},
    {"gzip, a flipped byte in the checksum", Compression::Gzip,
     [] { auto member = gzip(scene_text); return flipped(member, member.size() - 6); }, Inflation::NotWhole, ""},
    {"gzip, cut in the trailer", Compression::Gzip, [] { return cut(gzip(scene_text), 3); }, Inflation::NotWhole, ""},
    {"gzip, cut in the blocks", Compression::Gzip, [] { auto member = gzip(megabyte_of_records); return cut(member, member.size() / 2); },
     Inflation::NotWhole, ""},
    {"gzip, the second member cut", Compression::Gzip, [] { return join(gzip(scene_text), cut(gzip(scene_text), 9)); },
     Inflation::NotWhole, ""},
    {"gzip, other bytes after the member", Compression::Gzip, [] { return join(gzip(scene_text), text_bytes("junk")); },
     Inflation::NotWhole, ""},
    {"zstd, one frame", Compression::Zstd, [] { return zstd(scene_text); }, Inflation::Whole, scene_text},
    {"zstd, no size stated", Compression::Zstd, [] { return zstd(megabyte_of_records, false); }, Inflation::Whole,
     megabyte_of_records},
    {"zstd, two frames", Compression::Zstd, [] { return join(zstd(scene_text), zstd("second\n", false)); },
     Inflation::Whole, scene_text + "second\n"},
    {"zstd, a small frame stating its size before a large one", Compression::Zstd,
     [] { return join(zstd("first\n"), zstd(megabyte_of_records)); }, Inflation::Whole, "first\n" + megabyte_of_records},
    {"zstd, skippable frames around one", Compression::Zstd,
     [] { return join(join(skippable_frame(), zstd(scene_text)), skippable_frame()); }, Inflation::Whole, scene_text},
    {"zstd of no text", Compression::Zstd, [] { return zstd(""); }, Inflation::Whole, ""},
    {"zstd, empty file", Compression::Zstd, [] { return Bytes{}; }, Inflation::NoStream, ""},
    {"zstd, plain text", Compression::Zstd, [] { return text_bytes(scene_text); }, Inflation::NoStream, ""},
    {"zstd, a gzip file", Compression::Zstd, [] { return gzip(scene_text); }, Inflation::NoStream, ""},
    {"zstd, the magic alone", Compression::Zstd, [] { return Bytes{0x28, 0xb5, 0x2f, 0xfd}; }, Inflation::NotWhole, ""},
    {"zstd, a flipped byte in the blocks", Compression::Zstd, [] { return flipped(zstd(megabyte_of_records), 30); },
     Inflation::NotWhole, ""},
    {"zstd, a flipped byte in the checksum", Compression::Zstd,
     [] { auto frame = zstd(scene_text); return flipped(frame, frame.size() - 1); }, Inflation::NotWhole, ""},
    {"zstd, cut before the checksum", Compression::Zstd, [] { return cut(zstd(scene_text), 4); }, Inflation::NotWhole, ""},
    {"zstd, cut in the blocks", Compression::Zstd, [] { auto frame = zstd(megabyte_of_records, false); return cut(frame, frame.size() / 2); },
     Inflation::NotWhole, ""},
    {"zstd, other bytes after the frame", Compression::Zstd, [] { return join(zstd(scene_text), text_bytes("junk")); },
     Inflation::NotWhole, ""},
};

class InflaterCases : public testing::TestWithParam<Case> {};

TEST_P(InflaterCases, GivesTheTextOrSaysWhatIsWrong)
{
    const Case& row = GetParam();
    // The rows get numbers as test names, so this trace is what names the failing one.
    SCOPED_TRACE(row.name);
    const Bytes file = row.file();
    // Asks for the 8 bytes of padding that the last check reads. After the megabyte below, the
    // buffer holds old text where a short row's padding falls, so the zeros have to be written
    // anew for each stream.
    Inflater inflater(8);
    // Kept buffers hold the text of an earlier file: none of it may show.
    ASSERT_EQ(inflater.inflate(gzip(megabyte_of_records).data(), gzip(megabyte_of_records).size(), Compression::Gzip),
              Inflation::Whole);
    // An empty text does not tell failure from success: a stream of no text is Whole as well. The
    // outcome has to be checked along with it.
    EXPECT_EQ(inflater.inflate(file.data(), file.size(), row.kind), row.expected);
    EXPECT_EQ(inflater.text(), row.text);
    // The padding after the text is readable and zero.
    EXPECT_EQ(std::string(inflater.text().data() + inflater.text().size(), 8), std::string(8, '\0'));
}

INSTANTIATE_TEST_SUITE_P(Streams, InflaterCases, testing::ValuesIn(cases));

// A file far smaller than what it inflates to: the inflation stops at the limit, in memory and in
// time, whatever the trailer or the frame states.
TEST(Inflater, StopsAtTheLimitWhateverAFileInflatesTo)
{
    // The limit for a file of 0 bytes is the floor, which also holds for the small files built
    // here. One zero more than that is the least that must be refused.
    const std::size_t limit = Inflater::limit(0);
    const std::string zeros(limit + 1, '\0');
    const std::string member_of_zeros((std::size_t{1} << 24), '\0');
    struct Bomb {
        const char* name;
        Compression kind;
        Bytes file;
    };
    const Bomb bombs[] = {
        {"gzip, one member", Compression::Gzip, gzip(zeros, 1)},
        {"gzip, a member stating 16 bytes", Compression::Gzip, stating(gzip(zeros, 1), 16)},
        {"gzip, members of 16 MiB", Compression::Gzip, [&] {
             Bytes file;
             const Bytes member = gzip(member_of_zeros, 1);
             // The loop also runs when made equals the limit: with 128 MiB that is nine members,
             // 144 MiB in all. Each member alone is far below the limit, so the sum over the
             // members has to be what is held against it.
             for (std::size_t made = 0; made <= limit; made += member_of_zeros.size())
                 file = join(file, member);
             return file;
         }()},
        {"zstd, one frame", Compression::Zstd, zstd(zeros)},
        {"zstd, no size stated", Compression::Zstd, zstd(zeros, false)},
    };
    Inflater inflater;
    for (const Bomb& bomb : bombs) {
        SCOPED_TRACE(bomb.name);
        // The limit grows with the file, 32 bytes for each of its own. From 4 MiB upwards it would
        // leave the floor, and the zeros might then fit.
        ASSERT_LT(bomb.file.size(), std::size_t{4} << 20);
        EXPECT_EQ(inflater.inflate(bomb.file.data(), bomb.file.size(), bomb.kind), Inflation::TooLarge);
        EXPECT_EQ(inflater.text(), "");
    }
    // Exactly the limit is no bomb.
    const Bytes at_limit = gzip(std::string(limit, 'a'), 1);
    // The same Inflater has just refused every bomb, so this also shows that a refusal does not
    // spoil the next stream.
    EXPECT_EQ(inflater.inflate(at_limit.data(), at_limit.size(), Compression::Gzip), Inflation::Whole);
    EXPECT_EQ(inflater.text().size(), limit);
}

// At 4 MiB both rules meet, as 32 * 4 = 128; above that the factor decides, so 10 MiB may become
// 320 MiB.
TEST(Inflater, LimitIsAFloorOrThirtyTwoTimesTheFile)
{
    constexpr std::size_t mib = std::size_t{1} << 20;
    EXPECT_EQ(Inflater::limit(0), 128 * mib);
    EXPECT_EQ(Inflater::limit(4 * mib), 128 * mib);
    EXPECT_EQ(Inflater::limit(10 * mib), 320 * mib);
}

TEST(Inflater, DescribesEachFault)
{
    // The compressed size matters for the words of TooLarge, which state the limit for that size:
    // 1000 bytes stay on the floor of 128, and 10 MiB give 320. MB in these words means 2^20
    // bytes. FileTooLarge names the largest file that is read, 1024 MB, and not the 40 GiB of the
    // file at hand.
    const struct {
        Inflation inflation;
        Compression kind;
        std::size_t compressed;
        const char* words;
    } rows[] = {
        {Inflation::NoStream, Compression::Gzip, 0, "is no gzip stream"},
        {Inflation::NoStream, Compression::Zstd, 0, "is no zstd stream"},
        {Inflation::NotWhole, Compression::Gzip, 0, "is not a whole gzip stream"},
        {Inflation::NotWhole, Compression::Zstd, 0, "is not a whole zstd stream"},
        {Inflation::TooLarge, Compression::Gzip, 1000, "inflates to more than 128 MB"},
        {Inflation::TooLarge, Compression::Zstd, std::size_t{10} << 20, "inflates to more than 320 MB"},
        {Inflation::FileTooLarge, Compression::Gzip, std::size_t{40} << 30, "is larger than 1024 MB"},
        {Inflation::NoMemory, Compression::Zstd, 0, "needs more memory than there is"},
        {Inflation::ReadFailed, Compression::Gzip, 0, "cannot be read"},
        {Inflation::Stopped, Compression::Gzip, 0, "was not read to its end"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.words);
        EXPECT_EQ(Inflater::describe(row.inflation, row.kind, row.compressed), row.words);
    }
}

// From a file: read to its end from where it stands, whatever its size, and a read that fails said.
TEST(Inflater, ReadsTheFileToItsEnd)
{
    // A writable array, because mkstemp puts the name it chose in place of the six X.
    char path[] = "/tmp/beadcast-inflater-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    const Bytes file = join(zstd(megabyte_of_records), zstd(scene_text));
    ASSERT_EQ(::write(fd, file.data(), file.size()), static_cast<ssize_t>(file.size()));
    // Writing left the offset at the end, and reading starts at the offset, so without this step
    // there would be nothing to read.
    ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
    Inflater inflater;
    EXPECT_EQ(inflater.inflate(fd, Compression::Zstd), Inflation::Whole);
    EXPECT_EQ(inflater.text(), megabyte_of_records + scene_text);
    // A file larger than the largest one read is refused before any of it is read: one byte
    // larger, and one of 40 GiB, both sparse files that take no block of the disk.
    for (const off_t size : {static_cast<off_t>(Inflater::largest_file) + 1, off_t{40} << 30}) {
        SCOPED_TRACE(size);
        // Growing the file this way adds a hole that reads as zeros, and the two frames stay at
        // its start.
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
        // The file begins with a zstd frame but is asked for as gzip. Had its content been looked
        // at, the answer would be NoStream; FileTooLarge shows that the size is checked first.
        EXPECT_EQ(inflater.inflate(fd, Compression::Gzip), Inflation::FileTooLarge);
        EXPECT_EQ(inflater.text(), "");
        // An offset still at 0 shows that no byte was read before the refusal.
        EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 0);
    }
    // A folder opens, but every read of it fails.
    const int folder = ::open("/tmp", O_RDONLY | O_DIRECTORY);
    EXPECT_EQ(inflater.inflate(folder, Compression::Gzip), Inflation::ReadFailed);
    EXPECT_EQ(inflater.text(), "");
    ::close(folder);
    ::close(fd);
    ::unlink(path);
}

// In a child of the test: inflates `large` with 40 MiB more address space than the process maps
// now, then `small`; exits with 0 when the first said NoMemory and the second gave its text.
[[noreturn]] void inflate_under_a_limit(const Bytes& large, const Bytes& small, const std::string& small_text)
{
    // Exit code 3 stands for a limit that could not be set, apart from 1 for a wrong result. _Exit
    // leaves without running destructors or exit handlers, so the child does none of the test
    // program's own cleaning up.
    if (!beadcast::test::limit_address_space(std::size_t{40} << 20))
        std::_Exit(3);
    Inflater inflater;
    const bool refused =
        inflater.inflate(large.data(), large.size(), Compression::Gzip) == Inflation::NoMemory && inflater.text().empty();
    // Runs under the same limit as the first call, so it can only succeed if the failed attempt
    // has not kept the memory.
    const bool next =
        inflater.inflate(small.data(), small.size(), Compression::Gzip) == Inflation::Whole && inflater.text() == small_text;
    std::_Exit(refused && next ? 0 : 1);
}

// Memory that cannot be had is said as such, and what was held is given back: the next file
// inflates as if nothing had happened.
TEST(Inflater, SaysWhenTheMemoryCannotBeHad)
{
#if defined(__SANITIZE_ADDRESS__)
    // GTEST_SKIP returns from the test, so nothing below it runs in such a build.
    GTEST_SKIP() << "a memory limit under the sanitizers' runtime";
#endif
    // 100 MiB of text is below the limit of 128 MiB, so the refusal cannot be TooLarge, yet it is
    // more than the 40 MiB the child may add. Both streams are built before the child lowers its
    // limit, and the limit ends with the child.
    const Bytes large = gzip(std::string(std::size_t{100} << 20, 'a'), 1);
    const Bytes small = gzip(scene_text);
    EXPECT_EXIT(inflate_under_a_limit(large, small, scene_text), testing::ExitedWithCode(0), "");
}

} // namespace
