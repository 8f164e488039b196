#include "os/Interruptible.h"

#include <cerrno>
#include <csetjmp>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace beadcast {
namespace {

volatile std::sig_atomic_t stop_signal_noted = 0;
// Set while a call below may wait: the handler then jumps back to `resume` rather than return into
// the call, whose restart would wait again. A flag tested just before the call could not tell a
// stop that came between the test and the call, and that stop would be lost.
volatile std::sig_atomic_t waiting = 0;
sigjmp_buf resume;

// Runs `call` (a system call, and nothing that holds a lock or owns memory) unless a stop has come
// or comes while it waits. A result that the call produced just as the stop came is dropped: at
// worst a descriptor stays open for the little time left before the stopped run ends.
template <typename Call>
long unless_stopped(Call call)
{
    // The saved signal mask comes back with the jump; the handler's signal is blocked while it runs.
    if (sigsetjmp(resume, 1) != 0) {
        errno = EINTR;
        return -1;
    }
    for (;;) {
        waiting = 1;
        if (stop_signal_noted) {
            waiting = 0;
            errno = EINTR;
            return -1;
        }
        const long result = call();
        waiting = 0;
        // A handler of some other signal may have ended the call without asking to stop.
        if (!(result < 0 && errno == EINTR))
            return result;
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
    if (waiting) {
        waiting = 0;
        siglongjmp(resume, 1);
    }
}

int Interruptible::stop_signal()
{
    return stop_signal_noted;
}

int Interruptible::open(const char* path, int flags)
{
    return static_cast<int>(unless_stopped([path, flags] { return static_cast<long>(::open(path, flags)); }));
}

ssize_t Interruptible::read(int fd, void* buffer, std::size_t bytes)
{
    return unless_stopped([fd, buffer, bytes] { return static_cast<long>(::read(fd, buffer, bytes)); });
}

ssize_t Interruptible::read_file(int fd, void* buffer, std::size_t bytes)
{
    for (;;) {
        const ssize_t got = ::read(fd, buffer, bytes);
        if (!(got < 0 && errno == EINTR) || stop_signal_noted)
            return got;
    }
}

} // namespace beadcast
