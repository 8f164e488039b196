#include "convert/StopSignals.h"

namespace beadcast {
namespace {

volatile std::sig_atomic_t stop_signal = 0;

extern "C" void note_stop(int signal)
{
    stop_signal = signal;
}

} // namespace

StopSignals::StopSignals()
{
    stop_signal = 0;
    for (std::size_t which = 0; which < sizeof handled / sizeof handled[0]; ++which) {
        const int signal = handled[which];
        ::sigaction(signal, nullptr, &before_[which]);
        if (signal != SIGPIPE && before_[which].sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        if (signal == SIGPIPE) {
            action.sa_handler = SIG_IGN;
        } else {
            action.sa_handler = note_stop;
            // Reads and writes under way go on rather than fail; the handler is used once, so a
            // second signal has its default action.
            action.sa_flags = SA_RESTART | SA_RESETHAND;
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
    return stop_signal;
}

} // namespace beadcast
