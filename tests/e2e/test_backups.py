"""No run costs an earlier output: a run that replaces out.gro and out.xtc first keeps them as
#out.gro.N# and #out.xtc.N#, as GROMACS keeps its own, under GMX_MAXBACKUP; a run that writes no
whole frame leaves the folder exactly as it found it."""

import os
import resource
import shutil
import subprocess
import unittest

from beadcast_e2e import BANNER, BEADCAST, Case, environment, make_scenes, read_folder, run, scene_name
from test_interruptions import wait_until_asleep

FRAMES = 3


class BackupCase(Case):
    """Three scenes of 20 beads; the outputs of clean runs of any range, from a folder of their own."""

    def setUp(self):
        super().setUp()
        self.scenes = self.path("scenes")
        os.mkdir(self.scenes)
        make_scenes(self.scenes, id=1, first=1, last=FRAMES, jump=1, beads=20, decimals=3, seed=5)
        self.work = self.path("work")
        shutil.copytree(self.scenes, self.work)
        self.clean_runs = {}

    def words(self, first=1, last=FRAMES, base="out", run_id=1):
        return ["-o", base, "-id", str(run_id), "-b", str(first), "-e", str(last), "-j", "1"]

    def convert(self, first=1, last=FRAMES, base="out", maxbackup=None, run_id=1, preexec_fn=None):
        env = {} if maxbackup is None else {"GMX_MAXBACKUP": maxbackup}
        return run(self.words(first, last, base, run_id), self.work, env=env, preexec_fn=preexec_fn)

    def clean(self, first=1, last=FRAMES):
        """What a run of these frames prints and writes in a folder without outputs."""
        if (first, last) not in self.clean_runs:
            folder = self.path("clean-%d-%d" % (first, last))
            shutil.copytree(self.scenes, folder)
            out, status = run(self.words(first, last), folder)
            self.assertEqual(status, 0)
            files = read_folder(folder)
            self.clean_runs[first, last] = out, {name: files[name] for name in ("out.gro", "out.xtc")}
        return self.clean_runs[first, last]

    def outputs(self, folder=None):
        """The folder's files other than the scenes."""
        return {name: entry for name, entry in read_folder(folder or self.work).items() if not name.endswith(".pov")}

    def backed_up(self, out, lines):
        """The clean run's output with the backup lines after the first frame's progress."""
        first = out.index("\n", out.index("Frame: ") + len("Frame: ")) + 1
        first = out.index("\n", first) + 1
        return out[:first] + "".join(lines) + out[first:]


class Backups(BackupCase):

    def test_each_run_keeps_the_outputs_before_it(self):
        runs = [(1, 3), (1, 2), (2, 3)]
        kept = {}
        for number, (first, last) in enumerate(runs):
            with self.subTest(run=number + 1):
                out, status = self.convert(first, last)
                clean_out, clean_files = self.clean(first, last)
                lines = ["Backed up out.%s to #out.%s.%d#\n" % (kind, kind, number) for kind in ("gro", "xtc")]
                self.assertEqual(out, self.backed_up(clean_out, lines if number else []))
                self.assertEqual(status, 0)
                want = dict(clean_files)
                if number:
                    previous = self.clean(*runs[number - 1])[1]
                    kept.update({"#out.%s.%d#" % (kind, number): previous["out." + kind] for kind in ("gro", "xtc")})
                want.update(kept)
                self.assertEqual(self.outputs(), want)

    def test_while_a_run_goes_on_its_outputs_are_whole(self):
        # The third scene is a pipe that nobody writes yet: the run waits there, two frames done.
        self.convert(2, 3)
        earlier = self.outputs()
        third = os.path.join(self.work, scene_name(1, 3))
        with open(third, "rb") as handle:
            scene = handle.read()
        os.remove(third)
        os.mkfifo(third)
        process = subprocess.Popen([BEADCAST] + self.words(), cwd=self.work, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=environment())
        self.addCleanup(process.kill)
        wait_until_asleep(process)
        # What a viewer opening them now reads: the first frame's structure, two whole frames, the
        # earlier run's files as backups, and nothing else.
        two_frames = self.clean(1, 2)[1]
        self.assertEqual({name: entry for name, entry in self.outputs().items() if name != scene_name(1, 3)},
                         {"out.gro": two_frames["out.gro"], "out.xtc": two_frames["out.xtc"],
                          "#out.gro.1#": earlier["out.gro"], "#out.xtc.1#": earlier["out.xtc"]})
        with open(third, "wb") as handle:
            handle.write(scene)
        out, errors = process.communicate(timeout=60)
        self.assertEqual((process.returncode, errors), (0, b""))
        self.assertSameLines(self.outputs()["out.xtc"][1], self.clean()[1]["out.xtc"][1], "out.xtc")

    def test_outputs_in_another_folder_keep_their_backups_there(self):
        os.mkdir(os.path.join(self.work, "results"))
        self.convert(1, 2, base="results/run7")
        out, status = self.convert(2, 3, base="results/run7")
        self.assertEqual(status, 0)
        self.assertIn("tarsel.1.con.2000.pov\nBacked up results/run7.gro to results/#run7.gro.1#\n"
                      "Backed up results/run7.xtc to results/#run7.xtc.1#\nFrame: 3\n", out)
        files = read_folder(os.path.join(self.work, "results"))
        for kind in ("gro", "xtc"):
            self.assertEqual(files["run7." + kind], self.clean(2, 3)[1]["out." + kind])
            self.assertEqual(files["#run7.%s.1#" % kind], self.clean(1, 2)[1]["out." + kind])
        self.assertEqual(len(files), 4)
        self.assertEqual(set(self.outputs()), {"results"})

    def test_a_run_that_writes_no_whole_frame_leaves_the_folder_as_it_was(self):
        self.convert(1, 3)
        self.convert(1, 2)
        before = self.outputs()
        gro_size = len(before["out.gro"][1])

        def limit(size):
            return lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))

        def reversed_range(first, last):
            return BANNER + "No frame to convert: the first frame %s comes after the last frame %s\n" % (first, last)

        cases = [
            # label, run, the end of what it says ({base}: the outputs' base name), or all of it
            ("no scene found", dict(run_id=2), "Frame 3 skipped: no scene was read\nConverted 0 of 3 frames\n"
             "No scene was found in %s\nIt holds one series of scenes:\n"
             "  run 1: 3 scenes, frames 1 to 3 with jump 1, tarsel.1.con.1000.pov to tarsel.1.con.3000.pov\n"
             "    convert it with: %s -o {base} -id 1 -b 1 -e 3 -j 1\n" % (os.path.realpath(self.work), BEADCAST)),
            ("a reversed range", dict(first=3, last=1), reversed_range(3, 1)),
            # -b and -e as the run takes them: a word that is no number as 0, a number beyond the
            # int range as the largest int.
            ("a reversed range from a word", dict(first="x5", last=-3), reversed_range(0, -3)),
            ("a reversed range from beyond the int range", dict(first="99999999999", last=7),
             reversed_range(2147483647, 7)),
            ("the first trajectory frame does not fit the disk", dict(preexec_fn=limit(100)),
             "Error: writing {base}.xtc failed; the unfinished file was removed and no output was changed\n"),
            ("the structure file does not fit the disk", dict(preexec_fn=limit(gro_size // 2)),
             "Error: writing {base}.gro failed; the unfinished file was removed and no output was changed\n"),
        ]
        for label, how, says in cases:
            # Over the earlier outputs, and beside them under a name that has none.
            for base in ("out", "none"):
                with self.subTest(label, base=base):
                    out, status = self.convert(base=base, **how)
                    says_base = says.replace("{base}", base)
                    if says_base.startswith(BANNER):
                        self.assertEqual(out, says_base)
                    else:
                        self.assertTrue(out.startswith(BANNER) and out.endswith(says_base), out[-400:])
                    self.assertNotIn("Backed up", out)
                    self.assertEqual(status, 1)
                    self.assertEqual(self.outputs(), before)


class MaxBackup(BackupCase):
    """GMX_MAXBACKUP: how many backups of each output may be there, or -1 for none."""

    REFUSED = ("Error: cannot back up out.gro: GMX_MAXBACKUP allows 2 backups, and #out.gro.2# is there already "
               "(remove old backups, raise GMX_MAXBACKUP, or set it to -1 to overwrite)\n")

    def test_without_backups_a_run_prints_and_writes_what_it_does_in_an_empty_folder(self):
        self.convert(1, 2)
        self.convert(2, 3)
        before = self.outputs()
        out, status = self.convert(maxbackup="-1")
        clean_out, clean_files = self.clean()
        self.assertEqual(out, clean_out)
        self.assertEqual(status, 0)
        want = {name: entry for name, entry in before.items() if name.startswith("#")}
        want.update(clean_files)
        self.assertEqual(self.outputs(), want)

    def test_a_limit_reached_refuses_before_anything_is_written(self):
        for number in range(3):
            self.convert(1, 1 + number % 3)
        before = self.outputs()
        self.assertIn("#out.xtc.2#", before)
        cases = [
            # GMX_MAXBACKUP, what the run says before any frame
            ("2", self.REFUSED),
            ("0", "Error: cannot back up out.gro: GMX_MAXBACKUP is 0, which allows no backup (raise it, or set it "
             "to -1 to overwrite)\n"),
            ("two", "Error: GMX_MAXBACKUP is \"two\", not a number of backups (a count, or -1 to overwrite without "
             "a backup)\n"),
            ("", "Error: GMX_MAXBACKUP is \"\", not a number of backups (a count, or -1 to overwrite without a "
             "backup)\n"),
        ]
        for value, says in cases:
            with self.subTest(GMX_MAXBACKUP=value):
                out, status = self.convert(maxbackup=value)
                self.assertEqual(out, BANNER + says)
                self.assertEqual(status, 1)
                self.assertEqual(self.outputs(), before)
        out, status = self.convert(maxbackup="3")
        self.assertEqual(status, 0)
        self.assertIn("Backed up out.gro to #out.gro.3#\nBacked up out.xtc to #out.xtc.3#\n", out)

    def test_no_output_to_replace_needs_no_backup(self):
        # In an empty folder the value is never looked at, as GROMACS looks at it only to back up.
        for value in ("0", "two", "-1"):
            with self.subTest(GMX_MAXBACKUP=value):
                for name in self.outputs():
                    os.remove(os.path.join(self.work, name))
                out, status = self.convert(maxbackup=value)
                self.assertEqual((out, status), (self.clean()[0], 0))
                self.assertEqual(self.outputs(), self.clean()[1])


class NamesThatAreNoFiles(BackupCase):
    """A link, a device or a pipe is written through, in place, as before: no backup is made of
    it, since renaming it would not keep what it leads to."""

    def test_a_link_is_written_through(self):
        with open(os.path.join(self.work, "target.xtc"), "wb") as handle:
            handle.write(b"earlier")
        os.symlink("target.xtc", os.path.join(self.work, "out.xtc"))
        os.symlink("/dev/null", os.path.join(self.work, "out.gro"))
        out, status = self.convert()
        self.assertEqual((out, status), (self.clean()[0], 0))
        files = self.outputs()
        self.assertEqual(files, {"out.xtc": ("link", "target.xtc"), "out.gro": ("link", "/dev/null"),
                                 "target.xtc": self.clean()[1]["out.xtc"]})

    def test_a_regular_file_beside_a_link_is_backed_up(self):
        self.convert(1, 2)
        os.remove(os.path.join(self.work, "out.gro"))
        os.symlink("/dev/null", os.path.join(self.work, "out.gro"))
        earlier_xtc = self.outputs()["out.xtc"]
        out, status = self.convert()
        self.assertEqual(status, 0)
        self.assertEqual(out, self.backed_up(self.clean()[0], ["Backed up out.xtc to #out.xtc.1#\n"]))
        self.assertEqual(self.outputs(), {"out.gro": ("link", "/dev/null"), "out.xtc": self.clean()[1]["out.xtc"],
                                          "#out.xtc.1#": earlier_xtc})


if __name__ == "__main__":
    unittest.main()
