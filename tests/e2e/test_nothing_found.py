"""End-to-end runs that find no scene at all: after the lines of every missed frame, the run says
which folder it looked in and which series of scenes that folder holds, each with a command that
converts every scene of it. Each command printed is run as printed, and checked."""

import os
import re
import shlex

from beadcast_e2e import BANNER, BEADCAST, NO_SCENE, Case, make_scenes, read_xtc, run

SCENE = re.compile(r"^tarsel\.(.*)\.con\..*000\.pov(\.gz|\.zst)?$")


def missed(frames):
    """What a run prints today for frames whose scenes do not exist, (frame, name) each, and its count."""
    lines = "".join("Frame: %d\n%s\n%s does not exist \nFrame %d skipped: no scene was read\n"
                    % (frame, name, name, frame) for frame, name in frames)
    return BANNER + lines + "Converted 0 of %d frames\n" % len(frames)


def series_lines(run_id, scenes, frames, jump, first_name, last_name, base="out"):
    first, last = frames
    span = "frame %d" % first if first == last else "frames %d to %d" % (first, last)
    names = first_name if scenes == 1 else "%s to %s" % (first_name, last_name)
    count = "%d scene%s%s" % (scenes, "" if scenes == 1 else "s", "," if scenes == last - first + 1 else " in")
    return ("  run %s: %s %s with jump %d, %s\n    convert it with: %s -o %s -id %s -b %d -e %d -j %d\n"
            % (run_id, count, span, jump, names, BEADCAST, base, run_id, first, last, jump))


class NothingFound(Case):
    maxDiff = None

    def scenes_of(self, folder, run_id):
        return sorted(name for name in os.listdir(folder)
                      if SCENE.match(name) and SCENE.match(name).group(1) == run_id)

    def assertCommandConvertsTheSeries(self, command, folder, run_id, frames):
        """The command, run as printed in the folder, reads every scene of the run there, and each of
        them joins the trajectory: `frames` frames (a scene read by two frames counts twice). A frame
        between them that has no scene is skipped as any is, and the run then ends with status 1."""
        words = shlex.split(command)
        self.assertEqual(words[0], BEADCAST)
        out, status = run(words[1:], folder)
        read = re.findall(r"^Frame: -?\d+\n(.*)\n", out, re.MULTILINE)
        found = [name for name in read if "%s does not exist \n" % name not in out]
        self.assertEqual(sorted(set(found)), self.scenes_of(folder, run_id))
        self.assertEqual(len(found), frames)
        self.assertEqual(status, 0 if len(read) == frames else 1, out[-600:])
        self.assertEqual(len(read_xtc(os.path.join(folder, words[words.index("-o") + 1] + ".xtc"))), frames)

    def test_says_where_it_looked_and_what_converts_there(self):
        def another_run(folder):
            make_scenes(folder, id=42, first=1, last=5, jump=1000, beads=13)
            return ["-id", "43", "-b", "1", "-e", "2", "-j", "1000"], [
                ("42", series_lines("42", 5, (1, 5), 1000, "tarsel.42.con.1000000.pov", "tarsel.42.con.5000000.pov"), 5)]

        def general_form(folder):
            # Frames 998 to 1003 of jump 1000 cross one million: 998000, ..., 1e+06, 1.001e+06, ...
            make_scenes(folder, id=5, first=998, last=1003, jump=1000, beads=13)
            return ["-id", "5", "-b", "998", "-e", "999", "-j", "1"], [
                ("5", series_lines("5", 6, (998, 1003), 1000, "tarsel.5.con.998000000.pov",
                                   "tarsel.5.con.1.003e+06000.pov"), 6)]

        def rounded_names(folder):
            # Jump 7 past one million: "%g" keeps six digits, so 1000006 and 1000013 are both
            # 1.00001e+06, one scene that frames 142858 and 142859 both read.
            make_scenes(folder, id=7, first=142855, last=142865, jump=7, beads=13)
            return ["-id", "7", "-b", "1", "-e", "1", "-j", "1"], [
                ("7", series_lines("7", 9, (142855, 142865), 7, "tarsel.7.con.999985000.pov",
                                   "tarsel.7.con.1.00006e+06000.pov"), 11)]

        def plain_digits(folder):
            make_scenes(folder, id=6, first=999, last=1002, jump=1000, beads=13, digits=True)
            return ["-id", "6", "-b", "1", "-e", "1", "-j", "1"], [
                ("6", series_lines("6", 4, (999, 1002), 1000, "tarsel.6.con.999000000.pov",
                                   "tarsel.6.con.1002000000.pov"), 4)]

        def compressed(folder):
            make_scenes(folder, id=3, first=1, last=4, jump=10, beads=13, compress="gz")
            return ["-id", "3", "-b", "1", "-e", "1", "-j", "1000"], [
                ("3", series_lines("3", 4, (1, 4), 10, "tarsel.3.con.10000.pov.gz", "tarsel.3.con.40000.pov.gz"), 4)]

        def two_runs(folder):
            make_scenes(folder, id=2, first=4, last=7, jump=500, beads=13)
            make_scenes(folder, id=10, first=1, last=3, jump=1000, beads=13)
            # A gap: frame 6 of run 2 has no scene, and the command still reads all the others.
            os.remove(os.path.join(folder, "tarsel.2.con.3000000.pov"))
            return ["-id", "1", "-b", "1", "-e", "1", "-j", "1"], [
                ("2", series_lines("2", 3, (4, 7), 500, "tarsel.2.con.2000000.pov", "tarsel.2.con.3500000.pov"), 3),
                ("10", series_lines("10", 3, (1, 3), 1000, "tarsel.10.con.1000000.pov", "tarsel.10.con.3000000.pov"),
                 3)]

        def empty(folder):
            return ["-id", "1", "-b", "1", "-e", "1", "-j", "1"], []

        for label, fill in [("another run identifier", another_run), ("a %g-form series", general_form),
                            ("rounded %g names", rounded_names), ("a plain-digit series", plain_digits),
                            ("a .gz series", compressed), ("two runs side by side", two_runs),
                            ("an empty folder", empty)]:
            with self.subTest(label):
                folder = os.path.join(self.dir, label.replace(" ", "-").replace("%", ""))
                os.mkdir(folder)
                words, series = fill(folder)
                out, status = run(["-o", "out"] + words, folder)
                self.assertEqual(status, 1)
                options = dict(zip(words[::2], words[1::2]))
                first, last, jump = int(options["-b"]), int(options["-e"]), int(options["-j"])
                names = [(frame, "tarsel.%s.con.%s000.pov" % (options["-id"], "%g" % (frame * jump)))
                         for frame in range(first, last + 1)]
                said = missed(names) + "No scene was found in %s\n" % os.path.realpath(folder)
                if series:
                    said += ("It holds %s of scenes:\n" % ("one series" if len(series) == 1 else
                                                           "%d series" % len(series)))
                    said += "".join(lines for _, lines, _ in series)
                else:
                    said += NO_SCENE
                self.assertEqual(out, said)
                for run_id, lines, frames in series:
                    self.assertCommandConvertsTheSeries(lines.split("convert it with: ")[1].rstrip("\n"), folder,
                                                        run_id, frames)

    def test_run_from_the_folder_above_names_the_folder_that_holds_the_scenes(self):
        inside = os.path.join(self.dir, "run42")
        os.mkdir(inside)
        os.mkdir(os.path.join(self.dir, "empty"))
        make_scenes(inside, id=42, first=1, last=3, jump=1000, beads=13)
        words = ["-o", "out", "-id", "42", "-b", "1", "-e", "3", "-j", "1000"]
        out, status = run(words, self.dir)
        self.assertEqual(status, 1)
        names = [(frame, "tarsel.42.con.%d000.pov" % (frame * 1000)) for frame in (1, 2, 3)]
        self.assertEqual(out, missed(names) + "No scene was found in %s\n" % os.path.realpath(self.dir) + NO_SCENE
                         + "Its folder run42 holds scenes of run 42: run the conversion from there, after cd %s\n"
                         % os.path.realpath(inside))
        out, status = run(words, os.path.realpath(inside))
        self.assertEqual(status, 0, out[-600:])
        self.assertEqual(len(read_xtc(os.path.join(inside, "out.xtc"))), 3)

    def test_a_folder_that_cannot_be_listed_says_why(self):
        # A slash in the run identifier puts the scenes in a folder "tarsel.a", which is not there.
        out, status = run(["-o", "out", "-id", "a/b", "-b", "1", "-e", "1", "-j", "1"], self.dir)
        self.assertEqual(status, 1)
        self.assertTrue(out.endswith("Converted 0 of 1 frames\nNo scene was found in %s/tarsel.a\n"
                                     "It could not be listed: No such file or directory\n"
                                     % os.path.realpath(self.dir)), out[-300:])

    def test_a_run_that_found_a_scene_says_nothing_more(self):
        make_scenes(self.dir, id=1, first=1, last=1, jump=1, beads=13)
        with open(self.path("tarsel.1.con.1000.pov"), "rb") as handle:
            header = b"".join(handle.readlines()[:22])
        with open(self.path("tarsel.1.con.1000.pov"), "wb") as handle:
            handle.write(header)
        out, status = self.convert(1, 2)
        self.assertEqual(status, 1)
        self.assertTrue(out.endswith("Frame 2 skipped: no scene was read\nConverted 0 of 2 frames\n"), out[-300:])
        self.assertNotIn("No scene was found", out)
