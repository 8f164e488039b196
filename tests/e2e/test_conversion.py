"""End-to-end runs of beadcast on generated series, read back with independent readers."""

import os
import subprocess
import unittest

from beadcast_e2e import (BANNER, Case, expected_gro, make_scenes, read_scene, read_xtc, run,
                          scene_name)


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
        with open(self.path("out.gro"), "rb") as gro:
            self.assertEqual(gro.read().decode(), expected_gro(*read_scene(self.path(names[0]))))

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

    def test_reversed_range_changes_no_file(self):
        make_scenes(self.dir, id=3, first=1, last=2, jump=1, beads=12)
        _, status = run(["-o", "out", "-id", "3", "-b", "1", "-e", "2", "-j", "1"], self.dir)
        self.assertEqual(status, 0)
        earlier = {}
        for name in ("out.gro", "out.xtc"):
            with open(self.path(name), "rb") as handle:
                earlier[name] = handle.read()
        cases = [
            # -b, -e, the two numbers as the run takes them
            ("4", "1", "4", "1"),
            ("x5", "-3", "0", "-3"),
            ("99999999999", "7", "2147483647", "7"),
        ]
        for first, last, first_taken, last_taken in cases:
            with self.subTest(first=first, last=last):
                for base in ("out", "none"):  # files of an earlier run, and none at all
                    out, status = run(["-o", base, "-id", "3", "-b", first, "-e", last, "-j", "1"], self.dir)
                    self.assertEqual(out, BANNER + "No frame to convert: the first frame %s comes after the last "
                                     "frame %s\n" % (first_taken, last_taken))
                    self.assertEqual(status, 1)
                for name, content in earlier.items():
                    with open(self.path(name), "rb") as handle:
                        self.assertEqual(handle.read(), content, name)
                self.assertFalse(os.path.exists(self.path("none.gro")) or os.path.exists(self.path("none.xtc")))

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

    def test_errors_convert_nothing_and_exit_one(self):
        for words in (["abc"], ["-x", "5", "-o", "out"], ["-o", "out", "-b"]):
            with self.subTest(words):
                out, status = run(words, self.dir)
                self.assertTrue(out.endswith("\n    \n"))
                self.assertEqual(status, 1)
                self.assertEqual(os.listdir(self.dir), [])


class FrameFaults(Case):
    """Frames that cannot be converted are skipped; everything written stays readable."""

    def convert(self, first, last, run_id=1, base="out"):
        return run(["-o", base, "-id", str(run_id), "-b", str(first), "-e", str(last), "-j", "1"], self.dir)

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
        with open(self.path("out.gro")) as gro:
            self.assertEqual(gro.read(), expected_gro(*read_scene(self.path(scene_name(1, 2)))))

    def test_no_frame_converted_creates_no_file_and_leaves_earlier_ones_alone(self):
        out, status = self.convert(1, 2)
        self.assertTrue(out.endswith("Frame 2 skipped: no scene was read\nConverted 0 of 2 frames\n"))
        self.assertEqual(status, 1)
        self.assertEqual(os.listdir(self.dir), [])
        earlier = {"out.gro": b"an earlier structure\n", "out.xtc": b"\x00\x00\x07\xcb an earlier trajectory"}
        for name, content in earlier.items():
            with open(self.path(name), "wb") as handle:
                handle.write(content)
        self.assertEqual(self.convert(1, 2)[1], 1)
        for name, content in earlier.items():
            with open(self.path(name), "rb") as handle:
                self.assertEqual(handle.read(), content)

    def test_output_that_cannot_be_opened(self):
        make_scenes(self.dir, id=1, first=1, last=1, jump=1, beads=20)
        out, status = self.convert(1, 1, base="missing/out")
        self.assertEqual(out, BANNER + "Error: cannot open missing/out.gro for writing\n")
        self.assertEqual(status, 1)

    def test_full_disk_is_reported(self):
        make_scenes(self.dir, id=1, first=1, last=2, jump=1, beads=20)
        for broken in ("out.xtc", "out.gro"):
            with self.subTest(broken):
                for name in ("out.xtc", "out.gro"):
                    if os.path.lexists(self.path(name)):
                        os.remove(self.path(name))
                os.symlink("/dev/full", self.path(broken))
                out, status = self.convert(1, 2)
                self.assertIn("Error: writing %s failed\n" % broken, out)
                self.assertEqual(status, 1)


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
