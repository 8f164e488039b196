#include "os/StopSignals.h"

#include "os/Interruptible.h"

#include <algorithm>
#include <iterator>

namespace beadcast {
namespace {

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

bool stops(int signal)
{
    return std::find(std::begin(stop_signals), std::end(stop_signals), signal) != std::end(stop_signals);
}

// The stop signals that this run handles, the others having been ignored from the start.
sigset_t noting;

extern "C" void note_stop(int signal)
{
    // From here on every stop signal has its default action, so that a second one ends the process.
    struct sigaction by_default {};
    by_default.sa_handler = SIG_DFL;
    sigemptyset(&by_default.sa_mask);
    for (const int other : stop_signals)
        if (sigismember(&noting, other) == 1)
            ::sigaction(other, &by_default, nullptr);
    // A scene read that waits sees the stop as its wait ends (os/Interruptible).
    Interruptible::stop(signal);
}

} // namespace

StopSignals::StopSignals()
{
    Interruptible::clear();
    sigemptyset(&noting);
    for (std::size_t which = 0; which < sizeof handled / sizeof handled[0]; ++which) {
        const int signal = handled[which];
        ::sigaction(signal, nullptr, &before_[which]);
        if (stops(signal) && before_[which].sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        if (stops(signal)) {
            action.sa_handler = note_stop;
            // No SA_RESTART: a call that waits (a write to standard output whose reader is slow, a
            // read that a network file system lets a signal end) ends with the first signal,
            // EINTR. The other stop signals wait while the handler runs.
            for (const int other : stop_signals)
                sigaddset(&action.sa_mask, other);
            sigaddset(&noting, signal);
        } else {
            action.sa_handler = SIG_IGN;
        }
        ::sigaction(signal, &action, nullptr);
    }
}

StopSignals::~StopSignals()
{
    for (std::size_t which = 0; which < sizeof handled / sizeof handled[0]; ++which)
        ::sigaction(handled[which], &before_[which], nullptr);
}

int StopSignals::received()
{
    return Interruptible::stop_signal();
}

} // namespace beadcast
