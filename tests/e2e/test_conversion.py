"""End-to-end runs of beadcast on generated series, read back with independent readers."""

import os
import re
import subprocess
import unittest

from beadcast_e2e import (BANNER, Case, make_scenes, read_xtc, run, scene_name)


class Conversion(Case):
    def test_series_becomes_trajectory_and_structure(self):
        make_scenes(self.dir, id=1001, first=1, last=4, jump=1000, beads=300, decimals=5, seed=3)
        out, status = run(["-o", "out", "-id", "1001", "-b", "1", "-e", "4", "-j", "1000"], self.dir)
        names = [scene_name(1001, frame * 1000) for frame in range(1, 5)]
        self.assertEqual(out, BANNER + self.progress(zip(range(1, 5), names)))
        self.assertEqual(status, 0)
        frames = read_xtc(self.path("out.xtc"))
        self.assertEqual(len(frames), 4)
        for step, (frame, name) in enumerate(zip(frames, names)):
            self.assertFrameMatches(frame, step, float(step + 1), self.path(name))
        self.assertStructureOf(self.path("out.gro"), self.path(names[0]))

    def test_steps_count_from_zero_and_time_is_the_frame_number(self):
        make_scenes(self.dir, id=3, first=5, last=7, jump=1, beads=12)
        _, status = run(["-o", "out", "-id", "3", "-b", "5", "-e", "7", "-j", "1"], self.dir)
        self.assertEqual(status, 0)
        self.assertEqual([(f[0], f[1]) for f in read_xtc(self.path("out.xtc"))], [(0, 5.0), (1, 6.0), (2, 7.0)])

    def test_single_frame_range(self):
        make_scenes(self.dir, id=3, first=2, last=2, jump=10, beads=30)
        _, status = run(["-o", "one", "-id", "3", "-b", "2", "-e", "2", "-j", "10"], self.dir)
        self.assertEqual(status, 0)
        frames = read_xtc(self.path("one.xtc"))
        self.assertEqual(len(frames), 1)
        self.assertFrameMatches(frames[0], 0, 2.0, self.path(scene_name(3, 20)))

    def test_negative_frames_and_jump_zero_name_the_files_as_designed(self):
        make_scenes(self.dir, id=7, first=-2, last=-2, jump=1, beads=11)
        out, status = run(["-o", "neg", "-id", "7", "-b", "-2", "-e", "-2", "-j", "1"], self.dir)
        self.assertIn("Frame: -2\ntarsel.7.con.-2000.pov\n", out)
        self.assertEqual(status, 0)
        make_scenes(self.dir, id=7, first=0, last=0, jump=0, beads=11)
        out, status = run(["-o", "zero", "-id", "7", "-b", "1", "-e", "3", "-j", "0"], self.dir)
        self.assertEqual(out, BANNER + self.progress((f, "tarsel.7.con.0000.pov") for f in (1, 2, 3)))
        self.assertEqual(status, 0)
        self.assertEqual(len(read_xtc(self.path("zero.xtc"))), 3)

    def test_plain_digit_names_are_found_from_one_million_on(self):
        make_scenes(self.dir, id=9, first=1000, last=1001, jump=1000, beads=20, digits=True)
        out, status = run(["-o", "out", "-id", "9", "-b", "1000", "-e", "1001", "-j", "1000"], self.dir)
        self.assertEqual(out, BANNER + self.progress([(1000, "tarsel.9.con.1000000000.pov"),
                                                       (1001, "tarsel.9.con.1001000000.pov")]))
        self.assertEqual(status, 0)
        self.assertEqual(len(read_xtc(self.path("out.xtc"))), 2)

    def test_designed_exponent_name_is_still_read_first(self):
        make_scenes(self.dir, id=9, first=1000, last=1000, jump=1000, beads=20)
        out, status = run(["-o", "out", "-id", "9", "-b", "1000", "-e", "1000", "-j", "1000"], self.dir)
        self.assertEqual(out, BANNER + self.progress([(1000, "tarsel.9.con.1e+06000.pov")]))
        self.assertEqual(status, 0)


class SceneLayouts(Case):
    """What the reader allows in a scene's layout reaches the trajectory unchanged."""

    def test_layout_freedoms_give_the_same_trajectory(self):
        make_scenes(self.dir, id=1, first=1, last=1, jump=1, beads=40, seed=5)
        plain_name = self.path(scene_name(1, 1))
        with open(plain_name, "rb") as handle:
            plain = handle.read()
        lines = plain.split(b"\n")
        head = b"\n".join(lines[:22]) + b"\n"
        records = lines[22:]
        variants = {
            "crlf": plain.replace(b"\n", b"\r\n"),
            "no final line feed": plain.rstrip(b"\n"),
            "several records on a line": head + b" ".join(records),
            "records across lines": head + b"\n".join(b"\n".join(r.split(b" ")) for r in records),
        }
        _, status = run(["-o", "plain", "-id", "1", "-b", "1", "-e", "1", "-j", "1"], self.dir)
        self.assertEqual(status, 0)
        want = read_xtc(self.path("plain.xtc"))
        for label, text in variants.items():
            with self.subTest(label):
                with open(plain_name, "wb") as handle:
                    handle.write(text)
                _, status = run(["-o", "variant", "-id", "1", "-b", "1", "-e", "1", "-j", "1"], self.dir)
                self.assertEqual(status, 0)
                self.assertEqual(read_xtc(self.path("variant.xtc"))[0][3], want[0][3])


class CommandLine(Case):
    def test_program_name_alone(self):
        out, status = run([], self.dir)
        self.assertEqual(out, "Error: no input file and xtc file and output file name ")
        self.assertEqual(status, 1)

    def test_help_screen_exits_zero(self):
        out, status = run(["-h"], self.dir)
        self.assertTrue(out.startswith("-----------------Velmoor---------\n"))
        self.assertTrue(out.endswith("  output.xtc       an xtc file  \n\n    \n"))
        self.assertEqual(out.count("\n"), 22 + 2)
        self.assertEqual(status, 0)
        self.assertEqual(run(["--help"], self.dir), (out, 0))

    def test_help_screens_example_converts_as_printed(self):
        out, _ = run(["-h"], self.dir)
        example = out.split("\n")[8].split()
        self.assertEqual(example[0], "beadcast")
        options = dict(zip(example[1::2], example[2::2]))
        first, last, jump = int(options["-b"]), int(options["-e"]), int(options["-j"])
        make_scenes(self.dir, id=options["-id"], first=first, last=last, jump=jump, beads=13)
        out, status = run(example[1:], self.dir)
        self.assertEqual(status, 0, out[-500:])
        self.assertEqual(len(read_xtc(self.path(options["-o"] + ".xtc"))), last - first + 1)
        self.assertTrue(os.path.exists(self.path(options["-o"] + ".gro")))

    def test_errors_convert_nothing_and_exit_one(self):
        for words in (["abc"], ["-x", "5", "-o", "out"], ["-o", "out", "-b"]):
            with self.subTest(words):
                out, status = run(words, self.dir)
                self.assertTrue(out.endswith("\n    \n"))
                self.assertEqual(status, 1)
                self.assertEqual(os.listdir(self.dir), [])


class ReadmeNamingTable(Case):
    """The README's table from scene names to options, row by row: the series its options name,
    written as the row says (plain digits, compressed), holds the names the row shows, and a run
    with those options converts every scene of it."""

    def test_each_row_converts_the_scenes_it_names(self):
        with open(os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                               "README.md")) as handle:
            readme = handle.read()
        table = readme[readme.index("| the scenes in the folder | -id | -b | -e | -j |"):]
        rows = re.findall(r"^\| (`tarsel.*) \| (\S+) \| (\S+) \| (\S+) \| (\S+) \|$", table.split("\n\n")[0],
                          re.MULTILINE)
        self.assertGreaterEqual(len(rows), 4)
        for names, run_id, first, last, jump in rows:
            with self.subTest(names):
                folder = self.path("run-" + run_id)
                extra = {"digits": True} if "plain digits" in names else {}
                if ".gz`" in names:
                    extra["compress"] = "gz"
                make_scenes(folder, id=run_id, first=int(first), last=int(last), jump=int(jump), beads=13, **extra)
                written = set(os.listdir(folder))
                for name in re.findall(r"`([^`]+)`", names):
                    self.assertIn(name, written)
                out, status = run(["-o", "out", "-id", run_id, "-b", first, "-e", last, "-j", jump], folder)
                self.assertEqual(status, 0, out[-300:])
                read = re.findall(r"^Frame: -?\d+\n(.*)\n", out, re.MULTILINE)
                self.assertEqual(sorted(read), sorted(written - {"out.gro", "out.xtc"}))
                self.assertEqual(len(read_xtc(os.path.join(folder, "out.xtc"))), int(last) - int(first) + 1)


class Viewer(Case):
    def test_pymol_loads_structure_and_trajectory_together(self):
        make_scenes(self.dir, id=5, first=1, last=3, jump=1, beads=150)
        _, status = run(["-o", "view", "-id", "5", "-b", "1", "-e", "3", "-j", "1"], self.dir)
        self.assertEqual(status, 0)
        script = ("from pymol import cmd\n"
                  "cmd.load('view.gro', 'dpd')\n"
                  "cmd.load_traj('view.xtc', 'dpd')\n"
                  "print('ATOMS', cmd.count_atoms('dpd'), 'STATES', cmd.count_states('dpd'))\n")
        done = subprocess.run(["/usr/bin/python3", "-c", script], cwd=self.dir, capture_output=True,
                              env={"PATH": "/usr/bin:/bin", "HOME": self.dir}, timeout=300)
        self.assertIn("ATOMS 150 STATES 3", done.stdout.decode(), done.stderr.decode())


if __name__ == "__main__":
    unittest.main()
