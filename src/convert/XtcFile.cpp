#include "convert/XtcFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cmath>
#include <cstdint>

#include <sys/stat.h>

#include <xdrfile.h>
#include <xdrfile_xtc.h>

XtcFile::~XtcFile()
{
    if (handle_)
        xdrfile_close(handle_);
}

bool XtcFile::open(const std::string& name)
{
    name_ = name;
    handle_ = xdrfile_open(name.c_str(), "w");
    return handle_ != nullptr;
}

bool XtcFile::write(int step, float time, const float box[3][3], std::vector<float>& xyz, float precision)
{
    matrix frame_box;
    std::copy(&box[0][0], &box[0][0] + 9, &frame_box[0][0]);
    const int natoms = static_cast<int>(xyz.size() / 3);
    return write_xtc(handle_, natoms, step, time, frame_box, reinterpret_cast<rvec*>(xyz.data()), precision) ==
           exdrOK;
}

bool XtcFile::close()
{
    if (!handle_)
        return true;
#ifdef BEADCAST_HAVE_XDR_TELL
    // Seeking flushes the stream and, unlike xdrfile's close, reports a flush that failed (a full
    // disk). Output that cannot seek (a pipe) is flushed all the same and only says ESPIPE.
    errno = 0;
    const bool flushed = xdr_seek(handle_, 0, SEEK_CUR) == exdrOK || errno == ESPIPE;
    const std::int64_t written = xdr_tell(handle_);
#else
    const bool flushed = true;
#endif
    const bool closed = xdrfile_close(handle_) == exdrOK;
    handle_ = nullptr;
    if (!flushed || !closed)
        return false;
#ifdef BEADCAST_HAVE_XDR_TELL
    // The file must hold every byte written.
    struct stat info {};
    if (::stat(name_.c_str(), &info) != 0)
        return false;
    if (S_ISREG(info.st_mode) && info.st_size != written)
        return false;
#endif
    return true;
}

bool XtcFile::fits(const std::vector<float>& xyz, float precision)
{
    const std::size_t natoms = xyz.size() / 3;
    if (natoms <= 9)
        return true;
    // The compressor rounds each scaled coordinate, and that rounding never reverses an order, so
    // the smallest and largest coordinate of each axis decide; one pass finds them. A value that is
    // not a number fails.
    float low[3] = {xyz[0], xyz[1], xyz[2]};
    float high[3] = {xyz[0], xyz[1], xyz[2]};
    bool numbers = true;
    for (std::size_t atom = 0; atom < natoms; ++atom) {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            const float coordinate = xyz[3 * atom + axis];
            low[axis] = coordinate < low[axis] ? coordinate : low[axis];
            high[axis] = coordinate > high[axis] ? coordinate : high[axis];
            numbers = numbers && coordinate == coordinate;
        }
    }
    if (!numbers)
        return false;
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
