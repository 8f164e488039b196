#include "convert/XtcFloats.h"

#include <gtest/gtest.h>

#include "frame/Frame.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using beadcast::XtcFloats;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// The floats and bounds as the definition gives them, one value at a time.
struct Expected {
    std::vector<float> xyz;
    XtcFloats::Bounds bounds{{HUGE_VALF, HUGE_VALF, HUGE_VALF}, {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF}, true};
};

Expected expected(const beadcast::Frame& frame)
{
    Expected out;
    const std::vector<double>* const columns[] = {&frame.x, &frame.y, &frame.z};
    for (std::size_t bead = 0; bead < frame.beads(); ++bead)
        for (int axis = 0; axis < 3; ++axis) {
            const float value = static_cast<float>((*columns[axis])[bead]);
            out.xyz.push_back(value);
            if (std::isnan(value)) {
                out.bounds.numbers = false;
                continue;
            }
            out.bounds.low[axis] = std::fmin(out.bounds.low[axis], value);
            out.bounds.high[axis] = std::fmax(out.bounds.high[axis], value);
        }
    return out;
}

std::vector<std::uint32_t> bit_patterns(const std::vector<float>& values)
{
    std::vector<std::uint32_t> bits(values.size());
    for (std::size_t at = 0; at < values.size(); ++at)
        std::memcpy(&bits[at], &values[at], sizeof bits[at]);
    return bits;
}

// Beads at 1/100,000 of a unit in a box of 30, as the scenes give them.
beadcast::Frame scene_like(std::size_t beads, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> place(0, 3000000);
    beadcast::Frame frame;
    for (std::size_t bead = 0; bead < beads; ++bead) {
        frame.x.push_back(place(random) / 1e5);
        frame.y.push_back(place(random) / 1e5);
        frame.z.push_back(-place(random) / 1e5);
    }
    return frame;
}

void expect_made_as_defined(const beadcast::Frame& frame)
{
    const Expected want = expected(frame);
    for (const XtcFloats::Kernel kernel : beadcast::all_kernels) {
        if (!XtcFloats::supported(kernel))
            continue;
        SCOPED_TRACE(beadcast::kernel_name(kernel));
        std::vector<float> xyz(5, 1.0f); // what the last frame left
        const XtcFloats::Bounds bounds = XtcFloats::make(frame, xyz, kernel);
        // Bit for bit: the rounding of each double, not-a-numbers included.
        EXPECT_EQ(bit_patterns(xyz), bit_patterns(want.xyz));
        EXPECT_EQ(bounds.numbers, want.bounds.numbers);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(bounds.low[axis], want.bounds.low[axis]) << "axis " << axis;
            EXPECT_EQ(bounds.high[axis], want.bounds.high[axis]) << "axis " << axis;
        }
    }
}

// Every count around the kernels' groups of eight, the last few beads alone.
TEST(XtcFloats, MakesTheNearestFloatsAndTheirBoundsWithEveryKernel)
{
    for (const std::size_t beads : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 23u, 24u, 25u, 1001u}) {
        SCOPED_TRACE(std::to_string(beads) + " beads");
        expect_made_as_defined(scene_like(beads, static_cast<unsigned>(beads)));
    }
}

// Values the floats cannot hold, not-a-numbers and the bounds' extremes wherever they stand in
// a group of eight and on any axis.
TEST(XtcFloats, FindsEveryOddValueWhereverItStands)
{
    const struct {
        const char* name;
        double value;
    } odd[] = {
        {"not a number", nan},
        {"infinite", infinity},
        {"minus infinity", -infinity},
        {"beyond the floats", 1e300},
        {"below the floats", -1e300},
        {"the largest double", std::numeric_limits<double>::max()},
        {"tinier than a float", 1e-300},
        {"negative zero", -0.0},
        {"halfway between two floats", 1.0 + std::ldexp(1.0, -24)},
        {"the largest", 40.0},
        {"the smallest", -40.0},
    };
    for (const std::size_t beads : {9u, 19u}) {
        for (std::size_t at = 0; at < beads; ++at) {
            for (int axis = 0; axis < 3; ++axis) {
                for (const auto& value : odd) {
                    SCOPED_TRACE(std::string(value.name) + ", bead " + std::to_string(at) + " of " +
                                 std::to_string(beads) + ", axis " + std::to_string(axis));
                    beadcast::Frame frame = scene_like(beads, 7);
                    std::vector<double>* const columns[] = {&frame.x, &frame.y, &frame.z};
                    (*columns[axis])[at] = value.value;
                    expect_made_as_defined(frame);
                }
            }
        }
    }
}

// A frame whose every value is not a number has no bounds.
TEST(XtcFloats, NoNumberLeavesNoBounds)
{
    beadcast::Frame frame;
    frame.x.assign(20, nan);
    frame.y.assign(20, nan);
    frame.z.assign(20, nan);
    expect_made_as_defined(frame);
}

} // namespace
