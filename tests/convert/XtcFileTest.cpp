#include "convert/XtcFile.h"

#include <gtest/gtest.h>

#include "TempDir.h"
#include "frame/Frame.h"

#include <cmath>
#include <filesystem>
#include <string>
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

// The frame of atoms at these floats, three per atom.
beadcast::Frame frame_of(const std::vector<float>& xyz)
{
    beadcast::Frame frame;
    for (std::size_t at = 0; at + 2 < xyz.size(); at += 3) {
        frame.x.push_back(xyz[at]);
        frame.y.push_back(xyz[at + 1]);
        frame.z.push_back(xyz[at + 2]);
    }
    return frame;
}

struct FitCase {
    const char* name;
    std::vector<float> xyz;
    bool fits;
};

std::vector<FitCase> fit_cases()
{
    // 2^31 - 3 is the largest scaled magnitude; at precision 250 that is about 8.59e6.
    return {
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
}

TEST(XtcHolds, RejectsWhatTheCompressionCannotHold)
{
    for (const FitCase& c : fit_cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(XtcFile::holds(frame_of(c.xyz), 250.0f), c.fits);
    }
}

// The writer decides from the floats as it makes them what holds() decides from the columns: a
// frame it cannot hold is refused before the file is created.
TEST(XtcFile, WritesExactlyTheFramesThatTheCompressionHolds)
{
    const TempDir folder;
    for (const FitCase& c : fit_cases()) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file("run.xtc");
        std::filesystem::remove(path);
        XtcFile xtc(path);
        EXPECT_EQ(xtc.write(frame_of(c.xyz), 0, 0.0f), c.fits ? XtcFile::Outcome::Written : XtcFile::Outcome::TooLarge);
        EXPECT_TRUE(xtc.close());
        EXPECT_EQ(std::filesystem::exists(path), c.fits);
    }
}

// A frame's columns are searched several values at a time, with the last few alone: an outlier,
// a value that is no number, or one axis spread too wide is found wherever it stands.
TEST(XtcHolds, FindsWhatTheCompressionCannotHoldAnywhereInAColumn)
{
    const struct {
        const char* name;
        double value;
    } outliers[] = {{"too large", 1e7}, {"too small", -1e7}, {"no number", NAN}};
    for (const std::size_t beads : {10u, 11u, 13u, 16u, 19u}) {
        for (std::size_t at = 0; at < beads; ++at) {
            for (int axis = 0; axis < 3; ++axis) {
                beadcast::Frame frame;
                frame.x.assign(beads, 1.5);
                frame.y.assign(beads, -2.0);
                frame.z.assign(beads, 30.0);
                std::vector<double>* const columns[] = {&frame.x, &frame.y, &frame.z};
                SCOPED_TRACE(std::to_string(beads) + " beads, bead " + std::to_string(at) + ", axis " +
                             std::to_string(axis));
                (*columns[axis])[at] = 4.0e6;
                EXPECT_TRUE(XtcFile::holds(frame));
                (*columns[axis])[(at + 1) % beads] = -4.9e6; // the spread passes 2^31 - 3 at precision 250
                EXPECT_FALSE(XtcFile::holds(frame));
                (*columns[axis])[(at + 1) % beads] = -2.0;
                for (const auto& outlier : outliers) {
                    SCOPED_TRACE(outlier.name);
                    (*columns[axis])[at] = outlier.value;
                    EXPECT_FALSE(XtcFile::holds(frame));
                }
            }
        }
    }
}

} // namespace
