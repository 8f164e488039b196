#pragma once

#include "convert/XtcFile.h"
#include "frame/Frame.h"
#include "os/BackupPolicy.h"
#include "os/Replacement.h"

#include <string>

namespace beadcast {

// The two files of a run: base + ".xtc" takes every frame, base + ".gro" the first frame written.
// Nothing is created or changed before the first frame is whole in both: until then they are
// written under temporary names beside their own, then put in place together, each earlier file
// of those names first kept as its backup (#NAME.N#, under GMX_MAXBACKUP). A run that writes no
// whole frame so leaves the folder as it found it. A name that is no file (a link, a device, a
// pipe) is written in place, without a backup. Every failure of either is reported here, on
// standard output, naming the file.
class OutputFiles {
public:
    explicit OutputFiles(const std::string& base);

    // Whether both files could be written and their earlier files backed up, found without
    // creating or changing anything. False, after "Error: cannot open NAME for writing" or the
    // reason no backup can be made, when one cannot.
    bool check() const;

    // Appends the frame to the trajectory; the first frame written is the structure file too.
    // TooLarge when the trajectory cannot hold the frame (nothing is written); Failed, after the
    // message, when a file cannot be opened, written or put in place. A trajectory whose write
    // failed is cut back to its whole frames, and the message says how many it holds.
    // Throws std::bad_alloc, with nothing created, changed or written, when the memory that writing
    // the frame needs cannot be had.
    XtcFile::Outcome append(const Frame& frame, int step, float time);
    const std::string& trajectory_name() const { return xtc_.name(); }

    // Closes the trajectory; false, after the message, when what was written did not all reach it.
    bool close();

private:
    // The first frame, in both files, and the files put in place.
    XtcFile::Outcome start(const Frame& frame, int step, float time);
    // "Error: writing NAME failed" for the trajectory, with the whole frames it holds where known.
    void report_trajectory_failure() const;
    // Ends a start that failed in the named file: the temporary files go, and the message says so.
    XtcFile::Outcome abandon(const std::string& name, bool outputs_untouched);

    std::string gro_name_;
    XtcFile xtc_;
    BackupPolicy policy_;
    Replacement replacement_;
    bool started_ = false;
};

} // namespace beadcast
