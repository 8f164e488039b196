#include "os/Interruptible.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace beadcast {
namespace {

volatile std::sig_atomic_t stop_signal_noted = 0;

ReadResult answer(ssize_t got)
{
    if (got > 0)
        return {ReadResult::Read, static_cast<std::size_t>(got), 0};
    if (got == 0)
        return {ReadResult::EndOfFile, 0, 0};
    return {ReadResult::Failed, 0, errno};
}

// Waits until `fd` can be read without waiting, or until a stop; false, with errno, when the
// wait fails. The test of the stop and the wait are one step for the signals: they are blocked
// from before the test until ppoll lets them in as it starts to wait, so a stop that comes
// between the two ends the wait at once, with EINTR.
bool wait_for(int fd, bool& stopped)
{
    sigset_t every, before;
    sigfillset(&every);
    for (;;) {
        ::sigprocmask(SIG_BLOCK, &every, &before);
        if (stop_signal_noted) {
            ::sigprocmask(SIG_SETMASK, &before, nullptr);
            stopped = true;
            return true;
        }
        pollfd readable{fd, POLLIN, 0};
        const int ready = ::ppoll(&readable, 1, nullptr, &before);
        const int error = errno;
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        if (ready > 0)
            return true;
        // A signal ended the wait: a stop is seen by the test above, any other waits again.
        if (error != EINTR) {
            errno = error;
            return false;
        }
    }
}

} // namespace

void Interruptible::clear()
{
    stop_signal_noted = 0;
}

void Interruptible::stop(int signal)
{
    if (!stop_signal_noted)
        stop_signal_noted = signal;
}

int Interruptible::stop_signal()
{
    return stop_signal_noted;
}

int Interruptible::open(const char* path)
{
    // Without O_NONBLOCK the opening of a pipe waits for a writer, in a call that a stop coming
    // just before it could not end. O_NONBLOCK changes nothing for a regular file's reads.
    return ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

ReadResult Interruptible::read_pipe(int fd, void* buffer, std::size_t bytes)
{
    for (;;) {
        // The read comes only once the pipe has bytes or no writer: opened without waiting, a
        // pipe that no writer has opened yet would read as ended. Linux tells a reader of a pipe
        // that its writer went away only once a writer has come.
        bool stopped = false;
        if (!wait_for(fd, stopped))
            return {ReadResult::Failed, 0, errno};
        if (stopped)
            return {ReadResult::Stopped, 0, 0};
        const ssize_t got = ::read(fd, buffer, bytes);
        // Nothing to read after all (another reader of the pipe was first): wait again.
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        return answer(got);
    }
}

ReadResult Interruptible::read_file(int fd, void* buffer, std::size_t bytes)
{
    for (;;) {
        const ssize_t got = ::read(fd, buffer, bytes);
        if (!(got < 0 && errno == EINTR))
            return answer(got);
        if (stop_signal_noted)
            return {ReadResult::Stopped, 0, 0};
    }
}

} // namespace beadcast
