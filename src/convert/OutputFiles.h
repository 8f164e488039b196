#pragma once

#include "convert/CFile.h"
#include "convert/XtcFile.h"

#include <cstddef>
#include <string>

class ReadPovFile;

namespace beadcast {

// The two files of a run: base + ".xtc" takes every frame, base + ".gro" the first frame written.
// Neither is created, or emptied, before the first frame is ready to be written, so that a run
// which converts nothing leaves the files of an earlier run as they were. Every failure of either
// is reported here, on standard output, naming the file.
class OutputFiles {
public:
    explicit OutputFiles(const std::string& base);

    // Whether both files could be written, found without creating or changing anything. False,
    // after "Error: cannot open NAME for writing", when one cannot.
    bool check() const;

    // Creates or empties both files. False, after the same message, when one cannot be opened.
    bool open();

    // Appends the scene to the trajectory, and writes it as the structure file when it is the first;
    // opens both files first if they are not open yet. Failed, after the message, when opening or a
    // write fails; a trajectory whose write failed is cut back to its whole frames, and the message
    // says how many it holds. TooLarge, with nothing written, when the trajectory cannot hold its
    // coordinates.
    XtcFile::Frame append(const ReadPovFile& scene, int step, float time);

    // Whether the structure file was written, and with how many beads: every later frame must have as
    // many, since viewers refuse a trajectory frame whose atom count differs from the structure's.
    bool has_structure() const { return has_structure_; }
    std::size_t structure_beads() const { return structure_beads_; }

    // Closes both files; false, after the message, when what was written did not all reach them.
    bool close();

private:
    std::string gro_name_, xtc_name_;
    CFile gro_;
    XtcFile xtc_;
    bool opened_ = false;
    bool has_structure_ = false;
    std::size_t structure_beads_ = 0;
};

} // namespace beadcast
