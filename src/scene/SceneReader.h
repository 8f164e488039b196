#pragma once

#include "frame/Frame.h"
#include "frame/ReadOutcome.h"
#include "inflate/Inflater.h"
#include "scene/FileWindow.h"
#include "scene/RecordColumns.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace beadcast {

// Reads POV-Ray scene files of the simulation into a frame the caller owns: the box of line 19 and,
// for every bead record after line 22, its centre and the type index of its colour word, grouped by
// type index, ascending, and in file order within a type. One reader kept for a whole series keeps
// its buffers, and the caller's frame its columns, from one scene to the next.
class SceneReader {
public:
    SceneReader();

    // Fills the frame from the scene file at path, or leaves it empty. A scene that cannot be opened or
    // read is named on standard output as "PATH does not exist "; a wait that a stop signal ends is
    // not, since it is no fault of the file's.
    // A path that ends in ".gz" or ".zst" names a scene kept compressed, a regular file that is
    // inflated whole in memory and then read as its plain text would be; one that does not inflate
    // whole is Damaged, and damage() says what is wrong with it.
    ReadOutcome read(const std::string& path, Frame& frame);
    // The file at path as kept in `kind`, whatever its name says.
    ReadOutcome read(const std::string& path, Compression kind, Frame& frame);
    // After a Damaged read: the path and what is wrong with it ("PATH is not a whole gzip stream");
    // after a NoMemory read, for what it lacked memory ("not enough memory for PATH"). A read that
    // cannot have the memory it needs gives back what the reader and the frame held.
    const std::string& damage() const { return damage_; }

private:
    ReadOutcome read_plain(const std::string& path, Frame& frame);
    ReadOutcome read_compressed(const std::string& path, Compression kind, Frame& frame);
    template <typename Read> ReadOutcome within_memory(const std::string& path, Frame& frame, Read read);
    // Everything after opening: false when a read of the file failed.
    bool parse(Frame& frame, std::size_t size);
    // Lines 1 to 22 into the frame's box; false when no records follow.
    bool read_header(Frame& frame);
    // The records up to the first that is cut short or lacks a number, each into its type's run.
    void read_records(RecordColumns& records);

    FileWindow window_; // the file being read, in a buffer kept for the next one
    Inflater inflater_; // a compressed file's text, in a buffer kept for the next one
    std::string damage_;
    bool read_pipe_ = false; // whether the file being read is a pipe
    // How many beads of each type the last scene read had: the next, most likely the same beads
    // again, has runs as long in the frame's columns, and its records go straight to their places.
    std::array<std::size_t, type_count> runs_{};
};

} // namespace beadcast
