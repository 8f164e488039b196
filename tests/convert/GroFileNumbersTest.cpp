// The structure file formats its bead lines itself; every line must be the one that
// "%5d%5s%5s%5d%8.3f%8.3f%8.3f%8.4f%8.4f%8.4f\n" gives, for any coordinate and type index.

#include "convert/Beadcast.h"
#include "convert/GroFile.h"

#include "TempDir.h"
#include "frame/Frame.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<double> coordinates_to_check()
{
    std::vector<double> values = {0.0, -0.0, 0.0005, -0.0005, 0.0015, 0.0025, 0.0625, -0.0625, 0.1875, 1.0625,
                                  2.5e-4, 1e-4, -1e-4, 9.9999e-5, -4e-5, 1e-300, -5e-324, 999.9995, 9999.9995,
                                  -999.9995, 1e12, -1e12, 999999999999.9995, 4503599627370495.5, 1e15, 1e300,
                                  -DBL_MAX, DBL_MAX, std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(), 8388607.999, 30.0, 29.99995,
                                  // where the rounding in integers and the fields of eight columns begin and end
                                  0x1p-11, std::nextafter(0x1p-11, 0.0), -0x1p-11, 0.00049999999, 0.00050000001,
                                  -999.9994999, 9999.99949, -9999.9995, 10000.0, -1000.0, 0x1p39,
                                  0x1.fffffffffffffp39};
    std::mt19937_64 random(20261222);
    // Decimals as a scene holds them, with up to nine places.
    for (int i = 0; i < 200000; ++i) {
        char text[40];
        const int places = static_cast<int>(random() % 10);
        std::snprintf(text, sizeof text, "%.*f", places,
                      std::uniform_real_distribution<double>(-2000.0, 12000.0)(random));
        values.push_back(std::strtod(text, nullptr));
    }
    // Multiples of powers of one half, among them exact halfway cases such as 0.0625, and their neighbours.
    for (int i = 0; i < 20000; ++i) {
        const double halfway = std::ldexp(static_cast<double>(random() % (1u << 24)), -static_cast<int>(random() % 14));
        values.push_back(halfway);
        values.push_back(-halfway);
        values.push_back(std::nextafter(halfway, 0.0));
        values.push_back(std::nextafter(halfway, 1e300));
        values.push_back((static_cast<double>(random() % 2000000) + 0.5) / 1000.0);
    }
    // Every binary magnitude from the tiniest to far beyond what a scene holds.
    for (int i = 0; i < 100000; ++i) {
        std::uint64_t bits = random();
        const std::uint64_t exponent = 1023 - 60 + random() % 110;
        bits = (bits & 0x800FFFFFFFFFFFFFull) | (exponent << 52);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
    }
    return values;
}

// Whether printf writes the value in eight columns: the lines that the wide kernels write
// several at a time.
bool takes_eight_columns(double value)
{
    return std::snprintf(nullptr, 0, "%8.3f", value) == 8;
}

// A frame of the values, each in each column, and type indices over the table and, at one bead in
// `odd_type_every`, beyond it.
beadcast::Frame frame_of(const std::vector<double>& values, std::size_t odd_type_every)
{
    beadcast::Frame frame;
    frame.box = {30.0, 30.0, 50.0};
    std::mt19937 random(7);
    for (std::size_t i = 0; i < values.size(); ++i) {
        frame.x.push_back(values[i]);
        frame.y.push_back(values[(i + 1) % values.size()]);
        frame.z.push_back(values[(i + 2) % values.size()]);
        frame.type.push_back(i % odd_type_every == odd_type_every - 1 ? static_cast<int>(random() % 40) - 20
                                                                    : static_cast<int>(i % 13));
    }
    return frame;
}

// The structure file of the frame, written by the kernel, holds for every bead the line fprintf
// gives; "" when it does, else the first difference.
std::string difference_from_fprintf(const beadcast::Frame& frame, beadcast::GroFile::Kernel kernel)
{
    TempDir dir;
    const std::string path = dir.file("out.gro");
    std::FILE* file = std::fopen(path.c_str(), "w");
    const bool written = beadcast::GroFile::write(file, frame, kernel);
    std::fclose(file);
    if (!written)
        return "the write failed";
    const std::string text = TempDir::read(path);
    if (text.size() < beadcast::GroFile::least_size(frame))
        return "the file is smaller than its least size";
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    if (line != "DPD")
        return "title " + line;
    std::getline(lines, line);
    if (line != std::to_string(frame.beads()))
        return "bead count " + line;
    for (std::size_t bead = 0; bead < frame.beads(); ++bead) {
        char expected[1200];
        const int type = frame.type[bead];
        std::snprintf(expected, sizeof expected, "%5d%5s%5s%5d%8.3f%8.3f%8.3f%8.4f%8.4f%8.4f", type + 1, "Pol",
                      Beadcast::Givename(type), type + 1, frame.x[bead], frame.y[bead], frame.z[bead], 0.0, 0.0,
                      0.0);
        if (!std::getline(lines, line))
            return "no line for bead " + std::to_string(bead);
        if (line != expected) {
            char bits[100];
            std::snprintf(bits, sizeof bits, "%a %a %a", frame.x[bead], frame.y[bead], frame.z[bead]);
            return "bead " + std::to_string(bead) + " (" + bits + ")\n  written:  " + line + "\n  expected: " + expected;
        }
    }
    if (!std::getline(lines, line) ||
        line != "  30.00000  30.00000  50.00000   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000")
        return "box line " + line;
    if (std::getline(lines, line))
        return "a line after the box: " + line;
    return "";
}

class GroFileKernel : public ::testing::TestWithParam<beadcast::GroFile::Kernel> {};

// Every value in every column, the type indices beyond the table included, mixed as they come: the
// wide kernels write most groups of beads line by line, as the portable one does.
TEST_P(GroFileKernel, EveryBeadLineIsTheOneFprintfGives)
{
    if (!beadcast::GroFile::supported(GetParam()))
        GTEST_SKIP() << "the processor lacks the " << beadcast::kernel_name(GetParam()) << " kernel";
    EXPECT_EQ(difference_from_fprintf(frame_of(coordinates_to_check(), 50), GetParam()), "");
}

// The values that take eight columns, together, and one bead in 97 of a type beyond the table: the
// wide kernels write most groups in their vectors, and every field by the rules of the plain one.
TEST_P(GroFileKernel, EveryLineOfEightColumnFieldsIsTheOneFprintfGives)
{
    if (!beadcast::GroFile::supported(GetParam()))
        GTEST_SKIP() << "the processor lacks the " << beadcast::kernel_name(GetParam()) << " kernel";
    std::vector<double> common;
    for (const double value : coordinates_to_check())
        if (takes_eight_columns(value))
            common.push_back(value);
    ASSERT_GT(common.size(), 250000u);
    EXPECT_EQ(difference_from_fprintf(frame_of(common, 97), GetParam()), "");
}

INSTANTIATE_TEST_SUITE_P(Kernels, GroFileKernel, ::testing::ValuesIn(beadcast::all_kernels),
                         [](const ::testing::TestParamInfo<beadcast::GroFile::Kernel>& info) {
                             return std::string(beadcast::kernel_name(info.param));
                         });

} // namespace
