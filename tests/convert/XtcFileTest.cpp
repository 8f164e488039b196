#include "convert/XtcFile.h"

#include <gtest/gtest.h>

#include "CompressionLoops.h"
#include "TempDir.h"
#include "frame/Frame.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xdrfile_xtc.h>

namespace {

using beadcast::Frame;
using beadcast::XtcFile;

// Three values per atom, the first atom's given, the others at the origin.
std::vector<double> frame(std::size_t atoms, double x, double y = 0, double z = 0)
{
    std::vector<double> xyz(atoms * 3, 0.0);
    xyz[0] = x;
    xyz[1] = y;
    xyz[2] = z;
    return xyz;
}

// Ten atoms, the first two at these x, the others at the origin.
std::vector<double> span(double first, double second)
{
    std::vector<double> xyz = frame(10, first);
    xyz[3] = second;
    return xyz;
}

// The frame of atoms at these values, three per atom.
Frame frame_of(const std::vector<double>& xyz)
{
    Frame frame;
    frame.box = {30.0, 30.0, 30.0};
    for (std::size_t at = 0; at + 2 < xyz.size(); at += 3) {
        frame.x.push_back(xyz[at]);
        frame.y.push_back(xyz[at + 1]);
        frame.z.push_back(xyz[at + 2]);
    }
    return frame;
}

// Everything written to standard error, the descriptor that xdrfile's messages go to, while it lives.
class StderrCapture {
public:
    StderrCapture() : file_(std::tmpfile()), saved_(::dup(2))
    {
        std::fflush(stderr);
        ::dup2(::fileno(file_), 2);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    ~StderrCapture()
    {
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        std::fclose(file_);
    }
    std::string text() const
    {
        std::fflush(stderr);
        std::string all;
        std::rewind(file_);
        for (int c; (c = std::fgetc(file_)) != EOF;)
            all += static_cast<char>(c);
        return all;
    }

private:
    std::FILE* file_;
    int saved_;
};

struct RangeCase {
    const char* name;
    std::vector<double> xyz;
    bool fits;
};

// At precision 250. A coordinate is rounded in floats to x × 250 ± 0.5, which must stay within
// 2^31 - 3 (floats there are 128 apart, so 2^31 - 128 is the largest); the span of an axis, the
// truncated ints' difference subtracted as floats, must round below 2^31: below 2^31 - 64. Floats
// near 8.59e6 are 1 apart.
std::vector<RangeCase> range_cases()
{
    const double no_number = std::nan("");
    return {
        {"ordinary frame", frame(10, 30.0, 12.5, -4.0), true},
        {"no atoms", {}, true},
        {"huge value in a frame of nine stays uncompressed", frame(9, 1e30), true},
        {"huge value in a frame of ten", frame(10, 1e30), false},
        {"huge negative z", frame(10, 0, 0, -1e12), false},
        {"infinite value", frame(10, 0, HUGE_VAL), false},
        {"a value that is no number, first", frame(10, no_number), false},
        {"a value that is no number, later", [&] {
             std::vector<double> xyz = frame(10, 1.0);
             xyz[29] = no_number;
             return xyz;
         }(), false},
        {"largest and smallest of one axis both beyond the range", span(1.0e7, -1.0e7), false},
        {"negative zero and tiny values", frame(10, -0.0, 1e-30, -1e-30), true},
        {"well inside the range", frame(10, 4.0e6), true},
        {"scaled beyond 2^31 - 3", frame(10, 8.6e6), false},
        {"spread of one axis beyond the range", span(5.0e6, -5.0e6), false},
        // The largest coordinate, 2147483520 scaled, and one float either side.
        {"x one float below the largest", frame(10, 8589933.0), true},
        {"x at the largest", frame(10, 8589934.0), true},
        {"x one float beyond the largest", frame(10, 8589935.0), false},
        {"x at the most negative", frame(10, -8589934.0), true},
        {"x one float beyond the most negative", frame(10, -8589935.0), false},
        {"y one float beyond the largest", frame(10, 0, 8589935.0), false},
        {"z at the largest", frame(10, 0, 0, 8589934.0), true},
        {"z one float beyond the largest", frame(10, 0, 0, 8589935.0), false},
        // Decided on the floats that are written: these doubles round to 8589934 and 8589935.
        {"the largest double that rounds to the largest float", frame(10, 8589934.5), true},
        {"a double a little beyond it", frame(10, 8589934.500001), false},
        // Spans from 2147483520 down to -63, -64 and -65 (-0.256 × 250 - 0.5 truncates to -64).
        {"x span one below 2^31 - 64", span(8589934.0, -0.252), true},
        {"x span at 2^31 - 64", span(8589934.0, -0.256), false},
        {"x span one beyond 2^31 - 64", span(8589934.0, -0.26), false},
        {"x span 2^31 - 53: 8589934 and -0.3", span(8589934.0, -0.3), false},
        {"z span at 2^31 - 64", [] {
             std::vector<double> xyz = frame(10, 0, 0, -8589934.0);
             xyz[5] = 0.256;
             return xyz;
         }(), false},
    };
}

// What write_xtc itself says on standard error for the frame's floats, written at `path`. In a
// process of its own: on such a frame the library goes on past the message into arithmetic that
// overflows, which a sanitized build stops at.
std::string library_says(const Frame& frame, const std::string& path)
{
    std::vector<float> xyz;
    for (std::size_t bead = 0; bead < frame.beads(); ++bead)
        for (const double value : {frame.x[bead], frame.y[bead], frame.z[bead]})
            xyz.push_back(static_cast<float>(value));
    int ends[2];
    if (::pipe(ends) != 0)
        return "no pipe";
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(ends[1], 2);
        ::close(ends[0]);
        matrix box = {{30.0f, 0.0f, 0.0f}, {0.0f, 30.0f, 0.0f}, {0.0f, 0.0f, 30.0f}};
        if (XDRFILE* file = xdrfile_open(path.c_str(), "w"))
            write_xtc(file, static_cast<int>(frame.beads()), 0, 0.0f, box, reinterpret_cast<rvec*>(xyz.data()),
                      XtcFile::precision);
        ::_exit(0);
    }
    ::close(ends[1]);
    std::string said;
    char part[256];
    for (ssize_t got; (got = ::read(ends[0], part, sizeof part)) > 0;)
        said.append(part, static_cast<std::size_t>(got));
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return said;
}

// The range of the compression is decided as xdrfile decides it, at its edges: a frame written
// makes no message on standard error with any of the compression's loops and reads back, and a
// frame refused is one that xdrfile itself would report while it wrote it.
TEST(XtcRange, IsDecidedAsTheCompressionDecidesIt)
{
    const TempDir folder;
    const std::string path = folder.file("run.xtc");
    for (const RangeCase& c : range_cases()) {
        SCOPED_TRACE(c.name);
        const Frame frame = frame_of(c.xyz);
        EXPECT_EQ(XtcFile::holds(frame), c.fits);
        for (const beadcast::test::CompressionLoops& loops : beadcast::test::compression_loops()) {
            SCOPED_TRACE(loops.name);
            const beadcast::test::ForcedLoops forced(loops);
            if (!c.fits) {
                EXPECT_NE(library_says(frame, path).find("Internal overflow compressing coordinates."),
                          std::string::npos);
            }
            std::filesystem::remove(path);
            const StderrCapture errors;
            {
                XtcFile xtc("run.xtc");
                ASSERT_TRUE(xtc.open(path));
                EXPECT_EQ(xtc.write(frame, 3, 1.5f),
                          c.fits ? XtcFile::Outcome::Written : XtcFile::Outcome::TooLarge);
                EXPECT_EQ(xtc.whole_frames(), c.fits ? 1 : 0);
                EXPECT_TRUE(xtc.close());
            }
            EXPECT_EQ(errors.text(), "");
            if (!c.fits) {
                EXPECT_EQ(std::filesystem::file_size(path), 0u);
                continue;
            }
            // Read back to 1/250 of the float, which itself is exact to 1 in 2^24.
            XDRFILE* in = xdrfile_open(path.c_str(), "r");
            ASSERT_NE(in, nullptr);
            std::vector<float> got(3 * frame.beads() + 3);
            int step = 0;
            float time = 0, precision = 0;
            matrix box;
            EXPECT_EQ(read_xtc(in, static_cast<int>(frame.beads()), &step, &time, box,
                               reinterpret_cast<rvec*>(got.data()), &precision),
                      exdrOK);
            xdrfile_close(in);
            EXPECT_EQ(errors.text(), "");
            for (std::size_t at = 0; at < c.xyz.size(); ++at) {
                const double want = static_cast<float>(c.xyz[at]);
                EXPECT_LE(std::fabs(got[at] - want), 1.0 / XtcFile::precision + std::fabs(want) * 0x1p-23)
                    << "value " << at;
            }
        }
    }
}

// A frame's floats are searched several values at a time, with the last few alone: an outlier,
// a value that is no number, or one axis spread too wide is found wherever it stands.
TEST(XtcRange, FindsWhatTheCompressionCannotHoldAnywhereInAColumn)
{
    const struct {
        const char* name;
        double value;
    } outliers[] = {{"too large", 1e7}, {"too small", -1e7}, {"no number", NAN}};
    for (const std::size_t beads : {10u, 11u, 13u, 16u, 19u, 33u}) {
        for (std::size_t at = 0; at < beads; ++at) {
            for (int axis = 0; axis < 3; ++axis) {
                Frame frame;
                frame.x.assign(beads, 1.5);
                frame.y.assign(beads, -2.0);
                frame.z.assign(beads, 30.0);
                std::vector<double>* const columns[] = {&frame.x, &frame.y, &frame.z};
                SCOPED_TRACE(std::to_string(beads) + " beads, bead " + std::to_string(at) + ", axis " +
                             std::to_string(axis));
                (*columns[axis])[at] = 4.0e6;
                EXPECT_TRUE(XtcFile::holds(frame));
                (*columns[axis])[(at + 1) % beads] = -4.9e6; // the spread passes 2^31 at precision 250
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

// The precision is the caller's in holds(), and is taken as the library takes it: one of zero or
// less as 1000, one that is no number or infinite as one that scales every coordinate beyond what
// the compression holds.
TEST(XtcRange, TakesThePrecisionAsTheLibraryDoes)
{
    const Frame ordinary = frame_of(frame(10, 30.0, 12.5, -4.0));
    EXPECT_TRUE(XtcFile::holds(ordinary, 1000.0f));
    EXPECT_FALSE(XtcFile::holds(ordinary, NAN));
    EXPECT_FALSE(XtcFile::holds(ordinary, HUGE_VALF));
    // 2147483.0 and 2147484.0 at 1000: the largest float that fits, and the next.
    for (const float precision : {0.0f, -5.0f}) {
        SCOPED_TRACE(precision);
        EXPECT_TRUE(XtcFile::holds(frame_of(frame(10, 2147483.0)), precision));
        EXPECT_FALSE(XtcFile::holds(frame_of(frame(10, 2147484.0)), precision));
    }
}

// A thousand beads spread over the box, moved a little from frame to frame.
Frame moving_frame(int number)
{
    Frame frame;
    frame.box = {30.0, 30.0, 30.0};
    for (int bead = 0; bead < 1000; ++bead) {
        frame.x.push_back(std::fmod(bead * 0.731 + number * 0.05, 30.0));
        frame.y.push_back(std::fmod(bead * 1.377 + number * 0.03, 30.0));
        frame.z.push_back(std::fmod(bead * 2.113 - number * 0.02 + 30.0, 30.0));
    }
    return frame;
}

// Every frame of the file as MDAnalysis reads it, a line each: the step, the time and the
// coordinates.
std::vector<std::vector<double>> read_by_mdanalysis(const std::string& path)
{
    const std::string command =
        "/usr/bin/python3 -W ignore -c 'import sys\n"
        "from MDAnalysis.lib.formats.libmdaxdr import XTCFile\n"
        "for f in XTCFile(sys.argv[1]):\n"
        "    print(f.step, f.time, *f.x.flatten().tolist())' " +
        path;
    std::vector<std::vector<double>> frames;
    std::FILE* out = ::popen(command.c_str(), "r");
    if (!out)
        return frames;
    std::string text;
    for (int c; (c = std::fgetc(out)) != EOF;)
        text += static_cast<char>(c);
    EXPECT_EQ(::pclose(out), 0) << "MDAnalysis could not read " << path;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream values(line);
        frames.emplace_back();
        for (double value; values >> value;)
            frames.back().push_back(value);
    }
    return frames;
}

// A file size limit for the process while it lives, which a write then meets as EFBIG.
class SizeLimit {
public:
    explicit SizeLimit(rlim_t bytes) : previous_signal_(std::signal(SIGXFSZ, SIG_IGN))
    {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        const rlimit limit{bytes, previous_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    SizeLimit(const SizeLimit&) = delete;
    SizeLimit& operator=(const SizeLimit&) = delete;
    ~SizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previous_signal_);
    }

private:
    rlimit previous_{};
    void (*previous_signal_)(int);
};

// The writer keeps the file it opened: renamed into place while open it is written on there, a
// write that fails half-way cuts it back to its whole frames there, and from then on it refuses to
// write, also where the write would succeed again, and to be opened anew.
TEST(XtcFile, AfterAFailedWriteKeepsItsWholeFramesAndWritesNoMore)
{
    const TempDir folder;
    const std::string temporary = folder.file(".run.xtc.abcdef");
    const std::string path = folder.file("run.xtc");
    std::fclose(std::fopen(temporary.c_str(), "w"));
    XtcFile xtc(path);
    ASSERT_TRUE(xtc.open(temporary, XtcFile::Opening::Append));
    ASSERT_EQ(xtc.write(moving_frame(1), 0, 1.0f), XtcFile::Outcome::Written);
    const auto first_end = std::filesystem::file_size(temporary);
    std::filesystem::rename(temporary, path);
    ASSERT_EQ(xtc.write(moving_frame(2), 1, 2.0f), XtcFile::Outcome::Written);
    const auto second_end = std::filesystem::file_size(path);
    {
        const SizeLimit limit(second_end + (second_end - first_end) / 2);
        EXPECT_EQ(xtc.write(moving_frame(3), 2, 3.0f), XtcFile::Outcome::Failed);
    }
    EXPECT_EQ(xtc.whole_frames(), 2);
    EXPECT_EQ(std::filesystem::file_size(path), second_end);
    EXPECT_EQ(xtc.write(moving_frame(4), 3, 4.0f), XtcFile::Outcome::Failed);
    EXPECT_FALSE(xtc.open(path));
    EXPECT_TRUE(xtc.close());
    EXPECT_EQ(xtc.whole_frames(), 2);
    EXPECT_EQ(std::filesystem::file_size(path), second_end);
    EXPECT_FALSE(std::filesystem::exists(temporary));

    const std::vector<std::vector<double>> frames = read_by_mdanalysis(path);
    ASSERT_EQ(frames.size(), 2u);
    for (int number = 1; number <= 2; ++number) {
        SCOPED_TRACE("frame " + std::to_string(number));
        const std::vector<double>& got = frames[static_cast<std::size_t>(number - 1)];
        const Frame want = moving_frame(number);
        ASSERT_EQ(got.size(), 2 + 3 * want.beads());
        EXPECT_EQ(got[0], number - 1);
        EXPECT_EQ(got[1], number);
        for (std::size_t bead = 0; bead < want.beads(); ++bead) {
            EXPECT_NEAR(got[2 + 3 * bead], want.x[bead], 1.0 / XtcFile::precision);
            EXPECT_NEAR(got[3 + 3 * bead], want.y[bead], 1.0 / XtcFile::precision);
            EXPECT_NEAR(got[4 + 3 * bead], want.z[bead], 1.0 / XtcFile::precision);
        }
    }
}

// A writer writes nothing before it is opened, nor a frame it was not given.
TEST(XtcFile, WritesOnlyWhenOpenAndGivenAFrame)
{
    const TempDir folder;
    const std::string path = folder.file("run.xtc");
    XtcFile xtc(path);
    EXPECT_EQ(xtc.write(moving_frame(1), 0, 1.0f), XtcFile::Outcome::Failed);
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_TRUE(xtc.open(path));
    EXPECT_EQ(xtc.write(0, 1.0f), XtcFile::Outcome::Failed);
    ASSERT_TRUE(xtc.take(moving_frame(1)));
    EXPECT_EQ(xtc.write(0, 1.0f), XtcFile::Outcome::Written);
    EXPECT_EQ(xtc.write(1, 2.0f), XtcFile::Outcome::Failed); // the frame taken went
    EXPECT_TRUE(xtc.close());
    EXPECT_EQ(read_by_mdanalysis(path).size(), 1u);
}

} // namespace
