#pragma once

#include "convert/CFile.h"
#include "convert/XtcFile.h"
#include "scene/Frame.h"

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

    // Appends the frame to the trajectory, and writes it as the structure file when it is the first;
    // opens both files first if they are not open yet. False, after the message, when opening or a
    // write fails; a trajectory whose write failed is cut back to its whole frames, and the message
    // says how many it holds. The trajectory must be able to hold the frame (XtcFile::holds).
    bool append(const Frame& frame, int step, float time);

    // Closes both files; false, after the message, when what was written did not all reach them.
    bool close();

private:
    // Creates or empties both files. False, after the same message, when one cannot be opened.
    bool open();

    std::string gro_name_, xtc_name_;
    CFile gro_;
    XtcFile xtc_;
    bool opened_ = false;
    bool structure_written_ = false;
};

} // namespace beadcast
