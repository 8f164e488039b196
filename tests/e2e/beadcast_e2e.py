"""Shared pieces of the end-to-end tests: running the binaries, reading scenes independently,
and reading the output back with independent readers (MDAnalysis for .xtc, Python's own
formatting for the expected .gro)."""

import os
import re
import shutil
import stat
import subprocess
import tempfile
import unittest
import warnings

BEADCAST = os.environ.get("BEADCAST", "beadcast")
MAKE_SCENES = os.environ.get("BEADCAST_MAKE_SCENES", "beadcast-make-scenes")

BANNER = ("\n------------- Beadcast is running: Which mean your inputs were ok, but let see if its make "
          "sense too  -------------\n")
# What a run that found no scene says of a folder that holds none.
NO_SCENE = ("It holds no scene: no file named tarsel.RUN.con.NUMBER000.pov, nor one with .gz or .zst after "
            "that name\n")
COLOURS = ["Red}", "Orange}", "Yellow}", "Green}", "Blue}", "BlueViolet}", "Violet}", "Cyan}",
           "Magenta}", "Gray05}", "Gray10}", "Gray15}"]
ATOM_NAMES = ["C", "O", "N", "C1", "C2", "P"]
PRECISION = 250.0


class QuietFailure(AssertionError):
    """beadcast wrote to standard error or died of a signal: a sanitizer report, a crash, or a
    message that does not belong there (all of the program's messages go to standard output)."""


def environment(**variables):
    """The environment of a run: this one without GMX_MAXBACKUP, which decides over the backups of
    the outputs, and with these variables."""
    words = {name: value for name, value in os.environ.items() if name != "GMX_MAXBACKUP"}
    words.update(variables)
    return words


def run(args, cwd, timeout=600, prefix=(), preexec_fn=None, env=None):
    """Runs beadcast with these words after its name, optionally under a tool (prefix), with
    preexec_fn called in the child before it starts (to set a limit, say) and these variables in
    its environment; returns (stdout, exit status). A run that outlives the timeout raises
    subprocess.TimeoutExpired, one that writes to standard error or is killed by a signal raises
    QuietFailure, so that a sanitized build fails every test in which the sanitizers report
    anything."""
    done = subprocess.run(list(prefix) + [BEADCAST] + list(args), cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout, preexec_fn=preexec_fn,
                          env=environment(**(env or {})))
    errors = done.stderr.decode("latin-1")
    if errors or done.returncode < 0:
        raise QuietFailure("beadcast %s ended with status %d and wrote on standard error:\n%s"
                           % (" ".join(args), done.returncode, errors[-20000:]))
    return done.stdout.decode("latin-1"), done.returncode


def read_folder(folder):
    """Every entry of a folder by name: a file with its bytes, a link with where it points, a
    folder or a named pipe as such."""
    files = {}
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if os.path.islink(path):
            files[name] = ("link", os.readlink(path))
        elif os.path.isdir(path):
            files[name] = ("folder", None)
        elif stat.S_ISFIFO(os.stat(path).st_mode):
            files[name] = ("pipe", None)  # reading it would wait for a writer
        else:
            with open(path, "rb") as handle:
                files[name] = ("file", handle.read())
    return files


def make_scenes(folder, program=None, **options):
    """Writes a series into folder with the scene generator (another one with program=PATH);
    options are the generator's, --digits as digits=True."""
    words = [program or MAKE_SCENES, "--dir", folder]
    for key, value in options.items():
        if value is True:
            words.append("--" + key)
        else:
            words += ["--" + key, str(value)]
    subprocess.run(words, check=True)


def scene_name(run_id, number):
    """The converter's input name for frame * jump = number, with the number in "%g" form."""
    return "tarsel.%s.con.%s000.pov" % (run_id, "%g" % number)


def read_scene(path):
    """An independent reading of a scene in the simulation's own layout, one record per line:
    returns (box, beads) with beads as (type, x, y, z) grouped by type, file order within a type."""
    with open(path, "rb") as handle:
        lines = handle.read().decode("latin-1").split("\n")
    after_fifth_word = " ".join(lines[18].split()[5:])
    box = [float(number) for number in re.findall(r"[-+]?[0-9.]+(?:[eE][-+]?[0-9]+)?", after_fifth_word)[:3]]
    beads = []
    record = re.compile(r"^sphere \{ < (\S+), (\S+), (\S+) > \S+ texture \{ pigment \{color (\S+) \} \} *$")
    for line in lines[22:]:
        match = record.match(line.rstrip("\r"))
        if not match:
            continue
        x, y, z, colour = match.groups()
        kind = COLOURS.index(colour) if colour in COLOURS else 12
        beads.append((kind, float(x), float(y), float(z)))
    beads.sort(key=lambda bead: bead[0])  # stable: file order within a type
    return box, beads


def expected_gro(box, beads):
    lines = ["DPD\n", "%5d\n" % len(beads)]
    for kind, x, y, z in beads:
        name = ATOM_NAMES[kind] if 0 <= kind < 6 else "Na"
        lines.append("%5d%5s%5s%5d%8.3f%8.3f%8.3f%8.4f%8.4f%8.4f\n"
                     % (kind + 1, "Pol", name, kind + 1, x, y, z, 0, 0, 0))
    lines.append("%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f\n" % (box[0], box[1], box[2], 0, 0, 0, 0, 0, 0))
    return "".join(lines)


def read_xtc(path, up_to_a_cut=False):
    """Every frame of an .xtc file as (step, time, box 3x3, coordinates), read by MDAnalysis. With
    up_to_a_cut, the frames before the first that is cut short (a killed run may leave one)."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        from MDAnalysis.lib.formats.libmdaxdr import XTCFile
    frames = []
    if os.path.getsize(path) == 0:
        return frames
    with XTCFile(path) as trajectory:
        try:
            for frame in trajectory:
                frames.append((int(frame.step), float(frame.time), frame.box.tolist(), frame.x.tolist(),
                               float(frame.prec)))
        except OSError:
            if not up_to_a_cut:
                raise
    return frames


def xtc_frame_offsets(path):
    """Where each frame of an .xtc file begins, in bytes, as MDAnalysis finds them."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        from MDAnalysis.lib.formats.libmdaxdr import XTCFile
    with XTCFile(path) as trajectory:
        return [int(offset) for offset in trajectory.offsets]


def gmx_check(path):
    """What `gmx check` says of a trajectory, its report and its warnings together."""
    done = subprocess.run(["gmx", "-quiet", "check", "-f", path], stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
    return done.stdout.decode("latin-1")


def gmx_whole_frames(report):
    """How many whole frames `gmx check` read, from its report."""
    match = re.search(r"^Step\s+(\d+)", report, re.MULTILINE)
    return int(match.group(1)) if match else 0


def first_difference(got, want):
    """Where two texts (both str or both bytes) first differ, as a few lines that name the line (from
    1) and the byte, with both forms of it; None when they are the same. Fast on any size, where
    unittest's diff of two large texts that differ throughout can take minutes."""
    if got == want:
        return None
    low, high = 0, min(len(got), len(want))
    while low < high:  # the longest common start, by halves: each comparison runs in C
        middle = (low + high + 1) // 2
        if got[:middle] == want[:middle]:
            low = middle
        else:
            high = middle - 1
    newline = "\n" if isinstance(want, str) else b"\n"
    start = want.rfind(newline, 0, low) + 1

    def line_at(text):
        end = text.find(newline, start)
        return text[start:] if end < 0 else text[start:end + 1]

    def shown(line):
        return repr(line[:300]) + (" ..." if len(line) > 300 else "")

    return ("line %d (byte %d) is the first that differs, of %d bytes (%d expected)\n  got:      %s\n  expected: %s"
            % (want.count(newline, 0, low) + 1, low, len(got), len(want), shown(line_at(got)), shown(line_at(want))))


class Case(unittest.TestCase):
    """A test case with its own temporary folder as the working directory of the runs."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="beadcast-e2e-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def convert(self, first=1, last=3, base="out", run_id=1, timeout=600):
        """Converts frames first to last of run run_id, jump 1, in the case's folder: (output, status)."""
        return run(["-o", base, "-id", str(run_id), "-b", str(first), "-e", str(last), "-j", "1"], self.dir,
                   timeout=timeout)

    def assertOnlyFrameSkipped(self, out, status, place, name, why):
        """Of frames 1 to 3 of run 1, only frame `place`, read from the scene `name`, was skipped, for
        `why`; the other two are the trajectory, intact, and the first of them the structure file."""
        self.assertIn("Frame: %d\n%s\nFrame %d skipped: %s\n" % (place, name, place, why), out)
        self.assertNotIn("does not exist", out)
        self.assertEqual(out.count("skipped"), 1, out)
        self.assertTrue(out.endswith("Converted 2 of 3 frames\n"), out[-300:])
        self.assertEqual(status, 1)
        good = [frame for frame in (1, 2, 3) if frame != place]
        frames = read_xtc(self.path("out.xtc"))
        self.assertEqual(len(frames), 2)
        for step, frame in enumerate(good):
            self.assertFrameMatches(frames[step], step, float(frame), self.path(scene_name(1, frame)))
        self.assertStructureOf(self.path("out.gro"), self.path(scene_name(1, good[0])))

    def assertSameLines(self, got, want, what):
        """got is want, byte for byte; else the failure names `what` and the first line that differs."""
        difference = first_difference(got, want)
        if difference:
            self.fail("%s: %s" % (what, difference))

    def assertSameFiles(self, got, want):
        """The same files, each byte for byte: {name: bytes}, or {name: (kind, bytes)} as read_folder
        gives them; a failure names the first file and line that differ."""
        self.assertEqual(sorted(got), sorted(want))
        for name, wanted in want.items():
            had = got[name]
            if isinstance(wanted, tuple):
                self.assertEqual(had[0], wanted[0], name)
                had, wanted = had[1], wanted[1]
            if isinstance(wanted, (bytes, str)) and type(had) is type(wanted):
                self.assertSameLines(had, wanted, name)
            else:
                self.assertEqual(had, wanted, name)

    def assertStructureOf(self, gro, scene):
        """The structure file `gro` is the one the scene `scene` gives, byte for byte."""
        with open(gro, "rb") as handle:
            got = handle.read().decode("latin-1")
        self.assertSameLines(got, expected_gro(*read_scene(scene)), gro)

    def progress(self, frames):
        """The two progress lines of each (frame, input name)."""
        return "".join("Frame: %d\n%s\n" % (frame, name) for frame, name in frames)

    def assertFrameMatches(self, frame, step, time, scene_path):
        """The trajectory frame holds the scene's box and every bead, in the reader's order."""
        box, beads = read_scene(scene_path)
        got_step, got_time, got_box, coordinates, precision = frame
        self.assertEqual(got_step, step)
        self.assertEqual(got_time, time)
        self.assertEqual(precision, PRECISION)
        tolerance = 1.0 / PRECISION
        want_box = [[box[0], 0, 0], [0, box[1], 0], [0, 0, box[2]]]
        for want_row, got_row in zip(want_box, got_box):
            for want, have in zip(want_row, got_row):
                self.assertLessEqual(abs(want - have), tolerance)
        self.assertEqual(len(coordinates), len(beads))
        for index, ((_, x, y, z), got) in enumerate(zip(beads, coordinates)):
            for want, have in zip((x, y, z), got):
                if abs(want - have) > tolerance:
                    self.fail("bead %d of %s: %r != %r" % (index, scene_path, (x, y, z), got))
