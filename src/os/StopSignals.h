#pragma once

#include <csignal>

namespace beadcast {

// While it lives, SIGINT, SIGTERM and SIGHUP only note that they came, so that a run can finish the
// frame in progress and close its files whole; a scene whose opening or reading waits (a pipe that
// nobody writes into) is given up at once, through os/Interruptible. Once one has come, a second
// ends the process as its default action does. A signal that was ignored when the program
// started (as nohup and a shell's background jobs ignore some) stays ignored. SIGPIPE is ignored,
// so that a standard output whose reader has gone shows as a failed write instead of killing the
// run in the middle of a frame, and SIGXFSZ too, so that a file size limit fails the write that
// passes it and the trajectory can be cut back to its last whole frame.
class StopSignals {
public:
    StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    // Puts back what each signal did before.
    ~StopSignals();

    // The signal that asked the run to stop, 0 while none has.
    static int received();

private:
    static constexpr int handled[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};
    struct sigaction before_[sizeof handled / sizeof handled[0]];
};

} // namespace beadcast
