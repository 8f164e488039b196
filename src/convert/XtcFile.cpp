#include "convert/XtcFile.h"

#include "convert/CompressionLoops.h"
#include "convert/XtcFloats.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <xdrfile_xtc.h>

namespace beadcast {
namespace {

// Frames of fewer atoms are stored uncompressed and always fit.
constexpr std::size_t smallest_compressed = 10;

// A coordinate as the compression rounds it (xdrfile's `lf = *lfp * precision + 0.5`): the float
// product, then a half away from zero, added in double, the sum rounded back to float.
float rounded(float coordinate, float precision)
{
    const float product = coordinate * precision;
    return static_cast<float>(coordinate >= 0.0f ? product + 0.5 : product - 0.5);
}

// Whether the compression takes floats within these bounds at this precision, decided as xdrfile
// decides where it says "Internal overflow compressing coordinates.", which it only says while it
// writes a corrupt frame. Each rounded coordinate must lie within INT_MAX - 2, compared in double;
// then, truncated to ints, each axis's largest less its smallest, subtracted as floats, must stay
// below INT_MAX - 2 made a float, 2^31, so that a span of 2^31 - 64 or more is refused. Rounding
// and truncating keep the order of the floats, so each axis's smallest and largest decide. A value
// that is no number, which the library would write as garbage without a word, is refused too.
bool compression_takes(const XtcFloats::Bounds& bounds, float precision)
{
    if (!bounds.numbers)
        return false;
    // The library writes a frame of a precision of zero or less at 1000.
    if (precision <= 0.0f)
        precision = 1000.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const float low = rounded(bounds.low[axis], precision);
        const float high = rounded(bounds.high[axis], precision);
        // xdrfile's fabs(lf) > INT_MAX - 2, which also refuses a value that is no number (where the
        // precision is none).
        if (!(std::fabs(static_cast<double>(low)) <= INT_MAX - 2 && std::fabs(static_cast<double>(high)) <= INT_MAX - 2))
            return false;
        const int smallest = static_cast<int>(low);
        const int largest = static_cast<int>(high);
        if (static_cast<float>(largest) - static_cast<float>(smallest) >= static_cast<float>(INT_MAX - 2))
            return false;
    }
    return true;
}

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

// The box of a frame: its three edge lengths on the diagonal, the other cells 0.
void box_of(const std::array<double, 3>& edges, matrix box)
{
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            box[row][column] = row == column ? static_cast<float>(edges[static_cast<std::size_t>(row)]) : 0.0f;
}

} // namespace

XtcFile::XtcFile(std::string name) : name_(std::move(name)) {}

XtcFile::~XtcFile()
{
    if (handle_)
        xdrfile_close(handle_);
    release_descriptor();
}

bool XtcFile::open(const std::string& path, Opening opening)
{
    if (opened_)
        return false;
    opened_ = true;
    if (!(handle_ = xdrfile_open(path.c_str(), opening == Opening::Empty ? "w" : "a")))
        return false;
    // A descriptor of its own on the file just opened, before anyone can rename it: through it the
    // file is cut back and its size checked wherever it then stands. A file that could not be cut
    // back is not written; a device or a pipe, which cannot be, is written without one.
    struct stat info {};
    const bool found = ::stat(path.c_str(), &info) == 0;
    if (found && S_ISREG(info.st_mode))
        descriptor_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (!found || (S_ISREG(info.st_mode) && descriptor_ < 0)) {
        xdrfile_close(handle_);
        handle_ = nullptr;
        return false;
    }
    return true;
}

bool XtcFile::take(const Frame& frame)
{
    taken_ = false;
    const bool fits = make_floats(frame, xyz_, precision);
    make_room_for_compression(frame.beads());
    taken_ = fits;
    if (taken_)
        box_of(frame.box, box_);
    return taken_;
}

XtcFile::Outcome XtcFile::write(int step, float time)
{
    if (!std::exchange(taken_, false) || !handle_)
        return Outcome::Failed;
    if (!emit(handle_, step, time, box_, xyz_, precision)) {
        cut_back();
        return Outcome::Failed;
    }
    ++whole_frames_;
#ifdef BEADCAST_HAVE_XDR_TELL
    whole_bytes_ = xdr_tell(handle_);
#endif
    return Outcome::Written;
}

XtcFile::Outcome XtcFile::write(const Frame& frame, int step, float time)
{
    return take(frame) ? write(step, time) : Outcome::TooLarge;
}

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
    bool whole = true;
#ifdef BEADCAST_HAVE_XDR_TELL
    // The file must hold every byte written.
    struct stat info {};
    whole = descriptor_ < 0 || (::fstat(descriptor_, &info) == 0 && info.st_size == written);
#endif
    release_descriptor();
    return flushed && closed && whole;
}

XtcFile::Outcome XtcFile::write(XDRFILE* handle, const Frame& frame, int step, float time, matrix box,
                                float precision)
{
    std::vector<float> xyz;
    if (!make_floats(frame, xyz, precision))
        return Outcome::TooLarge;
    return emit(handle, step, time, box, xyz, precision) ? Outcome::Written : Outcome::Failed;
}

bool XtcFile::holds(const Frame& frame, float precision)
{
    std::vector<float> xyz;
    return make_floats(frame, xyz, precision);
}

// xdrfile takes the buffers of its compression, 3 and 3.6 ints a bead, with the first frame of as
// many beads that it compresses, and where it cannot, says so on standard error after part of the
// frame is written. The same memory, and a little more for what the first frame opens and writes
// besides, is asked for before anything is written, and given back at once for xdrfile to find.
void XtcFile::make_room_for_compression(std::size_t beads)
{
    if (beads <= room_for_beads_)
        return;
    // As xdrfile asks, by malloc; held through volatile so that no compiler drops the pair.
    const std::size_t ints = 3 * beads;
    void* volatile first = std::malloc(sizeof(int) * ints);
    void* volatile second = std::malloc(sizeof(int) * (ints + ints / 5 + 1));
    void* volatile besides = std::malloc(std::size_t{1} << 20);
    const bool had = first && second && besides;
    std::free(first);
    std::free(second);
    std::free(besides);
    if (!had)
        throw std::bad_alloc();
    room_for_beads_ = beads;
}

bool XtcFile::make_floats(const Frame& frame, std::vector<float>& xyz, float precision)
{
    const XtcFloats::Bounds bounds = XtcFloats::make(frame, xyz);
    return frame.beads() < smallest_compressed || compression_takes(bounds, precision);
}

bool XtcFile::emit(XDRFILE* handle, int step, float time, matrix box, std::vector<float>& xyz, float precision)
{
    CompressionLoops::use_chosen();
    return write_xtc(handle, static_cast<int>(xyz.size() / 3), step, time, box, reinterpret_cast<rvec*>(xyz.data()),
                     precision) == exdrOK &&
           flush(handle);
}

void XtcFile::cut_back()
{
    // Whatever the stream still holds of the failed frame goes nowhere, or fails again.
    xdrfile_close(handle_);
    handle_ = nullptr;
    bool cut = false;
#ifdef BEADCAST_HAVE_XDR_TELL
    // A size limit lets a file shrink, and a full disk has room for less.
    cut = descriptor_ >= 0 && ::ftruncate(descriptor_, whole_bytes_) == 0;
#endif
    if (!cut)
        whole_frames_ = -1;
    release_descriptor();
}

void XtcFile::release_descriptor()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
}

} // namespace beadcast
