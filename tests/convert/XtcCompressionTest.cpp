// Our patched xdrfile writes, with each set of its compressor's loops that the processor runs,
// exactly the bytes that xdrfile as its sources come writes for the same frame: frames shaped to
// reach every branch of the loops (plain atoms in groups cut short at every place, runs of close
// atoms, a size index that steps down, every width of packed atom around the wide loops' limits,
// spreads near the format's limit) beside frames like the simulation's.

#include "CompressionLoops.h"
#include "TempDir.h"
#include "UnpatchedXtc.h"
#include "convert/XtcFile.h"
#include "frame/Frame.h"

#include <gtest/gtest.h>

#include <xdrfile.h>
#include <xdrfile_xtc.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Floats = std::vector<float>;

// Atoms spread evenly over a box from `low` to `high` on every axis, at 1/100,000 of a unit as
// the scenes give them.
Floats spread(std::size_t atoms, double low, double high, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> place(low, high);
    Floats xyz(3 * atoms);
    for (float& value : xyz)
        value = static_cast<float>(std::round(place(random) * 1e5) / 1e5);
    return xyz;
}

// Every `every`-th atom moved to within `reach` units of precision 250 of the atom before it, so
// that the atoms that the loops cannot write alone fall at every place of a group of eight.
Floats with_neighbours(Floats xyz, std::size_t every, int reach, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> step(-reach, reach);
    for (std::size_t atom = every; atom < xyz.size() / 3; atom += every)
        for (std::size_t axis = 0; axis < 3; ++axis)
            xyz[3 * atom + axis] = xyz[3 * (atom - 1) + axis] + static_cast<float>(step(random)) / 250.0f;
    return xyz;
}

// Water: an oxygen anywhere in the box, then two hydrogens a tenth of a unit from it.
Floats water(std::size_t molecules, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> place(0.0, 20.0);
    std::uniform_real_distribution<double> bond(-0.1, 0.1);
    Floats xyz;
    for (std::size_t molecule = 0; molecule < molecules; ++molecule) {
        const double oxygen[3] = {place(random), place(random), place(random)};
        for (int atom = 0; atom < 3; ++atom)
            for (const double axis : oxygen)
                xyz.push_back(static_cast<float>(atom == 0 ? axis : axis + bond(random)));
    }
    return xyz;
}

struct Case {
    std::string name;
    Floats xyz;
    float precision;
};

std::vector<Case> cases()
{
    std::vector<Case> all = {
        {"beads of a DPD scene, box 30", spread(1001, 0.0, 30.0, 1), 250.0f},
        {"nine atoms, written as floats", spread(9, 0.0, 30.0, 2), 250.0f},
        {"ten atoms", spread(10, 0.0, 30.0, 3), 250.0f},
        {"eleven atoms", spread(11, 0.0, 30.0, 4), 250.0f},
        {"seventeen atoms", spread(17, 0.0, 30.0, 5), 250.0f},
        {"eighteen atoms", spread(18, 0.0, 30.0, 6), 250.0f},
        {"twenty-five atoms", spread(25, 0.0, 30.0, 7), 250.0f},
        {"a neighbour every 3rd atom", with_neighbours(spread(400, 0.0, 30.0, 8), 3, 1, 9), 250.0f},
        {"a neighbour every 11th atom", with_neighbours(spread(400, 0.0, 30.0, 10), 11, 1, 11), 250.0f},
        {"an atom near the one before every 7th", with_neighbours(spread(400, 0.0, 10.0, 12), 7, 30, 13), 250.0f},
        {"water", water(300, 14), 1000.0f},
        {"negative coordinates, 54-bit atoms", spread(333, -520.0, 520.0, 15), 250.0f},
        {"negative coordinates, GROMACS precision", spread(257, -60.0, -20.0, 16), 1000.0f},
        {"near the format's limit", spread(100, 0.0, 8.5e6, 17), 250.0f},
        {"large coordinates, one axis each", [] {
             Floats xyz = spread(64, 0.0, 30.0, 18);
             xyz[0] = 4.0e6f;
             xyz[100] = -4.0e6f;
             return xyz;
         }(),
         250.0f},
        {"every atom at one point", Floats(3 * 50, 7.25f), 250.0f},
        {"products that a fused multiply and add would round the other way", [] {
             // Each times 250 lies so near a half that the integer depends on the product being
             // rounded to float before the half is added; on every axis and at every place of a
             // group of four, eight or sixteen. Two atoms at one point first, so that the
             // smallest difference stays within the table of sizes.
             const float near_half[] = {std::nextafter(0.002f, 0.0f), 16777.625f, 16778.125f, 30720.125f,
                                        122880.171875f, 491520.6875f};
             Floats xyz(6, 1.0f);
             for (std::size_t at = 0; xyz.size() < 3 * 53; ++at) {
                 const float value = near_half[at % 6];
                 xyz.push_back(at % 13 < 6 ? value : -value);
             }
             return xyz;
         }(),
         250.0f},
    };
    // Every width of packed atom around the limits of the loops that take eight at a time: the
    // spread of each axis from 2^8 to 2^19 units in steps of a third of a bit.
    for (int third = 24; third <= 57; ++third) {
        const double units = std::pow(2.0, third / 3.0);
        all.push_back({"spread of 2^(" + std::to_string(third) + "/3) units",
                       spread(97 + static_cast<std::size_t>(third), 0.0, units / 250.0, 100u + static_cast<unsigned>(third)),
                       250.0f});
    }
    return all;
}

std::string written_by(const std::function<bool(const char*, float*)>& write, const TempDir& folder, Floats xyz)
{
    const std::string path = folder.file("frame.xtc");
    EXPECT_TRUE(write(path.c_str(), xyz.data()));
    return TempDir::read(path);
}

TEST(XtcCompression, WritesTheBytesOfTheUnpatchedLibraryWithEveryLoops)
{
    const TempDir folder;
    matrix box = {{30.0f, 0.0f, 0.0f}, {0.0f, 30.0f, 0.0f}, {0.0f, 0.0f, 30.0f}};
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const int atoms = static_cast<int>(c.xyz.size() / 3);
        beadcast::Frame frame;
        for (int atom = 0; atom < atoms; ++atom) {
            frame.x.push_back(c.xyz[3 * atom]);
            frame.y.push_back(c.xyz[3 * atom + 1]);
            frame.z.push_back(c.xyz[3 * atom + 2]);
        }
        ASSERT_TRUE(beadcast::XtcFile::holds(frame, c.precision)) << "the case must be a frame the converter writes";
        const std::string expected = written_by(
            [&](const char* path, float* xyz) {
                return write_unpatched_xtc(path, atoms, 3, 1.5f, box, xyz, c.precision);
            },
            folder, c.xyz);
        for (const beadcast::test::CompressionLoops& loops : beadcast::test::compression_loops()) {
            SCOPED_TRACE(loops.name);
            const beadcast::test::ForcedLoops forced(loops);
            const std::string written = written_by(
                [&](const char* path, float* xyz) {
                    XDRFILE* file = xdrfile_open(path, "w");
                    const bool done = file && write_xtc(file, atoms, 3, 1.5f, box, reinterpret_cast<rvec*>(xyz),
                                                        c.precision) == exdrOK;
                    return file && xdrfile_close(file) == exdrOK && done;
                },
                folder, c.xyz);
            EXPECT_TRUE(written == expected) << written.size() << " bytes written, " << expected.size() << " expected";
        }
    }
}

#if defined(BEADCAST_XDRFILE_LOOPS)
// Our xdrfile takes the loops of every kernel that the processor runs, so that the test above holds
// each of them to the bytes, and those of no other.
TEST(XtcCompression, TakesTheLoopsOfEachKernelTheProcessorRuns)
{
    for (const beadcast::Kernel kernel : beadcast::all_kernels) {
        SCOPED_TRACE(beadcast::kernel_name(kernel));
        EXPECT_EQ(beadcast::CompressionLoops::use(kernel),
                  beadcast::runs(beadcast::KernelFamily::CompressionLoops, kernel));
    }
    beadcast::CompressionLoops::use(beadcast::chosen_kernel(beadcast::KernelFamily::CompressionLoops));
}
#endif

} // namespace
