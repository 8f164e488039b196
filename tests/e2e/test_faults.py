"""End-to-end runs on what a simulation may leave on disk: damaged, foreign or huge scenes, odd
numbers, coordinates beyond the trajectory format, outputs that cannot be written. Every run must
end by itself with the designed message and exit status, and every frame written before must stay
readable by an independent reader."""

import os
import random
import re
import resource
import subprocess
import threading
import unittest

import numpy

from beadcast_e2e import (BANNER, COLOURS, PRECISION, Case, expected_gro, gmx_check, gmx_whole_frames,
                          make_scenes, read_folder, read_scene, read_xtc, run, scene_name, xtc_frame_offsets)

# Every fault run must end by itself well within this, also in a sanitized build.
ENDS_WITHIN = 120
HEADER_LINES = 22  # scene lines before the first bead record, in the generator's layout


def record(x, y="1.0", z="1.0", colour="Red}"):
    """One bead record in the generator's layout, with the coordinates as given (text)."""
    return "sphere { < %s, %s, %s > 0.35 texture { pigment {color %s } }" % (x, y, z, colour)


class FrameFaults(Case):
    """Frames that cannot be converted are skipped; everything written stays readable."""

    def test_missing_scene_is_skipped_and_steps_have_no_gap(self):
        make_scenes(self.dir, id=1, first=1, last=4, jump=1, beads=25)
        os.remove(self.path(scene_name(1, 2)))
        out, status = self.convert(1, 4)
        self.assertIn("tarsel.1.con.2000.pov\ntarsel.1.con.2000.pov does not exist \n"
                      "Frame 2 skipped: no scene was read\nFrame: 3\n", out)
        self.assertTrue(out.endswith("Converted 3 of 4 frames\n"))
        self.assertEqual(status, 1)
        frames = read_xtc(self.path("out.xtc"))
        self.assertEqual([(f[0], f[1]) for f in frames], [(0, 1.0), (1, 3.0), (2, 4.0)])
        self.assertFrameMatches(frames[2], 2, 4.0, self.path(scene_name(1, 4)))

    def test_truncated_scene_with_fewer_beads_is_skipped(self):
        make_scenes(self.dir, id=1, first=1, last=3, jump=1, beads=300)
        last = self.path(scene_name(1, 3))
        with open(last, "rb") as handle:
            text = handle.read()
        with open(last, "wb") as handle:
            handle.write(text[: len(text) // 2])
        _, kept = read_scene(last)
        out, status = self.convert(1, 3)
        self.assertIn("Frame 3 skipped: %d beads, but the structure file has 300\n" % len(kept), out)
        self.assertTrue(out.endswith("Converted 2 of 3 frames\n"))
        self.assertEqual(status, 1)
        self.assertEqual(len(read_xtc(self.path("out.xtc"))), 2)

    def test_coordinate_too_large_for_xtc_is_skipped_and_structure_comes_from_next_frame(self):
        make_scenes(self.dir, id=1, first=1, last=3, jump=1, beads=20)
        first = self.path(scene_name(1, 1))
        with open(first) as handle:
            lines = handle.read().split("\n")
        lines[30] = "sphere { < 9000000.0, 1.0, 1.0 > 0.35 texture { pigment {color Red} } }"
        with open(first, "w") as handle:
            handle.write("\n".join(lines))
        out, status = self.convert(1, 3)
        self.assertIn("Frame 1 skipped: a coordinate is too large for the xtc file\nFrame: 2\n", out)
        self.assertTrue(out.endswith("Converted 2 of 3 frames\n"))
        self.assertEqual(status, 1)
        frames = read_xtc(self.path("out.xtc"))
        self.assertEqual([(f[0], f[1]) for f in frames], [(0, 2.0), (1, 3.0)])
        self.assertStructureOf(self.path("out.gro"), self.path(scene_name(1, 2)))


class SeriesCase(Case):
    """Three frames of 20 beads, frames 1 to 3 with jump 1; frame 2 is the one that tests damage."""

    BEADS = 20

    def setUp(self):
        super().setUp()
        make_scenes(self.dir, id=1, first=1, last=3, jump=1, beads=self.BEADS, decimals=3, seed=11)

    def scene(self, frame):
        return self.path(scene_name(1, frame))

    def convert(self, first=1, last=3, base="out"):
        return super().convert(first, last, base, timeout=ENDS_WITHIN)

    def edit_record(self, frame, index, x, y, z, colour=None):
        """Writes bead record `index` (file order) of a frame's scene anew with these coordinates
        (text) and, unless another is given, its own colour word: the frame keeps its beads."""
        with open(self.scene(frame)) as handle:
            lines = handle.read().split("\n")
        own = re.search(r"\{color (\S+)", lines[HEADER_LINES + index]).group(1)
        lines[HEADER_LINES + index] = record(x, y, z, colour or own)
        with open(self.scene(frame), "w") as handle:
            handle.write("\n".join(lines))

    def assertSkippedMiddleFrame(self, out, status, why):
        """Frame 2 was skipped for this reason; frames 1 and 3 are in the trajectory, intact."""
        self.assertIn("Frame: 2\n%s\n" % scene_name(1, 2), out)
        self.assertIn("Frame 2 skipped: %s\nFrame: 3\n" % why, out)
        self.assertTrue(out.endswith("%s\nConverted 2 of 3 frames\n" % scene_name(1, 3)), out[-300:])
        self.assertEqual(status, 1)
        frames = read_xtc(self.path("out.xtc"))
        self.assertEqual(len(frames), 2)
        self.assertFrameMatches(frames[0], 0, 1.0, self.scene(1))
        self.assertFrameMatches(frames[1], 1, 3.0, self.scene(3))
        self.assertStructureOf(self.path("out.gro"), self.scene(1))


class DamagedScenes(SeriesCase):
    """A scene cut short, replaced or emptied is skipped; the frames around it are written."""

    def test_damaged_scene_is_skipped(self):
        with open(self.scene(2), "rb") as handle:
            intact = handle.read()
        lines = intact.split(b"\n")
        eleventh = len(b"\n".join(lines[:HEADER_LINES + 10])) + 1  # where record 10 begins
        junk = random.Random(6).randbytes(64 * 1024)
        cases = [
            # label, new content of the scene (or what makes it), reason of the skip
            ("cut inside a coordinate", intact[:eleventh + len("sphere { < 1")], "10 beads"),
            ("cut inside the colour word", intact[:intact.index(b"{color", eleventh) + 9], "10 beads"),
            ("cut after the last brace of a record", intact[:intact.index(b"\n", eleventh)], "11 beads"),
            ("random bytes", junk, "no bead was read"),
            ("random bytes after a valid header", b"\n".join(lines[:HEADER_LINES]) + b"\n" + junk,
             "no bead was read"),
            ("empty", b"", "no bead was read"),
            ("18 lines only", b"\n".join(lines[:18]) + b"\n", "no bead was read"),
            ("no line break at all", intact.replace(b"\n", b" "), "no bead was read"),
            ("not-a-number box", intact.replace(b"< 30.00000,", b"< nan,", 1), "no bead was read"),
            ("a directory", os.mkdir, "no scene was read"),
            # A device never ends; without a check its reading would take all memory.
            ("a link to /dev/zero", lambda path: os.symlink("/dev/zero", path), "no scene was read"),
        ]
        for label, content, why in cases:
            with self.subTest(label):
                if os.path.isdir(self.scene(2)) and not os.path.islink(self.scene(2)):
                    os.rmdir(self.scene(2))
                else:
                    os.remove(self.scene(2))
                if callable(content):
                    content(self.scene(2))
                else:
                    with open(self.scene(2), "wb") as handle:
                        handle.write(content)
                out, status = self.convert()
                if why.endswith("beads"):
                    why += ", but the structure file has %d" % self.BEADS
                elif why == "no scene was read":
                    self.assertIn("%s does not exist \n" % scene_name(1, 2), out)
                self.assertSkippedMiddleFrame(out, status, why)


class ScenesWithoutBeads(SeriesCase):
    """A scene from which no bead is read is skipped wherever it stands in the run, and never
    becomes the structure file: every good frame lands, and the first of them is the structure."""

    def test_scene_without_beads_is_skipped_at_any_place(self):
        with open(self.scene(1), "rb") as handle:
            lines = handle.read().split(b"\n")
        head = b"\n".join(lines[:HEADER_LINES]) + b"\n"
        kinds = [
            ("0 bytes", b""),
            ("header only", head),
            ("foreign text", b"".join(b"The quick brown fox %d jumps over the lazy dog.\n" % n for n in range(40))),
            ("binary bytes", random.Random(6).randbytes(64 * 1024)),
            ("cut inside the first record", head + lines[HEADER_LINES][:len(b"sphere { < 1")]),
        ]
        for label, content in kinds:
            for place in (1, 2, 3):
                with self.subTest(label, place=place):
                    make_scenes(self.dir, id=1, first=1, last=3, jump=1, beads=self.BEADS, decimals=3, seed=11)
                    with open(self.scene(place), "wb") as handle:
                        handle.write(content)
                    out, status = self.convert()
                    self.assertOnlyFrameSkipped(out, status, place, scene_name(1, place), "no bead was read")


class RetypedBeads(SeriesCase):
    """A frame with the structure's number of beads but another count of one type would put other
    beads at the structure's places: it is skipped, naming the first type that differs."""

    def test_frame_with_another_count_of_one_type_is_skipped(self):
        _, beads = read_scene(self.scene(1))
        count = [sum(1 for bead in beads if bead[0] == kind) for kind in range(13)]
        cases = [
            # record (file order, its colour is COLOURS[record]), new colour word, the type named
            (0, "Orange}", "Red"),
            (11, "White}", "Gray15"),
        ]
        for index, colour, named in cases:
            with self.subTest(colour=colour):
                make_scenes(self.dir, id=1, first=2, last=2, jump=1, beads=self.BEADS, decimals=3, seed=11)
                self.edit_record(2, index, "1.0", "2.0", "3.0", colour)
                out, status = self.convert()
                kind = COLOURS.index(named + "}")
                self.assertSkippedMiddleFrame(out, status, "%d %s beads, but the structure file has %d"
                                              % (count[kind] - 1, named, count[kind]))


class SceneEnds(Case):
    """The last record may end the file without a line feed, with words of any length after its
    colour word; its colour still names its type."""

    def test_last_record_ending_the_file_keeps_its_colour(self):
        head = "\n" * 18 + "box { <0,0,0> , < 30, 30, 50 > }\n\n\n\n"
        last = "sphere { < 1.5, 2.5, 3.5 > 0.35 texture { pigment {color Cyan} %s %s" % ("}" * 40, "}" * 40)
        for frame, end in ((1, ""), (2, "\n")):
            with open(self.path(scene_name(1, frame)), "w") as handle:
                handle.write(head + last + end)
        want = expected_gro([30, 30, 50], [(COLOURS.index("Cyan}"), 1.5, 2.5, 3.5)])
        for frame in (1, 2):
            with self.subTest(frame=frame):
                out, status = run(["-o", "end", "-id", "1", "-b", str(frame), "-e", str(frame), "-j", "1"],
                                  self.dir, timeout=ENDS_WITHIN)
                self.assertEqual(status, 0, out)
                with open(self.path("end.gro"), "rb") as gro:
                    self.assertSameLines(gro.read().decode("latin-1"), want, "end.gro")


class ScenePipe(SeriesCase):
    def test_scene_written_into_a_pipe_is_read(self):
        # A scene may come from a program that writes it into a named pipe, a decompressor say.
        with open(self.scene(2), "rb") as handle:
            text = handle.read()
        os.remove(self.scene(2))
        os.mkfifo(self.scene(2))

        def write():
            with open(self.scene(2), "wb") as pipe:
                pipe.write(text)

        writer = threading.Thread(target=write, daemon=True)
        writer.start()
        out, status = self.convert()
        writer.join(ENDS_WITHIN)
        self.assertEqual(status, 0, out)
        os.remove(self.scene(2))
        with open(self.scene(2), "wb") as handle:
            handle.write(text)
        frames = read_xtc(self.path("out.xtc"))
        self.assertEqual(len(frames), 3)
        self.assertFrameMatches(frames[1], 1, 2.0, self.scene(2))


class OddNumbers(SeriesCase):
    """What stands where a coordinate belongs: only decimal numbers within a double's range are
    numbers. A record without one ends the scene there; a number read in part keeps its record."""

    NOT_NUMBERS = ["nan", "NaN", "-nan", "inf", "-inf", "Infinity", "1e999", "-1e400", "e5", ".", "-"]
    # text in the scene -> the coordinate it stands for
    READ_IN_PART = [("0x1A", "0"), ("-0x10", "-0"), ("0x1p3", "0"), ("1e-400", "0"),
                    ("4.9e-324", "0"), ("+7.5", "7.5"), ("1.5e", "1.5"), ("2.5.5", "2.5")]

    def test_non_numbers_end_the_scene(self):
        for text in self.NOT_NUMBERS:
            for axis in range(3):
                with self.subTest(text=text, axis="xyz"[axis]):
                    make_scenes(self.dir, id=1, first=2, last=2, jump=1, beads=self.BEADS, decimals=3, seed=11)
                    words = ["2.0", "3.0", "4.0"]
                    words[axis] = text
                    self.edit_record(2, 7, *words)
                    out, status = self.convert()
                    self.assertSkippedMiddleFrame(out, status, "7 beads, but the structure file has %d"
                                                  % self.BEADS)

    def test_numbers_read_in_part_keep_their_record(self):
        for text, value in self.READ_IN_PART:
            with self.subTest(text):
                self.edit_record(2, 7, text, "2.0", "3.0")
                out, status = self.convert()
                self.assertNotIn("skipped", out)
                self.assertEqual(status, 0)
                # An independent reading of the same scene with the value written out.
                self.edit_record(2, 7, value, "2.0", "3.0")
                frames = read_xtc(self.path("out.xtc"))
                self.assertEqual(len(frames), 3)
                self.assertFrameMatches(frames[1], 1, 2.0, self.scene(2))

    def test_huge_doubles_are_too_large_for_the_trajectory(self):
        # Finite as doubles; beyond a float, or beyond what the compression holds at precision 250.
        for text in ("1e300", "-3.5e38", "1e39", "8589935"):
            with self.subTest(text):
                self.edit_record(2, 7, "1.0", text, "3.0")
                out, status = self.convert()
                self.assertSkippedMiddleFrame(out, status, "a coordinate is too large for the xtc file")


class XtcLimits(SeriesCase):
    """The compressed format holds a coordinate times 250 within the 32-bit range, and so the
    spread of one axis too: a frame beyond that is skipped, one just within is written exactly."""

    def assertFloatsMatch(self, frame, scene):
        """The trajectory frame holds the scene's beads, far from the origin too: stored to 1/250 of
        the float value, and the float itself is only exact to about 1 in 2^23."""
        _, beads = read_scene(scene)
        want = numpy.array([bead[1:] for bead in beads], dtype=numpy.float32).astype(numpy.float64)
        got = numpy.array(frame[3])
        tolerance = 1.0 / PRECISION + numpy.abs(want) * 2.0 ** -22
        self.assertEqual(got.shape, want.shape)
        self.assertTrue(numpy.all(numpy.abs(got - want) <= tolerance),
                        "largest error %g" % numpy.max(numpy.abs(got - want)))

    def test_huge_spread_is_skipped(self):
        # Each value fits on its own; their distance does not.
        self.edit_record(2, 3, "1.0", "-4300000", "1.0")
        self.edit_record(2, 4, "1.0", "4300000", "1.0")
        out, status = self.convert()
        self.assertSkippedMiddleFrame(out, status, "a coordinate is too large for the xtc file")

    # A coordinate's float times 250, rounded away from zero, must be at most 2^31 - 128 (floats
    # there are 128 apart), and the span of one axis of the rounded ints below 2^31 - 64 (a float
    # difference of 2^31 - 64 rounds to 2^31): each limit at its edge and one float, or one int, on
    # either side. Floats near 8589934 are 1 apart; the other beads lie between 0 and 30.
    EDGES = [
        # label, the x of frame 2's beads 3 and 4, whether the frame is written
        ("one float below the largest coordinate", ("8589933", "1.0"), True),
        ("the largest coordinate", ("8589934", "1.0"), True),
        ("the largest double that rounds to it", ("8589934.5", "1.0"), True),
        ("a double that rounds one float beyond", ("8589934.501", "1.0"), False),
        ("a span of 2^31 - 65", ("8589934", "-0.252"), True),
        ("a span of 2^31 - 64", ("8589934", "-0.256"), False),
        ("a span of 2^31 - 63", ("8589934", "-0.26"), False),
        # Taken before, and reported by xdrfile on standard error as it wrote the frame.
        ("a span of 2^31 - 53", ("8589934", "-0.3"), False),
    ]

    def test_each_limit_at_its_edge(self):
        # Every run helper also holds standard error empty.
        for label, (first, second), written in self.EDGES:
            with self.subTest(label):
                self.edit_record(2, 3, first, "1.0", "1.0")
                self.edit_record(2, 4, second, "1.0", "1.0")
                out, status = self.convert()
                if not written:
                    self.assertSkippedMiddleFrame(out, status, "a coordinate is too large for the xtc file")
                    # A run whose only frame is refused creates no file, not even for a moment.
                    out, status = run(["-o", "alone", "-id", "1", "-b", "2", "-e", "2", "-j", "1"], self.dir,
                                      timeout=ENDS_WITHIN)
                    self.assertTrue(out.endswith("Converted 0 of 1 frames\n"), out[-300:])
                    self.assertEqual([name for name in os.listdir(self.dir) if "alone" in name], [])
                    continue
                self.assertNotIn("skipped", out)
                self.assertEqual(status, 0)
                frames = read_xtc(self.path("out.xtc"))
                self.assertEqual(len(frames), 3)
                self.assertFloatsMatch(frames[1], self.scene(2))

    def test_spread_just_within_the_format_is_written(self):
        # 2000 beads scattered over nearly the largest span, on every axis: the compressor's
        # widest integers, for every bead.
        edge = 8589900
        make_scenes(self.dir, id=1, first=2, last=2, jump=1, beads=2000, decimals=2, seed=4,
                    box="%d,%d,%d" % (edge, edge, edge))
        self.edit_record(2, 0, "0", "0", "0")
        self.edit_record(2, 1, str(edge - 1), str(edge - 1), str(edge - 1))
        out, status = run(["-o", "wide", "-id", "1", "-b", "2", "-e", "2", "-j", "1"], self.dir,
                          timeout=ENDS_WITHIN)
        self.assertNotIn("skipped", out)
        self.assertEqual(status, 0)
        frames = read_xtc(self.path("wide.xtc"))
        self.assertEqual(len(frames), 1)
        self.assertFloatsMatch(frames[0], self.scene(2))


class OutputFaults(SeriesCase):
    """Outputs that cannot be opened or written: reported, the run ends, what was written stays."""

    def test_output_that_cannot_be_opened_converts_nothing(self):
        # Said before the first frame, and nothing is created.
        os.mkdir(self.path("folder.xtc"))
        before = read_folder(self.dir)
        for base, unopenable in (("missing/out", "missing/out.gro"), ("folder", "folder.xtc")):
            with self.subTest(base):
                out, status = self.convert(base=base)
                self.assertEqual(out, BANNER + "Error: cannot open %s for writing\n" % unopenable)
                self.assertEqual(status, 1)
                self.assertEqual(read_folder(self.dir), before)

    def test_full_disk_for_the_structure_keeps_the_trajectory_frame(self):
        os.symlink("/dev/full", self.path("out.gro"))
        out, status = self.convert()
        self.assertTrue(out.endswith("Frame: 1\n%s\nError: writing out.gro failed\n" % scene_name(1, 1)), out)
        self.assertEqual(status, 1)
        frames = read_xtc(self.path("out.xtc"))
        self.assertEqual(len(frames), 1)
        self.assertFrameMatches(frames[0], 0, 1.0, self.scene(1))

    def test_full_disk_for_the_trajectory_stops_at_the_first_frame(self):
        # Each frame reaches the system as it is written, however small. A device cannot be cut
        # back, so the message does not count the frames it holds.
        os.symlink("/dev/full", self.path("out.xtc"))
        for beads in (self.BEADS, 5000):
            with self.subTest(beads=beads):
                make_scenes(self.dir, id=1, first=1, last=3, jump=1, beads=beads, decimals=3, seed=2)
                out, status = self.convert()
                self.assertTrue(out.endswith("Frame: 1\n%s\nError: writing out.xtc failed\n" % scene_name(1, 1)),
                                out)
                self.assertEqual(status, 1)


class SizeLimit(Case):
    """A write of the trajectory that fails half-way (a file size limit, a disk that fills) leaves
    it cut back to its last whole frame, and the message says how many it holds."""

    FRAMES = 30
    WORDS = ["-o", "out", "-id", "1", "-b", "1", "-e", str(FRAMES), "-j", "1"]

    def test_a_trajectory_that_reaches_the_size_limit_holds_whole_frames(self):
        make_scenes(self.dir, id=1, first=1, last=self.FRAMES, jump=1, beads=500, decimals=3, seed=7)
        # Where the frames end, from a run without a limit.
        _, status = run(self.WORDS, self.dir, timeout=ENDS_WITHIN)
        self.assertEqual(status, 0)
        ends = xtc_frame_offsets(self.path("out.xtc"))[1:] + [os.path.getsize(self.path("out.xtc"))]
        # The limit holds for the structure file too, so it falls after it.
        first = next(index for index, end in enumerate(ends) if end > os.path.getsize(self.path("out.gro")))
        cases = [
            # label, the limit in bytes, frames the trajectory then holds
            ("inside a frame", ends[first] + 100, first + 1),
            ("at the end of a frame", ends[first + 1], first + 2),
        ]
        for label, limit, holds in cases:
            with self.subTest(label):
                out, status = run(self.WORDS, self.dir, timeout=ENDS_WITHIN, preexec_fn=lambda: resource.setrlimit(
                    resource.RLIMIT_FSIZE, (limit, limit)))
                self.assertTrue(out.endswith("Frame: %d\n%s\nError: writing out.xtc failed; it holds %d whole frames\n"
                                             % (holds + 1, scene_name(1, holds + 1), holds)), out[-300:])
                self.assertEqual(status, 1)
                self.assertEqual(os.path.getsize(self.path("out.xtc")), ends[holds - 1])
                report = gmx_check(self.path("out.xtc"))
                self.assertNotIn("Incomplete frame", report)
                self.assertEqual(gmx_whole_frames(report), holds)
                frames = read_xtc(self.path("out.xtc"))
                self.assertEqual(len(frames), holds)
                self.assertFrameMatches(frames[-1], holds - 1, float(holds), self.path(scene_name(1, holds)))


class HugeScenes(SeriesCase):
    """Sizes a reader must take in its stride: a 60 MB word, a frame of a million beads."""

    WORD = 60 * 1000 * 1000

    def cpu_seconds_of(self, convert):
        """Runs the conversion; returns its result and the processor time the program took."""
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        result = convert()
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        return result, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)

    def test_sixty_megabyte_words(self):
        with open(self.scene(2), "rb") as handle:
            lines = handle.read().split(b"\n")
        head = b"\n".join(lines[:HEADER_LINES]) + b"\n"
        five = b"\n".join(lines[HEADER_LINES:HEADER_LINES + 5]) + b"\n"
        cases = [
            # label, the scene's content, built when its turn comes, reason of the skip
            ("digits where a coordinate stands", lambda: head + five + b"sphere { < " + b"7" * self.WORD
             + b", 1.0, 1.0 > 0.35 texture { pigment {color Red} } }\n", "5 beads"),
            ("a word where the records stand", lambda: head + b"x" * self.WORD, "no bead was read"),
            ("the whole file one word", lambda: b"y" * self.WORD, "no bead was read"),
        ]
        # The cost of reading as many bytes of ordinary records, measured side by side: a long word
        # may cost a few times that (it is converted as a number, or looked at more than once), but
        # not the square of its length, which is a hundred times that and more.
        make_scenes(self.dir, id=2, first=1, last=1, jump=1, beads=800 * 1000, decimals=3, seed=3)
        (_, status), ordinary = self.cpu_seconds_of(
            lambda: run(["-o", "ordinary", "-id", "2", "-b", "1", "-e", "1", "-j", "1"], self.dir,
                        timeout=ENDS_WITHIN))
        self.assertEqual(status, 0)
        for label, content, why in cases:
            with self.subTest(label):
                with open(self.scene(2), "wb") as handle:
                    handle.write(content())
                (out, status), cost = self.cpu_seconds_of(self.convert)
                if why.endswith("beads"):
                    why += ", but the structure file has %d" % self.BEADS
                self.assertSkippedMiddleFrame(out, status, why)
                self.assertLess(cost, 10 * ordinary + 1.0,
                                "%.2f s against %.2f s for ordinary records" % (cost, ordinary))

    def test_sixty_megabyte_colour_word_is_an_unknown_colour(self):
        # Alone in its run: it holds another count of two types than the frames around it.
        self.edit_record(2, 0, "1.5", "2.5", "3.5", "Z" * self.WORD + "}")
        out, status = self.convert(2, 2)
        self.assertNotIn("skipped", out)
        self.assertEqual(status, 0)
        frames = read_xtc(self.path("out.xtc"))
        self.assertEqual(len(frames), 1)
        self.assertFrameMatches(frames[0], 0, 2.0, self.scene(2))
        self.assertStructureOf(self.path("out.gro"), self.scene(2))

    def test_frame_of_a_million_beads(self):
        beads = 1000 * 1000
        make_scenes(self.dir, id=1, first=1, last=1, jump=1, beads=beads, decimals=3, seed=8)
        out, status = self.convert(1, 1, base="million")
        self.assertEqual(out, BANNER + self.progress([(1, scene_name(1, 1))]))
        self.assertEqual(status, 0)
        frames = read_xtc(self.path("million.xtc"))
        self.assertEqual(len(frames), 1)
        # The scene read independently, at numpy speed: the generator's one record per line.
        with open(self.scene(1), "rb") as handle:
            found = re.findall(rb"< (\S+), (\S+), (\S+) > \S+ texture \{ pigment \{color (\S+) \}", handle.read())
        self.assertEqual(len(found), beads)
        kinds = numpy.array([COLOURS.index(c.decode()) if c.decode() in COLOURS else 12 for *_, c in found])
        order = numpy.argsort(kinds, kind="stable")
        want = numpy.array([xyz for *xyz, _ in found], dtype=numpy.float64)[order]
        got = numpy.array(frames[0][3])
        self.assertEqual(got.shape, (beads, 3))
        self.assertLessEqual(float(numpy.max(numpy.abs(got - want))), 1.0 / PRECISION)
        with open(self.path("million.gro"), "rb") as gro:
            self.assertEqual(gro.readline(), b"DPD\n")
            self.assertEqual(gro.readline(), b"%5d\n" % beads)
            self.assertEqual(sum(1 for _ in gro), beads + 1)


@unittest.skipUnless(os.environ.get("BEADCAST_VALGRIND"), "set BEADCAST_VALGRIND to valgrind's path")
class Memcheck(SeriesCase):
    """A conversion with every kind of skipped frame, and a clean one, under valgrind memcheck:
    no invalid access, no use of undefined values, nothing leaked, nothing left allocated."""

    def memcheck(self, words):
        log = self.path("memcheck.%d.log" % len(os.listdir(self.dir)))
        tool = [os.environ["BEADCAST_VALGRIND"], "--tool=memcheck", "--error-exitcode=99", "--leak-check=full",
                "--show-leak-kinds=all", "--errors-for-leak-kinds=definite,indirect", "--track-origins=yes",
                "--log-file=" + log]
        out, status = run(words, self.dir, timeout=1200, prefix=tool)
        with open(log) as handle:
            report = handle.read()
        self.assertNotEqual(status, 99, report)
        self.assertIn("ERROR SUMMARY: 0 errors from 0 contexts", report)
        # Still-reachable blocks count too: the program frees what it allocates before it ends.
        self.assertIn("All heap blocks were freed -- no leaks are possible", report)
        return out, status

    def test_conversion_under_memcheck(self):
        make_scenes(self.dir, id=1, first=1, last=6, jump=1, beads=3000, decimals=3, seed=9)
        # Both inflaters: frame 1 kept as zstd, frame 2 as gzip.
        for frame, program in ((1, "zstd"), (2, "gzip")):
            subprocess.run([program, "-q", "--rm" if program == "zstd" else "-f", self.scene(frame)], check=True)
        out, status = self.memcheck(["-o", "clean", "-id", "1", "-b", "1", "-e", "3", "-j", "1"])
        self.assertEqual(status, 0)
        self.assertEqual(len(read_xtc(self.path("clean.xtc"))), 3)

        os.remove(self.scene(3))
        with open(self.scene(4), "rb") as handle:
            text = handle.read()
        with open(self.scene(4), "wb") as handle:
            handle.write(text[: len(text) // 2])
        self.edit_record(5, 10, "1.0", "1e30", "1.0")
        with open(self.scene(7) + ".gz", "wb") as handle:
            handle.write(subprocess.run(["gzip", "-c"], input=text, stdout=subprocess.PIPE, check=True).stdout[:5000])
        out, status = self.memcheck(["-o", "faulty", "-id", "1", "-b", "1", "-e", "7", "-j", "1"])
        for message in ("Frame 3 skipped: no scene was read", "Frame 4 skipped: ", "Frame 5 skipped: a coordinate",
                        "Frame 7 skipped: %s.gz is not a whole gzip stream" % scene_name(1, 7),
                        "Converted 3 of 7 frames"):
            self.assertIn(message, out)
        self.assertEqual(status, 1)
        frames = read_xtc(self.path("faulty.xtc"))
        self.assertEqual([(f[0], f[1]) for f in frames], [(0, 1.0), (1, 2.0), (2, 6.0)])
        self.assertFrameMatches(frames[2], 2, 6.0, self.scene(6))

        # A run that finds no scene lists the folder's series, plain and compressed.
        out, status = self.memcheck(["-o", "none", "-id", "2", "-b", "1", "-e", "2", "-j", "1"])
        self.assertIn("It holds one series of scenes:\n  run 1: 6 scenes in frames 1 to 7 with jump 1, ", out)
        self.assertEqual(status, 1)

        self.memcheck(["-h"])
        self.memcheck(["-o", "x", "-b"])


if __name__ == "__main__":
    unittest.main()
