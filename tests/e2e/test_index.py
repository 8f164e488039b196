"""beadcast-index: the index groups of a converted run's bead types, checked against the scenes
read independently, and read by the GROMACS tools themselves."""

import os
import re
import subprocess
import unittest

from beadcast_e2e import COLOURS, Case, make_scenes, read_scene, run, scene_name

BEADCAST_INDEX = os.environ.get("BEADCAST_INDEX", "beadcast-index")


def group_name(kind):
    return COLOURS[kind][:-1] if kind < len(COLOURS) else "unknown-colour"


def expected_index(beads):
    """The index file GROMACS would write for these beads' types (write_index: the header, then
    each number as "%4d" after a line end for every fifteenth and a blank for the others)."""
    groups = {}
    for position, (kind, _, _, _) in enumerate(beads, start=1):
        groups.setdefault(kind, []).append(position)
    text = ""
    for kind in sorted(groups):
        text += "[ %s ]" % group_name(kind)
        for k, position in enumerate(groups[kind]):
            text += ("\n" if k % 15 == 0 else " ") + "%4d" % position
        text += "\n"
    return text, {group_name(kind): len(positions) for kind, positions in groups.items()}


def index(args, cwd, env=None):
    """Runs beadcast-index: (standard output, standard error, exit status)."""
    done = subprocess.run([BEADCAST_INDEX] + list(args), cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=120, env=dict(os.environ, **(env or {})))
    return done.stdout.decode("latin-1"), done.stderr.decode("latin-1"), done.returncode


class IndexGroups(Case):
    """One group per bead type of the structure file, named by its colour word, with the positions
    of its beads: those of the first scene's beads of that colour, bead for bead."""

    def converted(self, **options):
        """A one-frame run of every colour, the thirteenth type included; returns the scene's beads."""
        make_scenes(self.dir, id=1, first=1, last=1, jump=1, **options)
        out, status = run(["-o", "out", "-id", "1", "-b", "1", "-e", "1", "-j", "1"], self.dir)
        self.assertEqual(status, 0, out)
        return read_scene(self.path(scene_name(1, 1)))[1]

    def test_groups_match_the_scenes_types(self):
        beads = self.converted(beads=1000, unknown="Brown}", seed=3)
        expected, counts = expected_index(beads)
        self.assertEqual(len(counts), 13)
        out, errors, status = index(["out.gro"], self.dir)
        self.assertEqual((errors, status), ("", 0))
        self.assertSameLines(out, expected, "standard output")
        # To a file: the same bytes, and an earlier file kept as GROMACS keeps it.
        for words in (["-o", "types.ndx", "out.gro"], ["out.gro", "-o", "types.ndx"]):
            with self.subTest(words):
                out, errors, status = index(words, self.dir)
                self.assertEqual((out, status), ("", 0))
                with open(self.path("types.ndx")) as handle:
                    self.assertSameLines(handle.read(), expected, "types.ndx")
        self.assertEqual(errors, "Backed up types.ndx to #types.ndx.1#\n")
        with open(self.path("#types.ndx.1#")) as handle:
            self.assertSameLines(handle.read(), expected, "#types.ndx.1#")

    def test_gromacs_tools_see_every_group_with_its_count(self):
        beads = self.converted(beads=600, unknown="Brown}", seed=5)
        expected, counts = expected_index(beads)
        index(["out.gro", "-o", "types.ndx"], self.dir)
        # make_ndx lists the groups of the index file it is given, and saves them unchanged.
        done = subprocess.run(["gmx", "-quiet", "make_ndx", "-n", "types.ndx", "-o", "again.ndx"], cwd=self.dir,
                              input="q\n", capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        listed = re.findall(r"^\s*(\d+) (\S+)\s+:\s+(\d+) atoms$", done.stdout + done.stderr, re.M)
        self.assertEqual([(name, int(size)) for _, name, size in listed],
                         [(group_name(kind), counts[group_name(kind)]) for kind in range(13)])
        # select takes each group by its name, as an analysis's -sel does, with its size.
        names = [group_name(kind) for kind in range(13)]
        done = subprocess.run(["gmx", "-quiet", "select", "-s", "out.gro", "-n", "types.ndx", "-os", "size.xvg",
                               "-select", "; ".join('"%s"' % name for name in names)],
                              cwd=self.dir, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(self.path("size.xvg")) as handle:
            rows = [line.split() for line in handle if not line.startswith(("#", "@"))]
        self.assertEqual([float(value) for value in rows[0][1:]], [float(counts[name]) for name in names])

    def test_bad_input_is_refused_with_a_message(self):
        with open(self.path("foreign.gro"), "w") as handle:
            handle.write("Water\n    1\n    1SOL     OW    1   0.126   1.624   1.679\n   1.0   1.0   1.0\n")
        make_scenes(self.dir, id=1, first=1, last=1, jump=1, beads=10)
        os.mkdir(self.path("folder.gro"))
        cases = [
            (["missing.gro"], 1, "beadcast-index: cannot open missing.gro: No such file or directory\n"),
            (["folder.gro"], 1, "beadcast-index: cannot read folder.gro: Is a directory\n"),
            (["foreign.gro"], 1, "beadcast-index: foreign.gro is not a structure file written by beadcast: "
                                 "line 3 is not a bead line of beadcast's\n"),
            ([scene_name(1, 1)], 1, "beadcast-index: %s is not a structure file written by beadcast: "
                                    "line 2 is not a bead count\n" % scene_name(1, 1)),
            ([], 2, "beadcast-index: no structure file given\nusage: beadcast-index OUT.gro [-o FILE]\n"),
            (["a.gro", "b.gro"], 2, "beadcast-index: one structure file only, not a.gro and b.gro\n"
                                    "usage: beadcast-index OUT.gro [-o FILE]\n"),
            (["a.gro", "-o"], 2, "beadcast-index: -o needs a file name\nusage: beadcast-index OUT.gro [-o FILE]\n"),
            (["-n", "a.gro"], 2, "beadcast-index: unknown option -n\nusage: beadcast-index OUT.gro [-o FILE]\n"),
        ]
        for words, status, message in cases:
            with self.subTest(words):
                self.assertEqual(index(words + ["-o", "types.ndx"] if status == 1 else words, self.dir),
                                 ("", message, status))
                self.assertFalse(os.path.exists(self.path("types.ndx")))
        out, errors, status = index(["--help"], self.dir)
        self.assertEqual((errors, status), ("", 0))
        self.assertTrue(out.startswith("usage: beadcast-index OUT.gro [-o FILE]\n"), out)


if __name__ == "__main__":
    unittest.main()
