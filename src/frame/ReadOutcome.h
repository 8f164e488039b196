#pragma once

namespace beadcast {

// What reading one frame's file came to, as the reader says it: the rules of a run decide from it
// whether the frame joins, and the driver whether the run goes on.
enum class ReadOutcome {
    Read,     // the frame holds the file's box and beads
    NoBead,   // the file is a scene, but no bead record could be read from it
    NoScene,  // the file does not exist, cannot be opened, or is no scene (a folder, a device)
    Failed,   // a read of the file failed on the way
    Damaged,  // a compressed file that does not inflate whole: the reader says what is wrong with it
    Stopped,  // a stop signal ended a wait for the file (a pipe that nobody writes into)
    NoMemory, // the memory to read or group the file could not be had: the reader says for what
};

} // namespace beadcast
