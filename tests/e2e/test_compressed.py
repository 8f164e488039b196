"""End-to-end runs on series kept compressed, as users keep them: scenes written by the gzip and
zstd programs, alone, as several members or frames in a row, mixed with plain scenes, and damaged,
foreign or inflating to gigabytes. A compressed scene must convert to exactly what its plain text
converts to; a bad one is skipped with a line that says what is wrong with it, and the run goes on.
The outputs are read back with MDAnalysis and compared byte for byte with the plain series'."""

import os
import subprocess
import threading
import time
import unittest
import zlib

from beadcast_e2e import (BANNER, BEADCAST, Case, make_scenes, read_xtc, run, scene_name)

ENDS_WITHIN = 120
GIB = 1 << 30


def gzip_program(data, *options):
    return subprocess.run(["gzip", "-c"] + list(options), input=data, stdout=subprocess.PIPE, check=True).stdout


def zstd_program(data, *options):
    return subprocess.run(["zstd", "-q", "-c"] + list(options), input=data, stdout=subprocess.PIPE,
                          check=True).stdout


def gzip_of_zeros(size):
    """One gzip member of `size` zero bytes, made a piece at a time."""
    packer = zlib.compressobj(9, zlib.DEFLATED, 31)
    piece = bytes(1 << 24)
    out = [packer.compress(piece) for _ in range(size // len(piece))]
    return b"".join(out) + packer.flush()


def zstd_of_zeros(size):
    """A zstd frame of `size` zero bytes, made from a pipe, as a program that streams writes it."""
    with subprocess.Popen(["zstd", "-q", "-c"], stdin=subprocess.PIPE, stdout=subprocess.PIPE) as packer:
        def feed():
            piece = bytes(1 << 24)
            for _ in range(size // len(piece)):
                packer.stdin.write(piece)
            packer.stdin.close()
        feeder = threading.Thread(target=feed)
        feeder.start()
        out = packer.stdout.read()
        feeder.join()
    return out


def flipped(data, at):
    return data[:at] + bytes([data[at] ^ 0x55]) + data[at + 1:]


def is_sanitized(program):
    """Whether the program was built with AddressSanitizer, whose shadow memory and quarantine make
    its resident memory no measure of the program's own."""
    with open(program, "rb") as handle:
        return b"__asan_init" in handle.read()


class CompressedCase(Case):
    """Frames 1 to N of 20 beads, jump 1, as plain scenes."""

    BEADS = 20
    FRAMES = 3

    def setUp(self):
        super().setUp()
        make_scenes(self.dir, id=1, first=1, last=self.FRAMES, jump=1, beads=self.BEADS, decimals=3, seed=11)

    def scene(self, frame):
        return self.path(scene_name(1, frame))

    def plain(self, frame):
        with open(self.scene(frame), "rb") as handle:
            return handle.read()

    def keep_compressed(self, frame, suffix, data):
        """The frame's scene only as NAME + suffix, holding data."""
        os.remove(self.scene(frame))
        with open(self.scene(frame) + suffix, "wb") as handle:
            handle.write(data)

    def convert(self, base="out", first=1, last=None):
        return super().convert(first, last or self.FRAMES, base, timeout=ENDS_WITHIN)


class MixedSeries(CompressedCase):
    """Plain, gzip and zstd scenes in one series convert to the plain series' files, byte for byte."""

    FRAMES = 7

    def zstd_of_a_file(self, text):
        """As zstd compresses a file: with the size of its text in the frame."""
        with open(self.path("text"), "wb") as handle:
            handle.write(text)
        subprocess.run(["zstd", "-q", "--rm", self.path("text")], check=True)
        with open(self.path("text.zst"), "rb") as handle:
            data = handle.read()
        os.remove(self.path("text.zst"))
        return data

    def test_mixed_series_converts_as_the_plain_one(self):
        out, status = self.convert("plain")
        self.assertEqual(status, 0, out)
        texts = {frame: self.plain(frame) for frame in range(1, self.FRAMES + 1)}
        # A cut inside a record: the members or frames of a file join into one text.
        half = {frame: len(texts[frame]) // 2 + 3 for frame in texts}
        kept = {
            # frame: the suffix it is kept under, and its bytes
            2: (".gz", gzip_program(texts[2])),
            3: (".zst", zstd_program(texts[3])),
            4: (".gz", gzip_program(texts[4][:half[4]]) + gzip_program(texts[4][half[4]:], "-9")),
            5: (".zst", zstd_program(texts[5][:half[5]], "--no-check") + zstd_program(texts[5][half[5]:], "-19")),
            6: (".zst", self.zstd_of_a_file(texts[6])),
            7: (".gz", gzip_program(texts[7], "-1")),
        }
        for frame, (suffix, data) in kept.items():
            self.keep_compressed(frame, suffix, data)
        out, status = self.convert("mixed")
        self.assertEqual(status, 0, out)
        names = [(frame, scene_name(1, frame) + kept[frame][0] if frame in kept else scene_name(1, frame))
                 for frame in range(1, self.FRAMES + 1)]
        self.assertEqual(out, BANNER + self.progress(names))
        for extension in (".gro", ".xtc"):
            with open(self.path("plain" + extension), "rb") as a, open(self.path("mixed" + extension), "rb") as b:
                self.assertSameLines(b.read(), a.read(), extension)
        # The plain scenes themselves, read independently, against what MDAnalysis reads back.
        for frame, text in texts.items():
            with open(self.scene(frame), "wb") as handle:
                handle.write(text)
        frames = read_xtc(self.path("mixed.xtc"))
        self.assertEqual(len(frames), self.FRAMES)
        for step, frame in enumerate(range(1, self.FRAMES + 1)):
            self.assertFrameMatches(frames[step], step, float(frame), self.scene(frame))

    def test_generated_compressed_series_converts_as_the_plain_one(self):
        out, status = self.convert("plain")
        self.assertEqual(status, 0, out)
        for kind in ("gz", "zst"):
            with self.subTest(kind):
                folder = self.path(kind)
                os.mkdir(folder)
                make_scenes(folder, id=1, first=1, last=self.FRAMES, jump=1, beads=self.BEADS, decimals=3,
                            seed=11, compress=kind)
                self.assertEqual(sorted(os.listdir(folder)),
                                 sorted(scene_name(1, frame) + "." + kind for frame in range(1, self.FRAMES + 1)))
                out, status = run(["-o", "packed", "-id", "1", "-b", "1", "-e", str(self.FRAMES), "-j", "1"],
                                  folder, timeout=ENDS_WITHIN)
                self.assertEqual(status, 0, out)
                for extension in (".gro", ".xtc"):
                    with open(self.path("plain" + extension), "rb") as a:
                        with open(os.path.join(folder, "packed" + extension), "rb") as b:
                            self.assertSameLines(b.read(), a.read(), extension)


class CompressedLookup(CompressedCase):
    """Which file of a frame is read: a plain file before a compressed one, gzip before zstd, the
    designed name before the plain-digit one; a pipe only as a plain scene."""

    FRAMES = 2

    def test_which_file_is_read(self):
        # Frame 1000 with jump 1000: the designed name has 1e+06, the plain-digit one 1000000.
        designed = "tarsel.1.con.1e+06000.pov"
        digits = "tarsel.1.con.1000000000.pov"
        one, two = self.plain(1), self.plain(2)
        cases = [
            # label, the files there (name: content), the name read, the scene it holds
            ("plain before gzip and zstd", {designed: one, designed + ".gz": gzip_program(two),
                                            designed + ".zst": zstd_program(two)}, designed, one),
            ("gzip before zstd", {designed + ".gz": gzip_program(one), designed + ".zst": zstd_program(two)},
             designed + ".gz", one),
            ("zstd alone", {designed + ".zst": zstd_program(two)}, designed + ".zst", two),
            ("plain digits before a compressed designed name", {digits: one, designed + ".gz": gzip_program(two)},
             digits, one),
            ("compressed designed name before compressed digits",
             {designed + ".zst": zstd_program(one), digits + ".gz": gzip_program(two)}, designed + ".zst", one),
            ("gzip digits", {digits + ".gz": gzip_program(two)}, digits + ".gz", two),
            ("zstd digits", {digits + ".zst": zstd_program(one)}, digits + ".zst", one),
        ]
        for label, files, read_name, scene in cases:
            with self.subTest(label):
                folder = self.path(label.replace(" ", "-"))
                os.mkdir(folder)
                for name, content in files.items():
                    with open(os.path.join(folder, name), "wb") as handle:
                        handle.write(content)
                out, status = run(["-o", "out", "-id", "1", "-b", "1000", "-e", "1000", "-j", "1000"], folder,
                                  timeout=ENDS_WITHIN)
                self.assertEqual(out, BANNER + self.progress([(1000, read_name)]))
                self.assertEqual(status, 0)
                with open(os.path.join(folder, "scene.pov"), "wb") as handle:
                    handle.write(scene)
                self.assertStructureOf(os.path.join(folder, "out.gro"), os.path.join(folder, "scene.pov"))

    def test_compressed_name_that_is_no_file_is_not_read(self):
        text = self.plain(2)
        for label, make in [("a pipe", os.mkfifo), ("a folder", os.mkdir)]:
            with self.subTest(label):
                os.remove(self.scene(2))
                make(self.scene(2) + ".gz")
                # A pipe would wait for a writer for ever.
                out, status = self.convert()
                self.assertIn("Frame: 2\n%s\n%s does not exist \nFrame 2 skipped: no scene was read\n"
                              % (scene_name(1, 2), scene_name(1, 2)), out)
                self.assertEqual(status, 1)
                self.assertEqual(len(read_xtc(self.path("out.xtc"))), 1)
                os.rmdir(self.scene(2) + ".gz") if label == "a folder" else os.remove(self.scene(2) + ".gz")
                with open(self.scene(2), "wb") as handle:
                    handle.write(text)



class UnreadableCompressedScene(CompressedCase):
    """A compressed scene that cannot be read is what an unreadable plain scene is: no scene."""

    def test_unreadable_compressed_scene_is_no_scene(self):
        # As root, a file that its mode forbids to read is still read: the run drops to nobody.
        as_nobody = None
        if os.geteuid() == 0:
            os.chmod(self.dir, 0o777)
            as_nobody = lambda: os.setuid(65534)  # noqa: E731
        self.keep_compressed(2, ".gz", gzip_program(self.plain(2)))
        os.chmod(self.scene(2) + ".gz", 0)
        out, status = run(["-o", "out", "-id", "1", "-b", "1", "-e", "3", "-j", "1"], self.dir,
                          timeout=ENDS_WITHIN, preexec_fn=as_nobody)
        name = scene_name(1, 2) + ".gz"
        self.assertIn("Frame: 2\n%s\n%s does not exist \nFrame 2 skipped: no scene was read\n" % (name, name), out)
        self.assertEqual(status, 1)
        frames = read_xtc(self.path("out.xtc"))
        self.assertEqual(len(frames), 2)
        for step, frame in enumerate((1, 3)):
            self.assertFrameMatches(frames[step], step, float(frame), self.scene(frame))


class BadCompressedScenes(CompressedCase):
    """A compressed scene that is damaged, cut, foreign or a bomb is skipped at the first, a middle
    and the last place of a run with a line that says what is wrong; every other frame lands."""

    _bombs = {}

    @classmethod
    def bomb(cls, suffix):
        """A file of a few megabytes that inflates to a gibibyte of zeros."""
        if suffix not in cls._bombs:
            cls._bombs[suffix] = gzip_of_zeros(GIB) if suffix == ".gz" else zstd_of_zeros(GIB)
        return cls._bombs[suffix]

    def rows(self, text):
        gz, zst = gzip_program(text), zstd_program(text)
        return [
            # label, suffix, the file's bytes (made when its turn comes), what follows its name
            ("gzip cut in half", ".gz", lambda: gz[:len(gz) // 2], "is not a whole gzip stream"),
            ("gzip without its last byte", ".gz", lambda: gz[:-1], "is not a whole gzip stream"),
            ("gzip with a flipped byte", ".gz", lambda: flipped(gz, len(gz) // 2), "is not a whole gzip stream"),
            ("gzip with a wrong checksum", ".gz", lambda: flipped(gz, len(gz) - 6), "is not a whole gzip stream"),
            ("gzip followed by other bytes", ".gz", lambda: gz + b"trailing", "is not a whole gzip stream"),
            ("an empty .gz file", ".gz", lambda: b"", "is no gzip stream"),
            ("plain text named .gz", ".gz", lambda: text, "is no gzip stream"),
            ("a gzip bomb", ".gz", lambda: self.bomb(".gz"), "inflates to more than 128 MB"),
            ("zstd cut in half", ".zst", lambda: zst[:len(zst) // 2], "is not a whole zstd stream"),
            ("zstd with a flipped byte", ".zst", lambda: flipped(zst, len(zst) // 2), "is not a whole zstd stream"),
            ("zstd with a wrong checksum", ".zst", lambda: flipped(zst, len(zst) - 1), "is not a whole zstd stream"),
            ("an empty .zst file", ".zst", lambda: b"", "is no zstd stream"),
            ("gzip named .zst", ".zst", lambda: gz, "is no zstd stream"),
            ("a zstd bomb", ".zst", lambda: self.bomb(".zst"), "inflates to more than 128 MB"),
            # What a plain scene of the same text gets.
            ("gzip of no text", ".gz", lambda: gzip_program(b""), None),
            ("zstd of no text", ".zst", lambda: zstd_program(b""), None),
        ]

    def test_bad_compressed_scene_is_skipped_at_any_place(self):
        texts = {frame: self.plain(frame) for frame in (1, 2, 3)}
        for place in (1, 2, 3):
            for label, suffix, data, words in self.rows(texts[place]):
                with self.subTest(label, place=place):
                    for frame, text in texts.items():
                        for name in (self.scene(frame), self.scene(frame) + ".gz", self.scene(frame) + ".zst"):
                            if os.path.exists(name):
                                os.remove(name)
                        with open(self.scene(frame), "wb") as handle:
                            handle.write(text)
                    self.keep_compressed(place, suffix, data())
                    name = scene_name(1, place) + suffix
                    started = time.monotonic()
                    out, status = self.convert()
                    self.assertLess(time.monotonic() - started, 60, "a bad scene must not stall the run")
                    why = "%s %s" % (name, words) if words else "no bead was read"
                    self.assertOnlyFrameSkipped(out, status, place, name, why)

    def test_bomb_takes_neither_memory_nor_time(self):
        sanitized = is_sanitized(BEADCAST)
        for suffix in (".gz", ".zst"):
            with self.subTest(suffix):
                if os.path.exists(self.scene(2)):
                    os.remove(self.scene(2))
                for other in (".gz", ".zst"):
                    if os.path.exists(self.scene(2) + other):
                        os.remove(self.scene(2) + other)
                with open(self.scene(2) + suffix, "wb") as handle:
                    handle.write(self.bomb(suffix))
                started = time.monotonic()
                with subprocess.Popen([BEADCAST, "-o", "out", "-id", "1", "-b", "1", "-e", "3", "-j", "1"],
                                      cwd=self.dir, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE) as program:
                    out = program.stdout.read().decode()
                    _, status, usage = os.wait4(program.pid, 0)
                    program.returncode = os.waitstatus_to_exitcode(status)
                self.assertLess(time.monotonic() - started, 30)
                self.assertIn("Frame 2 skipped: %s inflates to more than 128 MB\n" % (scene_name(1, 2) + suffix), out)
                self.assertEqual(program.returncode, 1)
                if not sanitized:
                    self.assertLess(usage.ru_maxrss * 1024, 400e6, "peak memory of the run")

    def test_scene_followed_by_much_blank_inflates_as_the_plain_one(self):
        # 100 MB of blanks after the last record: within the limit, and the beads are the scene's.
        text = self.plain(2) + b" \n" * (50 * 1000 * 1000)
        with open(self.scene(2), "wb") as handle:
            handle.write(text)
        out, status = self.convert("blank")
        self.assertEqual(status, 0, out)
        for suffix, data in ((".gz", gzip_program(text, "-1")), (".zst", zstd_program(text))):
            with self.subTest(suffix):
                for name in (self.scene(2), self.scene(2) + ".gz", self.scene(2) + ".zst"):
                    if os.path.exists(name):
                        os.remove(name)
                with open(self.scene(2) + suffix, "wb") as handle:
                    handle.write(data)
                out, status = self.convert("packed")
                self.assertEqual(status, 0, out)
                for extension in (".gro", ".xtc"):
                    with open(self.path("blank" + extension), "rb") as a:
                        with open(self.path("packed" + extension), "rb") as b:
                            self.assertSameLines(b.read(), a.read(), extension)


if __name__ == "__main__":
    unittest.main()
