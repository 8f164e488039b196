// Any bytes as the beads of a frame. Every kernel of the structure file that the processor has must
// write for each bead exactly the line "%5d%5s%5s%5d%8.3f%8.3f%8.3f%8.4f%8.4f%8.4f\n" that printf
// gives, and the whole file as the portable kernel writes it.
//
// The input: 25 bytes a bead (what is left over is not used). Byte 0 picks the bead's type index
// from its low four bits (13 to 15 pick one outside the table: -1, 13 or 1000) and, from its high
// bits, how each of the three numbers after it is read. Each is 8 bytes: the bits of a double as
// they stand, or, as most beads are, a decimal of the scenes' kind, a signed integer of 32 bits
// (from -2^31 up) over a power of ten from 10^0 to 10^7, among them the halfway cases of the
// three decimals.

#include "Require.h"
#include "convert/Beadcast.h"
#include "convert/GroFile.h"
#include "frame/Frame.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

double number_of(const std::uint8_t* bytes, bool as_bits)
{
    std::uint64_t bits;
    std::memcpy(&bits, bytes, sizeof bits);
    if (as_bits) {
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    static constexpr double powers[] = {1, 10, 100, 1000, 1e4, 1e5, 1e6, 1e7};
    return static_cast<double>(static_cast<std::int32_t>(bits)) / powers[(bits >> 32) % 8];
}

int type_of(std::uint8_t byte)
{
    static constexpr int beyond[] = {-1, 13, 1000};
    const int pick = byte & 15;
    return pick < 13 ? pick : beyond[pick - 13];
}

// What the kernel writes for the frame.
std::string written(const beadcast::Frame& frame, beadcast::GroFile::Kernel kernel)
{
    char* text = nullptr;
    std::size_t length = 0;
    std::FILE* stream = open_memstream(&text, &length);
    FUZZ_REQUIRE(stream != nullptr);
    FUZZ_REQUIRE(beadcast::GroFile::write(stream, frame, kernel));
    FUZZ_REQUIRE(std::fclose(stream) == 0);
    std::string copy(text, length);
    std::free(text);
    return copy;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t bead_bytes = 25;
    beadcast::Frame frame;
    frame.box = {10.0, 20.0, 30.0};
    for (std::size_t at = 0; at + bead_bytes <= size; at += bead_bytes) {
        const std::uint8_t kind = data[at];
        frame.type.push_back(type_of(kind));
        // Raw bits for one number in eight, so that most groups of beads fit the wide kernels.
        frame.x.push_back(number_of(data + at + 1, (kind >> 4) % 8 == 1));
        frame.y.push_back(number_of(data + at + 9, (kind >> 4) % 8 == 2));
        frame.z.push_back(number_of(data + at + 17, (kind >> 4) % 8 == 3));
    }

    const std::string portable = written(frame, beadcast::GroFile::Kernel::Portable);
    std::string expected;
    char line[1200];
    std::snprintf(line, sizeof line, "DPD\n%5d\n", static_cast<int>(frame.beads()));
    expected += line;
    for (std::size_t bead = 0; bead < frame.beads(); ++bead) {
        const int type = frame.type[bead];
        std::snprintf(line, sizeof line, "%5d%5s%5s%5d%8.3f%8.3f%8.3f%8.4f%8.4f%8.4f\n", type + 1, "Pol",
                      Beadcast::Givename(type), type + 1, frame.x[bead], frame.y[bead], frame.z[bead], 0.0, 0.0, 0.0);
        expected += line;
    }
    std::snprintf(line, sizeof line, "%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f\n", frame.box[0],
                  frame.box[1], frame.box[2], 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    expected += line;
    FUZZ_REQUIRE(portable == expected);
    FUZZ_REQUIRE(portable.size() >= beadcast::GroFile::least_size(frame));
    for (const beadcast::GroFile::Kernel kernel : beadcast::all_kernels)
        if (beadcast::GroFile::supported(kernel))
            FUZZ_REQUIRE(written(frame, kernel) == portable);
    return 0;
}
