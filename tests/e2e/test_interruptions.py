"""Interruptions never cost the user output: a signal or a reader that goes away stops the run
between two frames with both files whole, and progress reaches a pipe as the run goes."""

import os
import select
import signal
import subprocess
import time
import unittest

from beadcast_e2e import (BANNER, BEADCAST, Case, gmx_check, gmx_whole_frames, make_scenes, read_xtc,
                          scene_name)

BEADS = 2000
# Jump 0 reads tarsel.7.con.0000.pov for every frame, so one scene makes a run of any length.
MANY_FRAMES = 1000000
LONG_RUN = ["-o", "out", "-id", "7", "-b", "1", "-e", str(MANY_FRAMES), "-j", "0"]


def wait_until_asleep(process, seconds=60):
    """Waits until the process sleeps in a system call that waits for another program (its state
    in /proc is S, three times in a row), as in the opening or reading of a pipe."""
    start = time.monotonic()
    asleep = 0
    while asleep < 3:
        if time.monotonic() - start > seconds:
            raise AssertionError("the run did not wait within %d s" % seconds)
        with open("/proc/%d/stat" % process.pid) as stat:
            state = stat.read().rsplit(")", 1)[1].split()[0]
        asleep = asleep + 1 if state == "S" else 0
        time.sleep(0.02)


def holds_open(process, path):
    """Whether the process has this file open."""
    folder = "/proc/%d/fd" % process.pid
    for name in os.listdir(folder):
        try:
            if os.readlink(os.path.join(folder, name)) == path:
                return True
        except FileNotFoundError:
            pass
    return False


class Started:
    """beadcast running in the background with its standard output on a pipe, read line by line."""

    def __init__(self, words, cwd, signal_action=None):
        def child_signals():
            # A signal that a shell or a batch system ignored for us would stay ignored; these tests
            # decide for themselves what the child starts with.
            for number, action in (signal_action or {}).items():
                signal.signal(number, action)

        self.process = subprocess.Popen([BEADCAST] + words, cwd=cwd, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        preexec_fn=child_signals)
        self.lines = []
        self.pending = b""

    def read_until(self, text, seconds=60):
        """Reads lines until one equals text, while the program is still running; the time taken.
        The pipe is read as it comes, without a buffer of Python's in between, so that select
        sees every byte that has not been taken yet."""
        start = time.monotonic()
        descriptor = self.process.stdout.fileno()
        while time.monotonic() - start < seconds:
            while b"\n" in self.pending:
                line, self.pending = self.pending.split(b"\n", 1)
                self.lines.append(line.decode("latin-1") + "\n")
                if self.lines[-1] == text:
                    return time.monotonic() - start
            ready, _, _ = select.select([descriptor], [], [], 1.0)
            if ready:
                more = os.read(descriptor, 65536)
                if not more:
                    break
                self.pending += more
        raise AssertionError("no line %r within %d s; got %r" % (text, seconds, self.lines[-5:]))

    def finish(self, seconds=120):
        """Waits for the end: (everything printed, exit status, standard error)."""
        out, errors = self.process.communicate(timeout=seconds)
        return "".join(self.lines) + (self.pending + out).decode("latin-1"), self.process.returncode, errors.decode("latin-1")


class Interruptions(Case):
    def setUp(self):
        super().setUp()
        make_scenes(self.dir, id=7, first=0, last=0, jump=0, beads=BEADS, seed=4)
        self.scene = self.path(scene_name(7, 0))

    def assertWholeOutputs(self, frames):
        """Both files whole: every one of `frames` frames complete, with every bead and steps
        0, 1, 2, ..., and the structure file that of the scene."""
        report = gmx_check(self.path("out.xtc"))
        self.assertNotIn("Incomplete frame", report)
        read = read_xtc(self.path("out.xtc"))
        self.assertEqual(len(read), frames)
        self.assertEqual([frame[0] for frame in read], list(range(frames)))
        self.assertTrue(all(len(frame[3]) == BEADS for frame in read))
        self.assertStructureOf(self.path("out.gro"), self.scene)
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(["out.gro", "out.xtc", os.path.basename(self.scene)]))

    def test_each_signal_stops_after_a_whole_frame(self):
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal.Signals(number).name):
                for name in ("out.gro", "out.xtc"):
                    if os.path.exists(self.path(name)):
                        os.remove(self.path(name))
                started = Started(LONG_RUN, self.dir, {number: signal.SIG_DFL})
                started.read_until("Frame: 40\n")
                started.process.send_signal(number)
                out, status, errors = started.finish()
                self.assertEqual(errors, "")
                self.assertEqual(status, 128 + number)
                last_lines = out.splitlines()[-2:]
                self.assertRegex(last_lines[0], r"^Interrupted at frame \d+$")
                done = int(last_lines[0].split()[-1])
                self.assertGreaterEqual(done, 40)
                self.assertEqual(last_lines[1], "Converted %d of %d frames" % (done, MANY_FRAMES))
                self.assertWholeOutputs(done)

    def test_a_second_signal_ends_the_process_at_once(self):
        # Both come while the run is held, so that the second waits for the first one's handler
        # and finds the default action back in place, wherever the run was.
        started = Started(LONG_RUN, self.dir, {signal.SIGINT: signal.SIG_DFL, signal.SIGTERM: signal.SIG_DFL})
        self.addCleanup(started.process.kill)
        started.read_until("Frame: 20\n")
        started.process.send_signal(signal.SIGSTOP)
        started.process.send_signal(signal.SIGTERM)
        started.process.send_signal(signal.SIGINT)
        started.process.send_signal(signal.SIGCONT)
        out, status, errors = started.finish()
        self.assertEqual(errors, "")
        self.assertIn(status, (-signal.SIGINT, -signal.SIGTERM))
        self.assertNotIn("Interrupted at frame", out)

    def test_a_stop_signal_ends_a_progress_write_that_waits(self):
        # Nobody reads the progress: the pipe fills, and the run waits in a write to standard output.
        started = Started(LONG_RUN, self.dir, {signal.SIGTERM: signal.SIG_DFL})
        self.addCleanup(started.process.kill)
        wait_until_asleep(started.process)
        started.process.send_signal(signal.SIGTERM)
        # It stops without waiting for its reader: the trajectory is closed while the pipe stays full.
        trajectory = os.path.realpath(self.path("out.xtc"))
        start = time.monotonic()
        while holds_open(started.process, trajectory):
            self.assertLess(time.monotonic() - start, 1.0, "the trajectory is still open")
            time.sleep(0.01)
        out, status, errors = started.finish()
        self.assertEqual((status, errors), (128 + signal.SIGTERM, ""))
        last_lines = out.splitlines()[-2:]
        self.assertRegex(last_lines[0], r"^Interrupted at frame \d+$")
        done = int(last_lines[0].split()[-1]) - 1  # the frame whose progress was not written
        self.assertEqual(last_lines[1], "Converted %d of %d frames" % (done, MANY_FRAMES))
        self.assertWholeOutputs(done)

    def test_a_killed_run_leaves_every_frame_before_the_one_it_announced(self):
        # SIGKILL cannot be caught: the trajectory holds what had reached the system when it came.
        make_scenes(self.dir, id=3, first=1, last=3, jump=1, beads=BEADS, seed=5)
        os.mkfifo(self.path(scene_name(3, 4)))
        cases = [
            # label, the run, the frame announced before the kill, the scene of each frame
            ("while it converts", LONG_RUN, 41, lambda frame: self.scene),
            ("while it waits for the scene of frame 4", ["-o", "out", "-id", "3", "-b", "1", "-e", "6", "-j", "1"],
             4, lambda frame: self.path(scene_name(3, frame))),
        ]
        for label, words, announced, scene in cases:
            with self.subTest(label):
                started = Started(words, self.dir)
                started.read_until("Frame: %d\n" % announced)
                started.process.kill()
                started.finish()
                whole = announced - 1
                # Later frames may be there too, the last of them cut short.
                self.assertGreaterEqual(gmx_whole_frames(gmx_check(self.path("out.xtc"))), whole)
                frames = read_xtc(self.path("out.xtc"), up_to_a_cut=True)
                self.assertGreaterEqual(len(frames), whole)
                self.assertEqual([frame[0] for frame in frames], list(range(len(frames))))
                for step in (0, whole - 1):
                    self.assertFrameMatches(frames[step], step, float(step + 1), scene(step + 1))

    def test_a_signal_ignored_at_the_start_stays_ignored(self):
        # As under nohup: SIGHUP was ignored when the program started, so it converts to the end.
        frames = 2000
        started = Started(["-o", "out", "-id", "7", "-b", "1", "-e", str(frames), "-j", "0"], self.dir,
                          {signal.SIGHUP: signal.SIG_IGN})
        started.read_until("Frame: 20\n")
        started.process.send_signal(signal.SIGHUP)
        out, status, errors = started.finish()
        self.assertEqual((status, errors), (0, ""))
        self.assertTrue(out.endswith("Frame: %d\n%s\n" % (frames, os.path.basename(self.scene))))
        self.assertWholeOutputs(frames)

    def test_a_reader_that_goes_away_stops_the_run_after_a_whole_frame(self):
        started = Started(LONG_RUN, self.dir)
        started.read_until("Frame: 10\n")
        started.process.stdout.close()
        status = started.process.wait(timeout=120)
        self.assertEqual(started.process.stderr.read(), b"")
        started.process.stderr.close()
        self.assertEqual(status, 128 + signal.SIGPIPE)
        frames = len(read_xtc(self.path("out.xtc")))
        self.assertGreaterEqual(frames, 10)
        self.assertWholeOutputs(frames)



class WaitingScenes(Case):
    """A scene that is a pipe waits for its writer, maybe for ever: the first stop signal ends the
    wait at once, in the opening or in a read, and the run stops as after a whole frame."""

    WORDS = ["-o", "out", "-id", "3", "-b", "1", "-e", "3", "-j", "1"]

    def setUp(self):
        super().setUp()
        make_scenes(self.dir, id=3, first=1, last=3, jump=1, beads=400, seed=5)
        self.pipe = self.path(scene_name(3, 2))
        with open(self.pipe, "rb") as handle:
            self.text = handle.read()
        os.remove(self.pipe)
        os.mkfifo(self.pipe)

    def test_a_stop_signal_ends_a_scene_that_waits(self):
        cases = [
            # signal, where the run waits: "open" for a writer, "read" for more from one that wrote
            # part of the scene and stays; whether the signal waits until the run sleeps there
            (signal.SIGTERM, "open", True),
            (signal.SIGTERM, "read", True),
            (signal.SIGINT, "open", True),
            (signal.SIGINT, "read", True),
            (signal.SIGHUP, "open", True),
            (signal.SIGHUP, "read", True),
            # At once: the signal may come just before the run starts to wait, and must not be lost.
            (signal.SIGTERM, "open", False),
            (signal.SIGTERM, "read", False),
        ]
        for number, where, asleep in cases:
            with self.subTest(signal=signal.Signals(number).name, waits_in=where, asleep=asleep):
                for name in ("out.gro", "out.xtc"):
                    if os.path.exists(self.path(name)):
                        os.remove(self.path(name))
                started = Started(self.WORDS, self.dir, {number: signal.SIG_DFL})
                self.addCleanup(started.process.kill)
                started.read_until(scene_name(3, 2) + "\n")
                if where == "read":
                    writer = os.open(self.pipe, os.O_WRONLY)  # returns once the run has opened it
                    self.addCleanup(os.close, writer)
                    os.write(writer, self.text[:len(self.text) // 2])
                if asleep:
                    wait_until_asleep(started.process)
                sent = time.monotonic()
                started.process.send_signal(number)
                out, status, errors = started.finish(seconds=10)
                self.assertLess(time.monotonic() - sent, 1.0)
                self.assertEqual((status, errors), (128 + number, ""))
                self.assertEqual(out, BANNER + self.progress([(1, scene_name(3, 1)), (2, scene_name(3, 2))])
                                 + "Interrupted at frame 2\nConverted 1 of 3 frames\n")
                self.assertNotIn("Incomplete frame", gmx_check(self.path("out.xtc")))
                frames = read_xtc(self.path("out.xtc"))
                self.assertEqual(len(frames), 1)
                self.assertFrameMatches(frames[0], 0, 1.0, self.path(scene_name(3, 1)))
                self.assertStructureOf(self.path("out.gro"), self.path(scene_name(3, 1)))


class Progress(Case):
    def test_progress_reaches_a_pipe_as_each_frame_starts(self):
        # The second scene is a pipe that nobody writes yet: the run waits in frame 2 until the test
        # has read the progress so far.
        make_scenes(self.dir, id=3, first=1, last=3, jump=1, beads=40)
        second = self.path(scene_name(3, 2))
        with open(second, "rb") as handle:
            text = handle.read()
        os.remove(second)
        os.mkfifo(second)
        started = Started(["-o", "out", "-id", "3", "-b", "1", "-e", "3", "-j", "1"], self.dir)
        started.read_until(scene_name(3, 2) + "\n", seconds=30)
        self.assertIsNone(started.process.poll())
        self.assertEqual("".join(started.lines), BANNER + self.progress([(1, scene_name(3, 1)), (2, scene_name(3, 2))]))
        with open(second, "wb") as handle:
            handle.write(text)
        out, status, errors = started.finish()
        self.assertEqual((status, errors), (0, ""))
        self.assertEqual(out, BANNER + self.progress([(frame, scene_name(3, frame)) for frame in (1, 2, 3)]))
        self.assertEqual(len(read_xtc(self.path("out.xtc"))), 3)


if __name__ == "__main__":
    unittest.main()
