#pragma once

#include "scene/Frame.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <xdrfile.h>

namespace beadcast {

// An .xtc trajectory open for writing, closed by the destructor, and the making of its frames from
// a frame's columns. Every library result is checked: xdrfile's close does not check its final
// flush, so close() also confirms that the file on disk holds every byte written. Each frame is
// handed to the system as soon as it is written, so that a process that dies at any point leaves
// every frame before the current one whole.
class XtcFile {
public:
    // Coordinates are stored to 1/250 of a scene unit.
    static constexpr float precision = 250.0f;

    enum class Outcome { Written, TooLarge, Failed };

    XtcFile() = default;
    XtcFile(const XtcFile&) = delete;
    XtcFile& operator=(const XtcFile&) = delete;
    ~XtcFile();

    bool open(const std::string& name);
    bool close();

    // The box of a frame: its three edge lengths on the diagonal, the other cells 0.
    static void box_of(const std::array<double, 3>& edges, matrix box);

    // Whether the compression can hold the frame's coordinates, as floats, at the precision above.
    static bool holds(const Frame& frame);

    // Makes the next frame's floats: bead i at the floats nearest to its x, y and z. The floats go
    // through memory that the file keeps from frame to frame.
    void prepare(const Frame& frame);
    // Appends the frame prepared last; false when the library or the system fails (a full disk, a
    // file size limit). The file is then closed and cut back to the end of its last whole frame.
    // The frame must be one that holds() accepts.
    bool append(int step, float time, matrix box);
    // How many frames the file holds, each whole. After a failed append, -1 when the file could not
    // be cut back (a device or a pipe, say), so that its end may hold part of a frame.
    long whole_frames() const { return whole_frames_; }

    // Bead i's x[i], y[i] and z[i] as the floats xyz[3i], xyz[3i + 1] and xyz[3i + 2], for every i of x.
    static void to_floats(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& z,
                          float* xyz);
    // Appends one frame of natoms atoms, three floats each, and hands it to the system. A frame
    // whose coordinates the compression cannot hold is not written: TooLarge.
    static Outcome write(XDRFILE* handle, int step, float time, matrix box, float* xyz, std::size_t natoms,
                         float precision);

    // Whether the compression can hold these coordinates, three floats per atom, at this precision.
    // Frames of fewer than ten atoms are stored uncompressed and always fit; larger ones fail when a
    // scaled coordinate or the spread of one axis passes the 32-bit range, which xdrfile only warns
    // about while it writes a corrupt frame.
    static bool fits(const float* xyz, std::size_t natoms, float precision);

private:
    // write_xtc of the floats, without the range check, and the flush of the frame; false when the
    // library or the flush fails.
    static bool write_floats(XDRFILE* handle, int step, float time, matrix box, float* xyz, std::size_t natoms,
                             float precision);
    // Closes the file after a failed write and cuts it back to `whole_bytes_`.
    void cut_back();

    XDRFILE* handle_ = nullptr;
    std::string name_;
    std::vector<float> xyz_;
    long whole_frames_ = 0;
    std::int64_t whole_bytes_ = 0; // where the last whole frame ends
};

} // namespace beadcast
