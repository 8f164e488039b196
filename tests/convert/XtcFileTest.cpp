#include "convert/XtcFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using beadcast::XtcFile;

// Three floats per atom, the first atom's given, the others at the origin.
std::vector<float> frame(std::size_t atoms, float x, float y = 0, float z = 0)
{
    std::vector<float> xyz(atoms * 3, 0.0f);
    xyz[0] = x;
    xyz[1] = y;
    xyz[2] = z;
    return xyz;
}

TEST(XtcFits, RejectsWhatTheCompressionCannotHold)
{
    // 2^31 - 3 is the largest scaled magnitude; at precision 250 that is about 8.59e6.
    const struct {
        const char* name;
        std::vector<float> xyz;
        bool fits;
    } cases[] = {
        {"ordinary frame", frame(10, 30.0f, 12.5f, -4.0f), true},
        {"no atoms", {}, true},
        {"huge value in a frame of nine stays uncompressed", frame(9, 1e30f), true},
        {"huge value in a frame of ten", frame(10, 1e30f), false},
        {"huge negative z", frame(10, 0, 0, -1e12f), false},
        {"infinite value", frame(10, 0, HUGE_VALF), false},
        {"a value that is no number, first", frame(10, NAN), false},
        {"a value that is no number, later", [] {
             std::vector<float> xyz = frame(10, 1.0f);
             xyz[29] = NAN;
             return xyz;
         }(), false},
        {"largest and smallest of one axis both beyond the range", [] {
             std::vector<float> xyz = frame(10, 1.0e7f);
             xyz[27] = -1.0e7f;
             return xyz;
         }(), false},
        {"negative zero and tiny values", [] {
             std::vector<float> xyz = frame(10, -0.0f, 1e-30f, -1e-30f);
             return xyz;
         }(), true},
        {"just inside the range", frame(10, 4.0e6f), true},
        {"scaled beyond 2^31 - 3", frame(10, 8.6e6f), false},
        {"spread of one axis beyond the range", [] {
             std::vector<float> xyz = frame(10, 5.0e6f);
             xyz[3] = -5.0e6f;
             return xyz;
         }(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(XtcFile::fits(c.xyz.data(), c.xyz.size() / 3, 250.0f), c.fits);
    }
}

} // namespace
