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
// and writes them. The file is opened once, and written, cut back and checked as the file it
// opened, wherever it stands by then: a temporary file renamed into place while it is open stays
// this writer's file. Every library result is checked: xdrfile's close does not check its final
// flush, so close() also confirms that the file on disk holds every byte written. Each frame is
// handed to the system as soon as it is written, so that a process that dies at any point leaves
// every frame before the current one whole.
class XtcFile {
public:
    // Coordinates are stored to 1/250 of a scene unit.
    static constexpr float precision = 250.0f;

    enum class Outcome {
        Written,
        TooLarge, // the compression cannot hold a coordinate: nothing was written
        Failed,   // the library or the system failed (a full disk, a file size limit), or the file
                  // is not open: nothing more was written
    };

    // The trajectory of this name, which messages give; no file is opened before open().
    explicit XtcFile(std::string name);
    XtcFile(const XtcFile&) = delete;
    XtcFile& operator=(const XtcFile&) = delete;
    ~XtcFile();

    // How open() finds the file: emptying it, or writing on at its end, for a file already empty
    // (one just created for it), which so is not emptied again (see CFile::Mode).
    enum class Opening { Empty, Append };
    // Opens the file at `path`: its name, or a temporary one that the caller renames to its name.
    // Once only: false when it cannot be opened, or was opened before.
    bool open(const std::string& path, Opening opening = Opening::Empty);

    // Makes the frame's floats and box, bead i at the floats nearest to its x, y and z, for the
    // next write(step, time); false when the compression cannot hold them, and none is kept.
    // Throws std::bad_alloc, with no frame taken and nothing written, when the memory that writing
    // the frame needs cannot be had.
    bool take(const Frame& frame);
    // Appends the frame taken. After a failed write the file is closed for good, cut back to the
    // end of its last whole frame, and every later write is refused, as one is on a file not open
    // or without a frame taken: Failed, and nothing is written.
    Outcome write(int step, float time);
    // take(frame), then write(step, time); TooLarge when the frame cannot be taken.
    Outcome write(const Frame& frame, int step, float time);

    // Closes the file for good; false when what was written did not all reach it.
    bool close();
    const std::string& name() const { return name_; }
    // How many frames the file holds, each whole. After a failed write, -1 when the file could not
    // be cut back (a device or a pipe, say), so that its end may hold part of a frame.
    long whole_frames() const { return whole_frames_; }

    // The same conversion, check and write, for a caller that holds its own handle and box.
    static Outcome write(XDRFILE* handle, const Frame& frame, int step, float time, matrix box, float precision);

    // Whether the compression can hold the frame's coordinates, as floats, at this precision, as
    // take() decides it: for a caller that only asks.
    static bool holds(const Frame& frame, float precision = XtcFile::precision);

private:
    // Bead i's x, y and z as the floats xyz[3i], xyz[3i + 1] and xyz[3i + 2], and whether the
    // compression can hold them.
    static bool make_floats(const Frame& frame, std::vector<float>& xyz, float precision);
    // Asks for the memory that xdrfile's compression takes for a frame of this many beads, and
    // gives it back for xdrfile to find: std::bad_alloc when it cannot be had.
    void make_room_for_compression(std::size_t beads);
    // write_xtc of the floats and the flush of the frame; false when the library or the flush fails.
    static bool emit(XDRFILE* handle, int step, float time, matrix box, std::vector<float>& xyz, float precision);
    // Closes the file after a failed write and cuts it back to `whole_bytes_`.
    void cut_back();
    // Closes the descriptor kept for cutting back and checking the file.
    void release_descriptor();

    std::string name_;
    XDRFILE* handle_ = nullptr;
    bool opened_ = false;
    // The same file as `handle_`, where it is a regular file, for what xdrfile cannot do with it.
    int descriptor_ = -1;
    std::vector<float> xyz_; // the floats of the frame taken, kept for the next one
    matrix box_{};
    bool taken_ = false;
    std::size_t room_for_beads_ = 0; // the most beads the compression has had memory for
    long whole_frames_ = 0;
    std::int64_t whole_bytes_ = 0; // where the last whole frame ends
};

} // namespace beadcast
