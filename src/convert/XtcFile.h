#pragma once

#include "frame/Frame.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <xdrfile.h>

namespace beadcast {

// An .xtc trajectory written frame by frame, closed by the destructor: the writer of the format,
// which makes each frame's floats and box from a frame, checks that the compression can hold them,
// and writes them. Every library result is checked: xdrfile's close does not check its final
// flush, so close() also confirms that the file on disk holds every byte written. Each frame is
// handed to the system as soon as it is written, so that a process that dies at any point leaves
// every frame before the current one whole.
class XtcFile {
public:
    // Coordinates are stored to 1/250 of a scene unit.
    static constexpr float precision = 250.0f;

    enum class Outcome {
        Written,
        TooLarge,   // the compression cannot hold a coordinate: nothing was written
        CannotOpen, // the file could not be created
        Failed,     // the library or the system failed (a full disk, a file size limit)
    };

    // The file is created, or emptied, by the first frame written to it, and not before.
    explicit XtcFile(std::string name);
    XtcFile(const XtcFile&) = delete;
    XtcFile& operator=(const XtcFile&) = delete;
    ~XtcFile();

    // Appends the frame: bead i at the floats nearest to its x, y and z, in the frame's box. A
    // frame that the compression cannot hold is not written. After a failed write the file is
    // closed and cut back to the end of its last whole frame.
    Outcome write(const Frame& frame, int step, float time);
    // Closes the file; false when what was written did not all reach it.
    bool close();
    const std::string& name() const { return name_; }
    // How the first frame opens the file: emptying it, or writing on at its end, for a file
    // already empty (one just created for it), which so is not emptied again (see CFile::Mode).
    enum class Opening { Empty, Append };
    // Where the file is on disk from now on, when that is not its name: a temporary name until the
    // file is put in its place. It is opened, checked and cut back there; messages keep its name.
    void set_path(std::string path, Opening opening = Opening::Empty)
    {
        path_ = std::move(path);
        opening_ = opening;
    }
    // How many frames the file holds, each whole. After a failed write, -1 when the file could not
    // be cut back (a device or a pipe, say), so that its end may hold part of a frame.
    long whole_frames() const { return whole_frames_; }

    // The same conversion, check and write, for a caller that holds its own handle and box.
    static Outcome write(XDRFILE* handle, const Frame& frame, int step, float time, matrix box, float precision);

    // Whether the compression can hold the frame's coordinates, as floats, at this precision.
    // Frames of fewer than ten atoms are stored uncompressed and always fit; larger ones fail when a
    // scaled coordinate or the spread of one axis passes the 32-bit range, which xdrfile only warns
    // about while it writes a corrupt frame.
    static bool holds(const Frame& frame, float precision = XtcFile::precision);

private:
    // Bead i's x, y and z as the floats xyz[3i], xyz[3i + 1] and xyz[3i + 2], and whether the
    // compression can hold them: what holds() decides, from the floats as they are made.
    static bool floats_fit(const Frame& frame, std::vector<float>& xyz, float precision);
    // write_xtc of the floats and the flush of the frame; false when the library or the flush fails.
    static bool emit(XDRFILE* handle, int step, float time, matrix box, std::vector<float>& xyz, float precision);
    // Closes the file after a failed write and cuts it back to `whole_bytes_`.
    void cut_back();

    std::string name_;
    std::string path_;
    XDRFILE* handle_ = nullptr;
    Opening opening_ = Opening::Empty;
    std::vector<float> xyz_; // the floats of a frame, kept for the next one
    long whole_frames_ = 0;
    std::int64_t whole_bytes_ = 0; // where the last whole frame ends
};

} // namespace beadcast
