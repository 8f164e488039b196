// Any bytes as one trajectory frame. Every kernel that makes the trajectory's floats from the
// frame's columns gives them back with their bounds. The xdrfile that the program links (with our
// patches) must write exactly the bytes that xdrfile as its sources come writes for the same frame,
// with each set of its compressor's loops that the processor runs, and read its own frame back to
// the coordinates rounded to the precision (the floats themselves up to nine atoms, which go out
// uncompressed). Frames that the converter's range check refuses are not written; the converter
// never hands them to the library.
//
// The input: byte 0 picks the precision, byte 1 the number of atoms, and the rest is a walk that
// places the atoms one after the other (it starts again from its first step where the bytes run out):
//   step % 8 == 0          the previous atom's position again
//   step % 8 == 1, 6, 7    a move of three signed bytes, in units of 1/precision: runs of small
//                          differences, which the compression packs most tightly
//   step % 8 == 2          a move of three signed 16-bit numbers, in units of 2^(step / 8)/precision:
//                          spreads of any size up to the 32-bit range
//   step % 8 == 3          a position of three raw floats: negative, huge, tiny, not numbers
//   step % 8 == 4          a position of three signed 16-bit numbers, in units of 2^(step / 8)/precision
//   step % 8 == 5          the position of the atom two before: pairs that swap places, as the
//                          compression does for water
//
// Where every two consecutive atoms lie so far apart that the compression needs its size table's
// entry past the end (xdrfile's own sources read it out of bounds, and the sanitizers stop there),
// the unpatched library is not run: the patched one, which defines that entry as the 0 that GCC
// builds read and never starts a frame from it, must still read its frame back exactly.

#include "CompressionLoops.h"
#include "Require.h"
#include "ScratchFile.h"
#include "UnpatchedXtc.h"
#include "convert/XtcFile.h"
#include "convert/XtcFloats.h"

#include <xdrfile.h>
#include <xdrfile_xtc.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

namespace {

// What a user might pass: the program's 250, GROMACS's 1000, coarse and fine ones, the values
// that the library replaces by 1000 (zero and below), and, for the last entry, any float.
constexpr float precisions[] = {250.0f, 1000.0f, 100.0f, 10.0f, 1.0f, 0.5f, 0.001f, 500.0f,
                                2000.0f, 1e4f, 1e5f, 1e6f, 0.0f, -250.0f, 333.333f};
constexpr std::size_t precision_count = sizeof precisions / sizeof *precisions;

// The size table's entry 64 (xdrfile.c's magicints): a smallest difference above it makes the
// compression read the entry past the table's end.
constexpr int last_size_in_table = 2642245;

class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t next()
    {
        if (size_ == 0)
            return 0;
        if (at_ == size_)
            at_ = 0;
        return data_[at_++];
    }
    std::int16_t next16() { return static_cast<std::int16_t>(next() | next() << 8); }
    float next_float()
    {
        const std::uint32_t bits = static_cast<std::uint32_t>(next()) | static_cast<std::uint32_t>(next()) << 8 |
                                   static_cast<std::uint32_t>(next()) << 16 | static_cast<std::uint32_t>(next()) << 24;
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

std::vector<float> walk(Bytes& steps, std::size_t natoms, double unit)
{
    std::vector<float> xyz(3 * natoms);
    float at[3] = {0, 0, 0};
    for (std::size_t atom = 0; atom < natoms; ++atom) {
        const std::uint8_t step = steps.next();
        const double scaled = unit * std::ldexp(1.0, step / 8);
        switch (step % 8) {
        case 0:
            break;
        case 2:
            for (float& axis : at)
                axis = static_cast<float>(axis + steps.next16() * scaled);
            break;
        case 3:
            for (float& axis : at)
                axis = steps.next_float();
            break;
        case 4:
            for (float& axis : at)
                axis = static_cast<float>(steps.next16() * scaled);
            break;
        case 5:
            if (atom >= 2)
                std::memcpy(at, &xyz[3 * (atom - 2)], sizeof at);
            break;
        default:
            for (float& axis : at)
                axis = static_cast<float>(axis + static_cast<std::int8_t>(steps.next()) * unit);
            break;
        }
        std::memcpy(&xyz[3 * atom], at, sizeof at);
    }
    return xyz;
}

// The compression's integer for a coordinate, rounded as it rounds: the float product, then half
// away from zero, through a float.
int scaled(float coordinate, float precision)
{
    const float lf = static_cast<float>(coordinate >= 0.0f ? coordinate * precision + 0.5
                                                           : coordinate * precision - 0.5);
    return static_cast<int>(lf);
}

// The compression's smallest sum of the three axes' differences between consecutive atoms, summed
// in int as it sums them (where that wraps, so does the library's, built with -fwrapv).
int smallest_difference(const std::vector<int>& ints)
{
    int smallest = INT32_MAX;
    for (std::size_t at = 3; at < ints.size(); at += 3) {
        std::uint32_t sum = 0;
        for (std::size_t axis = 0; axis < 3; ++axis)
            sum += static_cast<std::uint32_t>(std::abs(ints[at + axis] - ints[at + axis - 3]));
        const int difference = static_cast<int>(sum);
        smallest = difference < smallest ? difference : smallest;
    }
    return smallest;
}

std::vector<char> contents(const ScratchFile& file)
{
    std::ifstream in(file.path(), std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool same_float(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const ScratchFile patched_file("xtc-patched");
    static const ScratchFile unpatched_file("xtc-unpatched");
    if (size < 2)
        return 0;

    Bytes steps(data + 2, size - 2);
    const std::size_t choice = data[0] % (precision_count + 1);
    const float precision = choice < precision_count ? precisions[choice] : steps.next_float();
    // The library writes frames of a precision of zero or less at 1000.
    const float used_precision = precision <= 0.0f ? 1000.0f : precision;
    const std::size_t natoms = data[1] <= 200 ? data[1] : 200 + static_cast<std::size_t>(data[1] - 200) * 80;
    const double unit = std::isfinite(used_precision) && used_precision > 0.0f ? 1.0 / used_precision : 1.0;
    std::vector<float> xyz = walk(steps, natoms, unit);
    beadcast::Frame columns;
    for (std::size_t atom = 0; atom < natoms; ++atom) {
        columns.x.push_back(xyz[3 * atom]);
        columns.y.push_back(xyz[3 * atom + 1]);
        columns.z.push_back(xyz[3 * atom + 2]);
    }
    // Each kernel that makes the writer's floats gives back these floats, bit for bit, as the
    // columns' doubles round to them (a signalling not-a-number comes back quiet), and their
    // bounds, from which the writer decides what holds() decides.
    std::vector<float> rounded(xyz.size());
    for (std::size_t atom = 0; atom < natoms; ++atom) {
        rounded[3 * atom] = static_cast<float>(columns.x[atom]);
        rounded[3 * atom + 1] = static_cast<float>(columns.y[atom]);
        rounded[3 * atom + 2] = static_cast<float>(columns.z[atom]);
    }
    for (const beadcast::XtcFloats::Kernel kernel : beadcast::all_kernels) {
        if (!beadcast::XtcFloats::supported(kernel))
            continue;
        std::vector<float> made;
        const beadcast::XtcFloats::Bounds bounds = beadcast::XtcFloats::make(columns, made, kernel);
        FUZZ_REQUIRE(made.size() == rounded.size());
        bool numbers = true;
        for (std::size_t at = 0; at < rounded.size(); ++at) {
            FUZZ_REQUIRE(same_float(made[at], rounded[at]));
            const float value = rounded[at];
            if (std::isnan(value)) {
                numbers = false;
                continue;
            }
            FUZZ_REQUIRE(bounds.low[at % 3] <= value && value <= bounds.high[at % 3]);
        }
        FUZZ_REQUIRE(bounds.numbers == numbers);
        for (std::size_t axis = 0; axis < 3; ++axis) {
            bool low_found = natoms == 0 || !numbers, high_found = low_found;
            for (std::size_t at = axis; at < rounded.size(); at += 3) {
                low_found |= rounded[at] == bounds.low[axis];
                high_found |= rounded[at] == bounds.high[axis];
            }
            FUZZ_REQUIRE(low_found && high_found);
        }
    }
    if (!beadcast::XtcFile::holds(columns, used_precision))
        return 0;
    const std::vector<float> given = xyz;

    // Frames of up to nine atoms are written as floats, not rounded.
    std::vector<int> ints(natoms > 9 ? 3 * natoms : 0);
    for (std::size_t at = 0; at < ints.size(); ++at)
        ints[at] = scaled(xyz[at], used_precision);
    const bool past_table = natoms > 9 && smallest_difference(ints) > last_size_in_table;

    const int step = 7;
    const float time = 1.5f;
    matrix box = {{3.0f, 0.0f, 0.0f}, {0.0f, 4.0f, 0.0f}, {0.0f, 0.0f, 5.0f}};
    // Every set of the compressor's loops that the processor runs writes the same bytes; the
    // file of the last is read back.
    static const std::vector<beadcast::test::CompressionLoops> loops = beadcast::test::compression_loops();
    std::vector<char> written;
    for (std::size_t each = 0; each < loops.size(); ++each) {
        const beadcast::test::ForcedLoops forced(loops[each]);
        xyz = given;
        XDRFILE* out = xdrfile_open(patched_file.path().c_str(), "w");
        FUZZ_REQUIRE(out != nullptr);
        FUZZ_REQUIRE(write_xtc(out, static_cast<int>(natoms), step, time, box, reinterpret_cast<rvec*>(xyz.data()),
                               precision) == exdrOK);
        FUZZ_REQUIRE(xdrfile_close(out) == exdrOK);
        std::vector<char> bytes = contents(patched_file);
        if (each == 0)
            written = std::move(bytes);
        else
            FUZZ_REQUIRE(bytes == written);
    }
    if (natoms > 9) {
        // The size index the compressed frame starts from, after the header, the box, the atom
        // count, the precision and the two corners: never past the table's last entry.
        constexpr std::size_t size_index_at = 4 * (4 + 9 + 1 + 1 + 6);
        FUZZ_REQUIRE(written.size() >= size_index_at + 4);
        const auto* bytes = reinterpret_cast<const unsigned char*>(written.data()) + size_index_at;
        const int size_index = bytes[0] << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
        FUZZ_REQUIRE(size_index >= 9 && size_index <= 72);
    }
    if (!past_table) {
        std::vector<float> copy = given;
        FUZZ_REQUIRE(write_unpatched_xtc(unpatched_file.path().c_str(), static_cast<int>(natoms), step, time, box,
                                         copy.data(), precision));
        FUZZ_REQUIRE(written == contents(unpatched_file));
    }

    // Read back: every coordinate as the decompression forms it from the rounded integers.
    XDRFILE* in = xdrfile_open(patched_file.path().c_str(), "r");
    FUZZ_REQUIRE(in != nullptr);
    std::vector<float> back(3 * natoms + 3);
    int read_step = 0;
    float read_time = 0, read_precision = 0;
    matrix read_box;
    FUZZ_REQUIRE(read_xtc(in, static_cast<int>(natoms), &read_step, &read_time, read_box,
                          reinterpret_cast<rvec*>(back.data()), &read_precision) == exdrOK);
    xdrfile_close(in);
    FUZZ_REQUIRE(read_step == step && read_time == time);
    FUZZ_REQUIRE(std::memcmp(read_box, box, sizeof box) == 0);
    if (natoms <= 9) {
        for (std::size_t at = 0; at < 3 * natoms; ++at)
            FUZZ_REQUIRE(same_float(back[at], given[at]));
        return 0;
    }
    FUZZ_REQUIRE(same_float(read_precision, used_precision));
    const float inverse = static_cast<float>(1.0 / read_precision);
    for (std::size_t at = 0; at < 3 * natoms; ++at)
        FUZZ_REQUIRE(same_float(back[at], static_cast<float>(ints[at]) * inverse));
    return 0;
}
