#pragma once

#include <cstddef>

namespace beadcast {

// What a read came to. Why a read gave no bytes is part of its answer, so that nobody has to ask
// errno afterwards, when another call may have changed it.
struct ReadResult {
    enum Status {
        Read,      // `bytes` bytes, at least one
        EndOfFile, // nothing more will come
        Stopped,   // a stop signal ended the read, or had come before it
        Failed,    // the read failed: `error` says why
    };
    Status status = Failed;
    std::size_t bytes = 0;
    int error = 0;
};

// The stop that a signal asks for, and the reads of a scene that may wait for another program
// without end: a pipe that nobody writes into yet, or whose writer has stalled. The signal handler
// calls stop(), which only notes it. A read of a pipe waits in ppoll with every signal blocked
// until the call itself lets them in, so that a stop that comes just before the wait is seen by
// the test before it or ends the wait at once: it is never lost, and no handler has to jump out.
class Interruptible {
public:
    Interruptible() = delete;

    // Forgets an earlier stop, as a run begins.
    static void clear();
    // Notes the stop. Safe in a signal handler; the first signal to ask is the one kept.
    static void stop(int signal);
    // The signal that asked to stop, 0 while none has.
    static int stop_signal();

    // Opens the file at `path` for reading without waiting: a pipe opens at once whether or not it
    // has a writer, and the wait for one is that of its first read_pipe(). -1, with errno, when it
    // cannot be opened.
    static int open(const char* path);
    // A read of a pipe opened by open(): waits until its writer writes or goes away, and ends at
    // once, Stopped, when a stop has come or comes meanwhile. Another signal's handler ends no read.
    static ReadResult read_pipe(int fd, void* buffer, std::size_t bytes);
    // A read of a file, which never waits for another program: it runs even after a stop has come,
    // so that the frame under way is finished, and is made again when a signal that asks no stop
    // ends it. Stopped only when a stop signal ends it (a stalled network file system may let it).
    static ReadResult read_file(int fd, void* buffer, std::size_t bytes);
};

} // namespace beadcast
