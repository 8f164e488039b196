#pragma once

#include "convert/XtcFile.h"
#include "frame/Frame.h"

#include <string>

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

    // Appends the frame to the trajectory and, once the first frame is written there, writes it as
    // the structure file. TooLarge when the trajectory cannot hold the frame (nothing is written);
    // Failed, after the message, when a file cannot be opened or written. A trajectory whose write
    // failed is cut back to its whole frames, and the message says how many it holds.
    XtcFile::Outcome append(const Frame& frame, int step, float time);

    // Closes the trajectory; false, after the message, when what was written did not all reach it.
    bool close();

private:
    // The structure file, written whole and closed.
    bool write_structure(const Frame& frame);

    std::string gro_name_;
    XtcFile xtc_;
    bool structure_written_ = false;
};

} // namespace beadcast
