// Any bytes as a run of bead records. Both kernels of the record scanner must read exactly the
// records that the word-by-word reads take from the same bytes, bit for bit and in order, stop
// where those reads would go on (only white space between), and agree on why they stopped. What
// lies after the text (the scanner may load it) must make no difference: it is filled with digits,
// points and white space, the bytes most likely to be taken for part of a number or a word.

#include "Require.h"
#include "scene/ReadPovFile.h"
#include "scene/RecordScanner.h"
#include "scene/SceneCursor.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

struct Read {
    std::size_t length;
    RecordScanner::Stop stop;
    std::vector<std::uint64_t> values; // x, y, z bits and type, per record
};

std::uint64_t bits_of(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

Read scan(const std::vector<char>& buffer, std::size_t length, RecordScanner::Kernel kernel)
{
    RecordScanner::Records records;
    records.clear();
    const RecordScanner::Result result = RecordScanner::scan(buffer.data(), length, records, kernel);
    Read read{result.length, result.stop, {}};
    for (std::size_t record = 0; record < records.size(); ++record)
        read.values.insert(read.values.end(), {bits_of(records.x()[record]), bits_of(records.y()[record]),
                                               bits_of(records.z()[record]), records.type()[record]});
    return read;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<char> buffer(data, data + size);
    for (std::size_t extra = 0; extra < RecordScanner::Padding; ++extra)
        buffer.push_back("1.5 7\n"[extra % 6]);

    const Read portable = scan(buffer, size, RecordScanner::Kernel::Portable);
    const Read wide = scan(buffer, size, RecordScanner::Kernel::Wide);
    FUZZ_REQUIRE(portable.values == wide.values);
    FUZZ_REQUIRE(portable.stop == wide.stop);

    const std::string_view text(buffer.data(), size);
    SceneCursor cursor(text);
    for (std::size_t record = 0; record < portable.values.size(); record += 4) {
        double x, y, z;
        std::string_view colour;
        FUZZ_REQUIRE(RecordScanner::read_record(cursor, x, y, z, colour));
        FUZZ_REQUIRE(portable.values[record] == bits_of(x) && portable.values[record + 1] == bits_of(y) &&
                     portable.values[record + 2] == bits_of(z) &&
                     portable.values[record + 3] == static_cast<std::uint64_t>(ReadPovFile::TypeIndex(colour)));
    }
    const auto read_to = static_cast<std::size_t>(cursor.position() - text.data());
    for (const Read* read : {&portable, &wide}) {
        FUZZ_REQUIRE(read_to <= read->length && read->length <= size);
        for (std::size_t at = read_to; at < read->length; ++at)
            FUZZ_REQUIRE(SceneCursor::is_space(text[at]));
    }
    return 0;
}
