"""A long series converted in frame ranges side by side and joined with `gmx trjcat`, as the README
shows it (GNU parallel on one machine, a Slurm job array on a cluster): the joined trajectory holds
the frames of one run over the whole series, every coordinate, box and time the same; only the
steps restart at 0 with each range, since a run counts the frames it converts."""

import os
import re
import subprocess

from beadcast_e2e import BEADCAST, Case, make_scenes, read_xtc, run

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def readme_block(holding):
    """The README's shell block that holds the text `holding`."""
    with open(os.path.join(SOURCE, "README.md")) as handle:
        blocks = re.findall(r"^```sh\n(.*?)^```$", handle.read(), re.MULTILINE | re.DOTALL)
    found = [block for block in blocks if holding in block]
    if len(found) != 1:
        raise AssertionError("the README has %d shell blocks with %r" % (len(found), holding))
    return found[0]


class RangesJoined(Case):
    FRAMES = 4000
    RANGE = 500

    def setUp(self):
        super().setUp()
        # The README's commands name the program as installed: beadcast on the PATH.
        self.bin = self.path("bin")
        os.mkdir(self.bin)
        os.symlink(os.path.abspath(BEADCAST), os.path.join(self.bin, "beadcast"))
        self.scenes = self.path("run42")
        make_scenes(self.scenes, id=42, first=1, last=self.FRAMES, jump=1000, beads=13)
        out, status = run(["-o", "one", "-id", "42", "-b", "1", "-e", str(self.FRAMES), "-j", "1000"], self.scenes)
        self.assertEqual(status, 0, out[-300:])
        self.one = read_xtc(os.path.join(self.scenes, "one.xtc"))

    def shell(self, script, **variables):
        env = dict(os.environ, PATH=self.bin + ":" + os.environ.get("PATH", "/usr/bin:/bin"), **variables)
        done = subprocess.run(["bash", "-euo", "pipefail", "-c", script], cwd=self.scenes, env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=600)
        self.assertEqual(done.returncode, 0, done.stderr.decode()[-2000:])

    def assertJoinedIsTheOneRun(self):
        joined = read_xtc(os.path.join(self.scenes, "run42.xtc"))
        self.assertEqual(len(joined), len(self.one))
        for index, (part, whole) in enumerate(zip(joined, self.one)):
            step, time, box, coordinates, precision = part
            self.assertEqual(step, index % self.RANGE)
            self.assertEqual((time, box, coordinates, precision), tuple(whole[1:]), "frame %d" % (index + 1))
        with open(os.path.join(self.scenes, "run42.gro"), "rb") as joined_gro, \
                open(os.path.join(self.scenes, "one.gro"), "rb") as one_gro:
            self.assertSameLines(joined_gro.read(), one_gro.read(), "run42.gro")

    def join_lines(self):
        block = readme_block("parallel -j")
        return "\n".join(line for line in block.splitlines() if line.startswith(("gmx trjcat", "cp ")))

    def test_gnu_parallel_then_trjcat(self):
        self.shell(readme_block("parallel -j"))
        self.assertJoinedIsTheOneRun()
        # The join by cat that the README gives beside it: the same bytes as gmx trjcat's.
        with open(os.path.join(SOURCE, "README.md")) as handle:
            join = re.search(r"`(cat \$\(seq [^`]*> run42\.xtc)`", handle.read()).group(1)
        self.shell(join.replace("run42.xtc", "cat.xtc"))
        with open(os.path.join(self.scenes, "cat.xtc"), "rb") as by_cat, \
                open(os.path.join(self.scenes, "run42.xtc"), "rb") as by_trjcat:
            self.assertSameLines(by_cat.read(), by_trjcat.read(), "cat.xtc")

    def test_slurm_job_array_then_trjcat(self):
        script = readme_block("#SBATCH")
        tasks = re.search(r"^#SBATCH --array=1-(\d+)$", script, re.MULTILINE)
        self.assertIsNotNone(tasks, script)
        for task in range(1, int(tasks.group(1)) + 1):
            self.shell(script, SLURM_ARRAY_TASK_ID=str(task))
        self.shell(self.join_lines())
        self.assertJoinedIsTheOneRun()
