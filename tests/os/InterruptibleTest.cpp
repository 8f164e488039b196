#include "os/Interruptible.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

using beadcast::Interruptible;

extern "C" void stop_on_alarm(int signal)
{
    Interruptible::stop(signal);
}

// SIGALRM asks to stop, once, after this many milliseconds, as a stop signal would.
class AlarmStops {
public:
    explicit AlarmStops(long milliseconds)
    {
        struct sigaction action {};
        action.sa_handler = stop_on_alarm;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGALRM, &action, &before_);
        itimerval soon{};
        soon.it_value.tv_sec = milliseconds / 1000;
        soon.it_value.tv_usec = milliseconds % 1000 * 1000;
        ::setitimer(ITIMER_REAL, &soon, nullptr);
    }
    AlarmStops(const AlarmStops&) = delete;
    AlarmStops& operator=(const AlarmStops&) = delete;
    ~AlarmStops()
    {
        const itimerval never{};
        ::setitimer(ITIMER_REAL, &never, nullptr);
        ::sigaction(SIGALRM, &before_, nullptr);
        Interruptible::clear();
    }

private:
    struct sigaction before_ {};
};

// A pipe whose writer stays and writes nothing: its reads wait.
struct SilentPipe {
    int ends[2] = {-1, -1};
    SilentPipe() { EXPECT_EQ(::pipe(ends), 0); }
    ~SilentPipe()
    {
        ::close(ends[0]);
        ::close(ends[1]);
    }
};

enum class When { Before, During };

// Each call would wait for ever; the stop ends it, whether it came before the call or while it waits.
TEST(Interruptible, AStopEndsACallThatWaits)
{
    TempDir dir;
    const std::string fifo = dir.file("scene.pov");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* name;
        bool open; // the opening of a pipe without a writer, else a read of a silent one
        When when;
    } cases[] = {
        {"open, stop before", true, When::Before},
        {"open, stop while it waits", true, When::During},
        {"read, stop before", false, When::Before},
        {"read, stop while it waits", false, When::During},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Before: the alarm only ends a call that missed the stop, too late to pass.
        AlarmStops alarm(c.when == When::Before ? 3000 : 100);
        if (c.when == When::Before)
            Interruptible::stop(SIGTERM);
        const auto start = std::chrono::steady_clock::now();
        SilentPipe pipe;
        char byte = 0;
        errno = 0;
        const long result = c.open ? Interruptible::open(fifo.c_str(), O_RDONLY) : Interruptible::read(pipe.ends[0], &byte, 1);
        EXPECT_EQ(result, -1);
        EXPECT_EQ(errno, EINTR);
        EXPECT_EQ(Interruptible::stop_signal(), c.when == When::Before ? SIGTERM : SIGALRM);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 2000);
    }
}

TEST(Interruptible, WithoutAStopTheCallsAreThoseOfTheSystem)
{
    TempDir dir;
    const std::string file = dir.write("scene.pov", "box");
    const int fd = Interruptible::open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char bytes[8] = {};
    EXPECT_EQ(Interruptible::read(fd, bytes, sizeof bytes), 3);
    EXPECT_EQ(std::string(bytes), "box");
    EXPECT_EQ(Interruptible::read(fd, bytes, sizeof bytes), 0);
    ::close(fd);
    EXPECT_EQ(Interruptible::open(dir.file("missing.pov").c_str(), O_RDONLY), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(Interruptible::stop_signal(), 0);
}

} // namespace
