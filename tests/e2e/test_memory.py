"""Inputs larger than the memory a run may have: a scene far larger than any scene, as a copy cut
short or a disk error leaves one (sparse files, so that the disk holds none of it), and scenes of
millions of beads under a limit of the address space that cannot hold them. Each run
ends by itself, says why it skips that one frame, and keeps every other frame whole."""

import gzip
import os
import resource
import shutil
import tempfile
import unittest

from beadcast_e2e import Case, make_scenes, run, scene_name

MEGABYTE = 1 << 20
# Room for the runs of small scenes (the program takes a few MB of address space), far too little
# for a scene of millions of beads.
CAP = 40 * MEGABYTE
MANY_BEADS = 2 * 1000 * 1000
ENDS_WITHIN = 120
# Memory limits and the sanitizers' runtime, which maps terabytes of shadow memory, do not mix.
SANITIZED = bool(os.environ.get("BEADCAST_SANITIZED"))


def sparse(path, head, size):
    """A file of `size` bytes that begins with `head` and holds no block of the disk beyond it."""
    with open(path, "wb") as handle:
        handle.write(head)
        handle.truncate(size)


def capped(limit):
    """The address-space limit for the child, from preexec_fn."""
    return lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit))


class LargeInputs(Case):
    @classmethod
    def setUpClass(cls):
        # One scene of millions of beads for every row that needs it, plain and gzip-compressed:
        # the same record again and again, after the lines of a scene's start.
        cls.shared = tempfile.mkdtemp(prefix="beadcast-e2e-large-")
        make_scenes(cls.shared, id=5, first=1, last=1, jump=1, beads=3)
        with open(os.path.join(cls.shared, scene_name(5, 1)), "rb") as handle:
            lines = handle.read().split(b"\n")
        head = b"\n".join(lines[:22]) + b"\n"
        record = b"sphere { < 1, 2, 3 > 0.35 texture { pigment {color Red} } }\n"
        cls.many_beads = os.path.join(cls.shared, "many.pov")
        with open(cls.many_beads, "wb") as handle:
            handle.write(head)
            block = record * 10000
            for _ in range(MANY_BEADS // 10000):
                handle.write(block)
        cls.many_beads_gz = os.path.join(cls.shared, "many.pov.gz")
        with open(cls.many_beads, "rb") as source, gzip.open(cls.many_beads_gz, "wb", compresslevel=1) as target:
            shutil.copyfileobj(source, target, 1 << 22)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.shared, True)

    def setUp(self):
        super().setUp()
        make_scenes(self.dir, id=1, first=1, last=3, jump=1, beads=300, seed=7)

    def place(self, frame, suffix, make):
        """Puts the large input in the place of frame `frame`'s scene; returns its name."""
        os.remove(self.path(scene_name(1, frame)))
        name = scene_name(1, frame) + suffix
        make(self.path(name))
        return name

    def assertOnlyFrameSkipped(self, out, status, place, name, why):
        super().assertOnlyFrameSkipped(out, status, place, name, why)
        self.assertNotIn("Error", out)

    def test_a_frame_larger_than_memory_is_skipped_wherever_it_stands(self):
        rows = [
            # label, the name's suffix, the input made at a path, the address-space limit, the reason
            ("gzip, 40 GB", ".gz", lambda path: sparse(path, b"\x1f\x8b\x08\x00", 40 << 30), None,
             "{name} is larger than 1024 MB"),
            ("zstd, 20 GB", ".zst", lambda path: sparse(path, b"\x28\xb5\x2f\xfd", 20 << 30), None,
             "{name} is larger than 1024 MB"),
            ("gzip, 1 GB, one byte past the largest file", ".gz",
             lambda path: sparse(path, b"\x1f\x8b\x08\x00", (1 << 30) + 1), None, "{name} is larger than 1024 MB"),
            # One step of the layout that never ends is read only so far: the scene is cut short there.
            ("plain, 40 GB of zeros", "", lambda path: sparse(path, b"", 40 << 30), None, "no bead was read"),
            ("gzip, 1000 MB, under a limit", ".gz", lambda path: sparse(path, b"\x1f\x8b\x08\x00", 1000 * MEGABYTE),
             CAP, "not enough memory for {name}"),
            ("gzip, %d beads, under a limit" % MANY_BEADS, ".gz", lambda path: os.symlink(self.many_beads_gz, path),
             CAP, "not enough memory for {name}"),
            ("plain, %d beads, under a limit" % MANY_BEADS, "", lambda path: os.symlink(self.many_beads, path),
             CAP, "not enough memory for {name}"),
        ]
        for label, suffix, make, cap, why in rows:
            for place in (1, 2, 3):
                if cap and SANITIZED:
                    continue
                with self.subTest(label, place=place):
                    for name in os.listdir(self.dir):
                        os.remove(self.path(name))
                    make_scenes(self.dir, id=1, first=1, last=3, jump=1, beads=300, seed=7)
                    name = self.place(place, suffix, make)
                    out, status = run(["-o", "out", "-id", "1", "-b", "1", "-e", "3", "-j", "1"], self.dir,
                                      timeout=ENDS_WITHIN, preexec_fn=capped(cap) if cap else None)
                    self.assertOnlyFrameSkipped(out, status, place, name, why.format(name=name))

    @unittest.skipIf(SANITIZED, "a memory limit under the sanitizers' runtime")
    def test_a_run_whose_only_frame_cannot_have_memory_leaves_earlier_outputs(self):
        out, status = run(["-o", "out", "-id", "1", "-b", "1", "-e", "3", "-j", "1"], self.dir, timeout=ENDS_WITHIN)
        self.assertEqual(status, 0)
        before = {}
        for output in ("out.gro", "out.xtc"):
            with open(self.path(output), "rb") as handle:
                before[output] = handle.read()
        name = self.place(1, "", lambda path: os.symlink(self.many_beads, path))
        out, status = run(["-o", "out", "-id", "1", "-b", "1", "-e", "1", "-j", "1"], self.dir, timeout=ENDS_WITHIN,
                          preexec_fn=capped(CAP))
        self.assertTrue(out.endswith("Frame: 1\n%s\nFrame 1 skipped: not enough memory for %s\nConverted 0 of 1 frames\n"
                                     % (name, name)), out[-300:])
        self.assertEqual(status, 1)
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(["out.gro", "out.xtc", name] + [
            scene_name(1, frame) for frame in (2, 3)]))
        for output, content in before.items():
            with open(self.path(output), "rb") as handle:
                self.assertEqual(handle.read(), content, output)


if __name__ == "__main__":
    unittest.main()
