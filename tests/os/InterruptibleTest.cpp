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
using beadcast::ReadResult;

// What SIGALRM does in a test: ask to stop, as a stop signal's handler does, or, after some
// alarms that ask nothing, write a byte into a pipe.
volatile std::sig_atomic_t alarms_before_the_byte = 0;
volatile std::sig_atomic_t byte_writer = -1;

extern "C" void stop_on_alarm(int signal)
{
    Interruptible::stop(signal);
}

extern "C" void byte_after_some_alarms(int)
{
    if (alarms_before_the_byte > 0)
        --alarms_before_the_byte;
    else if (byte_writer >= 0 && ::write(byte_writer, "b", 1) == 1)
        byte_writer = -1;
}

// SIGALRM through `handler` after `milliseconds`, and every `milliseconds` after that when
// `repeated`; the stop forgotten at the end.
class Alarm {
public:
    Alarm(void (*handler)(int), long milliseconds, bool repeated = false)
    {
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGALRM, &action, &before_);
        itimerval soon{};
        soon.it_value.tv_sec = milliseconds / 1000;
        soon.it_value.tv_usec = milliseconds % 1000 * 1000;
        if (repeated)
            soon.it_interval = soon.it_value;
        ::setitimer(ITIMER_REAL, &soon, nullptr);
    }
    Alarm(const Alarm&) = delete;
    Alarm& operator=(const Alarm&) = delete;
    ~Alarm()
    {
        const itimerval never{};
        ::setitimer(ITIMER_REAL, &never, nullptr);
        ::sigaction(SIGALRM, &before_, nullptr);
        Interruptible::clear();
    }

private:
    struct sigaction before_ {};
};

// A pipe made by the test; the writer's end may be closed early.
struct Pipe {
    int ends[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe(ends), 0); }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe()
    {
        ::close(ends[0]);
        close_writer();
    }
    void close_writer()
    {
        if (ends[1] >= 0)
            ::close(ends[1]);
        ends[1] = -1;
    }
};

long milliseconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

enum class When { Before, During };
enum class Waits { ForAWriter, ForASilentWriter, NotAtAll };

// Each read would wait for ever, or has bytes waiting; the stop ends it, whether it came before the
// read or while it waits, and the read says so itself.
TEST(Interruptible, AStopEndsAReadOfAPipe)
{
    TempDir dir;
    const std::string fifo = dir.file("scene.pov");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* name;
        Waits waits;
        When when;
    } cases[] = {
        {"no writer yet, stop before", Waits::ForAWriter, When::Before},
        {"no writer yet, stop while it waits", Waits::ForAWriter, When::During},
        {"a silent writer, stop before", Waits::ForASilentWriter, When::Before},
        {"a silent writer, stop while it waits", Waits::ForASilentWriter, When::During},
        {"bytes waiting, stop before", Waits::NotAtAll, When::Before},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Before: the alarm only ends a read that missed the stop, too late to pass.
        Alarm alarm(stop_on_alarm, c.when == When::Before ? 3000 : 100);
        if (c.when == When::Before)
            Interruptible::stop(SIGTERM);
        const auto start = std::chrono::steady_clock::now();
        Pipe pipe;
        int fd = pipe.ends[0];
        if (c.waits == Waits::ForAWriter) {
            // The opening of a pipe without a writer does not wait: the read does.
            fd = Interruptible::open(fifo.c_str());
            ASSERT_GE(fd, 0);
        }
        if (c.waits == Waits::NotAtAll) {
            ASSERT_EQ(::write(pipe.ends[1], "abc", 3), 3);
        }
        char byte = 0;
        const ReadResult got = Interruptible::read_pipe(fd, &byte, 1);
        if (c.waits == Waits::ForAWriter)
            ::close(fd);
        EXPECT_EQ(got.status, ReadResult::Stopped);
        EXPECT_EQ(got.bytes, 0u);
        EXPECT_EQ(Interruptible::stop_signal(), c.when == When::Before ? SIGTERM : SIGALRM);
        EXPECT_LT(milliseconds_since(start), 2000);
    }
}

// Signals that ask no stop (SIGALRM here, SIGCHLD or SIGWINCH in a run) end a wait only for it to
// begin again: the read gives what the writer writes.
TEST(Interruptible, AnotherSignalEndsNoRead)
{
    Pipe pipe;
    alarms_before_the_byte = 3;
    byte_writer = pipe.ends[1];
    Alarm alarm(byte_after_some_alarms, 20, true);
    char byte = 0;
    const ReadResult got = Interruptible::read_pipe(pipe.ends[0], &byte, 1);
    EXPECT_EQ(got.status, ReadResult::Read);
    EXPECT_EQ(got.bytes, 1u);
    EXPECT_EQ(byte, 'b');
    EXPECT_EQ(alarms_before_the_byte, 0);
    EXPECT_EQ(Interruptible::stop_signal(), 0);
}

TEST(Interruptible, WithoutAStopTheReadsAreThoseOfTheSystem)
{
    TempDir dir;
    const std::string file = dir.write("scene.pov", "box");
    const int fd = Interruptible::open(file.c_str());
    ASSERT_GE(fd, 0);
    char bytes[8] = {};
    ReadResult got = Interruptible::read_file(fd, bytes, sizeof bytes);
    EXPECT_EQ(got.status, ReadResult::Read);
    EXPECT_EQ(got.bytes, 3u);
    EXPECT_EQ(std::string(bytes), "box");
    EXPECT_EQ(Interruptible::read_file(fd, bytes, sizeof bytes).status, ReadResult::EndOfFile);
    ::close(fd);

    // A pipe whose writer wrote and went: its bytes, then its end.
    Pipe pipe;
    ASSERT_EQ(::write(pipe.ends[1], "ab", 2), 2);
    pipe.close_writer();
    got = Interruptible::read_pipe(pipe.ends[0], bytes, sizeof bytes);
    EXPECT_EQ(got.status, ReadResult::Read);
    EXPECT_EQ(got.bytes, 2u);
    EXPECT_EQ(Interruptible::read_pipe(pipe.ends[0], bytes, sizeof bytes).status, ReadResult::EndOfFile);

    // A folder opens, but its reads fail, and say why.
    const int folder = Interruptible::open(dir.path().c_str());
    ASSERT_GE(folder, 0);
    got = Interruptible::read_file(folder, bytes, sizeof bytes);
    EXPECT_EQ(got.status, ReadResult::Failed);
    EXPECT_EQ(got.error, EISDIR);
    ::close(folder);

    EXPECT_EQ(Interruptible::open(dir.file("missing.pov").c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(Interruptible::stop_signal(), 0);
}

// The file of the frame under way is read to its end even after a stop has come.
TEST(Interruptible, AFileIsReadAfterAStop)
{
    TempDir dir;
    const std::string file = dir.write("scene.pov", "box");
    Alarm alarm(stop_on_alarm, 3000);
    Interruptible::stop(SIGINT);
    const int fd = Interruptible::open(file.c_str());
    ASSERT_GE(fd, 0);
    char bytes[8] = {};
    const ReadResult got = Interruptible::read_file(fd, bytes, sizeof bytes);
    ::close(fd);
    EXPECT_EQ(got.status, ReadResult::Read);
    EXPECT_EQ(got.bytes, 3u);
    EXPECT_EQ(Interruptible::stop_signal(), SIGINT);
}

} // namespace
