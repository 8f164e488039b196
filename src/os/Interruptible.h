#pragma once

#include <cstddef>

#include <sys/types.h>

namespace beadcast {

// The stop that a signal asks for, and the calls that may wait for another program without end: the
// opening of a pipe that nobody writes into yet, a read of a pipe whose writer has stalled. The
// signal handler calls stop(); a call below that is waiting when it does, or that starts after it,
// fails at once with EINTR, and so does no other: a stop that comes just before the call waits is
// never lost.
class Interruptible {
public:
    Interruptible() = delete;

    // Forgets an earlier stop, as a run begins.
    static void clear();
    // Notes the stop and ends the call below that is waiting. Safe in a signal handler.
    static void stop(int signal);
    // The signal that asked to stop, 0 while none has.
    static int stop_signal();

    // ::open and ::read, except that they fail with EINTR once a stop has come, and only then.
    static int open(const char* path, int flags);
    static ssize_t read(int fd, void* buffer, std::size_t bytes);
    // ::read of a file, which never waits for another program: it runs even after a stop has come,
    // so that the frame under way is finished, and is made again when a signal that asks no stop
    // ends it. Fails with EINTR when a stop signal ends it.
    static ssize_t read_file(int fd, void* buffer, std::size_t bytes);
};

} // namespace beadcast
