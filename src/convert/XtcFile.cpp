#include "convert/XtcFile.h"

#include "convert/CompressionLoops.h"
#include "convert/XtcFloats.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include <xdrfile_xtc.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace beadcast {
namespace {

// Whether the compression can hold every coordinate of an axis that runs from low to high, at this
// precision. It rounds each scaled coordinate, and that rounding never reverses an order, so the
// smallest and largest coordinate of each axis decide.
bool axes_fit(const float (&low)[3], const float (&high)[3], float precision)
{
    // Rounded exactly as the compressor rounds: the float product, then half away from zero.
    constexpr double limit = INT_MAX - 2;
    const auto rounded = [precision](float coordinate) {
        const float scaled = coordinate * precision;
        return static_cast<float>(coordinate >= 0.0f ? scaled + 0.5 : scaled - 0.5);
    };
    for (int axis = 0; axis < 3; ++axis) {
        const float smallest = rounded(low[axis]);
        const float largest = rounded(high[axis]);
        if (!(std::fabs(static_cast<double>(smallest)) <= limit && std::fabs(static_cast<double>(largest)) <= limit))
            return false;
        if (static_cast<std::int64_t>(largest) - static_cast<std::int64_t>(smallest) >= limit)
            return false;
    }
    return true;
}

// The smallest and largest of a column of coordinates; false when one is not a number. Where
// there is SSE2 (every x86-64), two at a time in two pairs of registers, so that no comparison
// waits for the one before: the frame's largest pass after the compression's.
bool column_bounds(const double* column, std::size_t size, double& smallest, double& largest)
{
    std::size_t at = 0;
    bool numbers = true;
    smallest = largest = column[0];
#if defined(__SSE2__)
    __m128d low[2] = {_mm_set1_pd(column[0]), _mm_set1_pd(column[0])};
    __m128d high[2] = {low[0], low[0]};
    __m128d unordered = _mm_setzero_pd();
    for (; at + 4 <= size; at += 4)
        for (int pair = 0; pair < 2; ++pair) {
            const __m128d values = _mm_loadu_pd(column + at + 2 * pair);
            // As the comparisons below: a value less than (greater than) the one held replaces it.
            low[pair] = _mm_min_pd(values, low[pair]);
            high[pair] = _mm_max_pd(values, high[pair]);
            unordered = _mm_or_pd(unordered, _mm_cmpunord_pd(values, values));
        }
    double lows[4], highs[4];
    _mm_storeu_pd(lows, low[0]);
    _mm_storeu_pd(lows + 2, low[1]);
    _mm_storeu_pd(highs, high[0]);
    _mm_storeu_pd(highs + 2, high[1]);
    for (int lane = 0; lane < 4; ++lane) {
        smallest = lows[lane] < smallest ? lows[lane] : smallest;
        largest = highs[lane] > largest ? highs[lane] : largest;
    }
    numbers = _mm_movemask_pd(unordered) == 0;
#endif
    for (; at < size; ++at) {
        const double coordinate = column[at];
        smallest = coordinate < smallest ? coordinate : smallest;
        largest = coordinate > largest ? coordinate : largest;
        numbers &= coordinate == coordinate;
    }
    return numbers;
}

// Frames of fewer atoms are stored uncompressed and always fit.
constexpr std::size_t smallest_compressed = 10;

} // namespace

XtcFile::~XtcFile()
{
    if (handle_)
        xdrfile_close(handle_);
}

namespace {

// Hands what the stream holds to the system: xdrfile has no flush of its own, but a seek flushes,
// and reports a flush that failed. Output that cannot seek (a pipe) is flushed all the same and
// only says ESPIPE.
bool flush(XDRFILE* handle)
{
#ifdef BEADCAST_HAVE_XDR_TELL
    errno = 0;
    return xdr_seek(handle, 0, SEEK_CUR) == exdrOK || errno == ESPIPE;
#else
    (void)handle;
    return true;
#endif
}

bool is_regular_file(const std::string& name)
{
    struct stat info {};
    return ::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

XtcFile::XtcFile(std::string name) : name_(name), path_(std::move(name)) {}

bool XtcFile::close()
{
    if (!handle_)
        return true;
    // Unlike xdrfile's close, the flush reports a failure (a full disk).
    const bool flushed = flush(handle_);
#ifdef BEADCAST_HAVE_XDR_TELL
    const std::int64_t written = xdr_tell(handle_);
#endif
    const bool closed = xdrfile_close(handle_) == exdrOK;
    handle_ = nullptr;
    if (!flushed || !closed)
        return false;
#ifdef BEADCAST_HAVE_XDR_TELL
    // The file must hold every byte written.
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0)
        return false;
    if (S_ISREG(info.st_mode) && info.st_size != written)
        return false;
#endif
    return true;
}

namespace {

// The box of a frame: its three edge lengths on the diagonal, the other cells 0.
void box_of(const std::array<double, 3>& edges, matrix box)
{
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            box[row][column] = row == column ? static_cast<float>(edges[static_cast<std::size_t>(row)]) : 0.0f;
}

} // namespace

XtcFile::Outcome XtcFile::write(const Frame& frame, int step, float time)
{
    if (!floats_fit(frame, xyz_, precision))
        return Outcome::TooLarge;
    if (!handle_) {
        CompressionLoops::use_chosen();
        if (!(handle_ = xdrfile_open(path_.c_str(), opening_ == Opening::Empty ? "w" : "a")))
            return Outcome::CannotOpen;
        whole_frames_ = 0;
        whole_bytes_ = 0;
    }
    matrix box;
    box_of(frame.box, box);
    if (!emit(handle_, step, time, box, xyz_, precision)) {
        cut_back();
        return Outcome::Failed;
    }
    ++whole_frames_;
#ifdef BEADCAST_HAVE_XDR_TELL
    whole_bytes_ = xdr_tell(handle_);
#endif
    return Outcome::Written;
}

XtcFile::Outcome XtcFile::write(XDRFILE* handle, const Frame& frame, int step, float time, matrix box,
                                float precision)
{
    std::vector<float> xyz;
    if (!floats_fit(frame, xyz, precision))
        return Outcome::TooLarge;
    return emit(handle, step, time, box, xyz, precision) ? Outcome::Written : Outcome::Failed;
}

bool XtcFile::holds(const Frame& frame, float precision)
{
    if (frame.beads() < smallest_compressed)
        return true;
    // Doubles become floats by a rounding that keeps their order, so the floats of the smallest and
    // largest double of each axis are the smallest and largest float. A value that is not a number
    // fails.
    const std::vector<double>* const columns[] = {&frame.x, &frame.y, &frame.z};
    float low[3], high[3];
    for (int axis = 0; axis < 3; ++axis) {
        const std::vector<double>& column = *columns[axis];
        double smallest, largest;
        if (!column_bounds(column.data(), column.size(), smallest, largest))
            return false;
        low[axis] = static_cast<float>(smallest);
        high[axis] = static_cast<float>(largest);
    }
    return axes_fit(low, high, precision);
}

bool XtcFile::floats_fit(const Frame& frame, std::vector<float>& xyz, float precision)
{
    const XtcFloats::Bounds bounds = XtcFloats::make(frame, xyz);
    return frame.beads() < smallest_compressed || (bounds.numbers && axes_fit(bounds.low, bounds.high, precision));
}

bool XtcFile::emit(XDRFILE* handle, int step, float time, matrix box, std::vector<float>& xyz, float precision)
{
    return write_xtc(handle, static_cast<int>(xyz.size() / 3), step, time, box, reinterpret_cast<rvec*>(xyz.data()),
                     precision) == exdrOK &&
           flush(handle);
}

void XtcFile::cut_back()
{
    // Whatever the stream still holds of the failed frame goes nowhere, or fails again.
    xdrfile_close(handle_);
    handle_ = nullptr;
#ifdef BEADCAST_HAVE_XDR_TELL
    // A size limit lets a file shrink, and a full disk has room for less.
    if (is_regular_file(path_) && whole_bytes_ >= 0 && ::truncate(path_.c_str(), whole_bytes_) == 0)
        return;
#endif
    whole_frames_ = -1;
}

} // namespace beadcast
