"""Frames whose consecutive beads all lie far apart, where xdrfile's compression works at the end of
its table of sizes. Unpatched, it reads one entry past the table (GCC's builds read 0 there) and,
from 67,109 units apart at precision 250, starts its frame at that entry, which mdtraj's reader
refuses; our patch defines the entry as 0 and stops at the table's last one. Every reader must
decode each frame to the scene's coordinates, and where the unpatched library stays inside its table
the bytes must be its own (checked against it built with GCC and without sanitizers, the only build
in which its read past the table is both allowed and known)."""

import os
import struct
import subprocess
import unittest

from beadcast_e2e import PRECISION, Case, make_scenes, read_xtc, run, scene_name

UNPATCHED_FLOOR = os.environ.get("BEADCAST_XTC_FLOOR_UNPATCHED")
BEADS = 40
# Where the compressed frame of a one-frame file keeps the size index it starts from: after the
# header (magic, natoms, step, time), the box, natoms again, the precision and the two corners.
SIZE_INDEX_AT = 4 * (4 + 9 + 1 + 1 + 6)
# Beads alternate between two points `spacing` apart on every axis, so that the smallest sum of
# the three differences is 3 × spacing × 250 units of the compression. The size table ends at
# index 72; from index 65 the compression reads the entry past it. Rows: name, spacing, the size
# index the frame starts from, whether the unpatched library writes the same bytes.
CASES = [
    ("reads past the table", 3600.0, 65, True),
    ("runs sized from the table's last entries", 12000.0, 70, True),
    ("beyond the table, runs of its largest size", 24000.0, 72, False),
]


def read_xtc_mdtraj(path):
    """The frames' coordinates as mdtraj's own xdrfile reads them."""
    from mdtraj.formats import XTCTrajectoryFile
    with XTCTrajectoryFile(path) as trajectory:
        xyz, _, _, _ = trajectory.read()
    return xyz.tolist()


class FarApartBeads(Case):
    def write_scene(self, spacing):
        """A generated scene whose records are replaced by beads alternating between the two points;
        returns the beads' coordinates in the order of the file (one colour, so also the frame's)."""
        make_scenes(self.dir, id=3, first=1, last=1, jump=1, beads=BEADS, seed=2)
        path = self.path(scene_name(3, 1))
        with open(path) as handle:
            lines = handle.read().split("\n")
        beads = []
        for index in [number for number, line in enumerate(lines) if line.startswith("sphere")]:
            at = spacing * (len(beads) % 2) + 0.004 * len(beads)
            bead = (at, -at, at + 1.0)
            beads.append(bead)
            lines[index] = "sphere { < %.3f, %.3f, %.3f > 0.35 texture { pigment {color Red} } }" % bead
        with open(path, "w") as handle:
            handle.write("\n".join(lines))
        self.assertEqual(len(beads), BEADS)
        return path, beads

    def assertCoordinates(self, reader, got, beads):
        self.assertEqual(len(got), len(beads), reader)
        for index, (want, have) in enumerate(zip(beads, got)):
            for axis in range(3):
                self.assertLessEqual(abs(want[axis] - have[axis]), 1.0 / PRECISION,
                                     "%s, bead %d: %r != %r" % (reader, index, want, have))

    def test_every_reader_decodes_the_frame(self):
        for name, spacing, size_index, as_unpatched in CASES:
            with self.subTest(name):
                scene, beads = self.write_scene(spacing)
                _, status = run(["-o", "far", "-id", "3", "-b", "1", "-e", "1", "-j", "1"], self.dir)
                self.assertEqual(status, 0)
                xtc = self.path("far.xtc")
                with open(xtc, "rb") as handle:
                    written = handle.read()
                self.assertEqual(struct.unpack(">i", written[SIZE_INDEX_AT:SIZE_INDEX_AT + 4])[0], size_index)

                check = subprocess.run(["gmx", "-quiet", "check", "-f", xtc], stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
                report = check.stdout.decode("latin-1")
                self.assertEqual(check.returncode, 0, report)
                self.assertIn("Last frame          0 time    1.000", report)
                self.assertNotIn("Incomplete frame", report)

                frames = read_xtc(xtc)
                self.assertEqual(len(frames), 1)
                self.assertCoordinates("MDAnalysis", frames[0][3], beads)
                mdtraj_frames = read_xtc_mdtraj(xtc)
                self.assertEqual(len(mdtraj_frames), 1)
                self.assertCoordinates("mdtraj", mdtraj_frames[0], beads)

                if UNPATCHED_FLOOR and as_unpatched:
                    subprocess.run([UNPATCHED_FLOOR, self.path("unpatched.xtc"), "1", scene], check=True,
                                   stdout=subprocess.DEVNULL)
                    with open(self.path("unpatched.xtc"), "rb") as handle:
                        self.assertSameLines(written, handle.read(), "unpatched.xtc")
                for name_written in ("far.xtc", "far.gro", "unpatched.xtc", os.path.basename(scene)):
                    if os.path.exists(self.path(name_written)):
                        os.remove(self.path(name_written))


if __name__ == "__main__":
    unittest.main()
