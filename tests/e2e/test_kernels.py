"""The kernels of the fast paths, forced for a whole run with BEADCAST_KERNEL: each that the
processor runs converts the example to the same bytes; any other value stops the run before it
touches a file."""

import os
import shutil
import unittest

from beadcast_e2e import BANNER, Case, read_folder, read_xtc, run, scene_name

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXAMPLES = os.path.join(SOURCE, "examples")
EXAMPLE_RUN = ["-id", "1001", "-b", "1", "-e", "4", "-j", "1000"]
VALGRIND = os.environ.get("BEADCAST_VALGRIND")

# What each kernel needs of the processor, in /proc/cpuinfo's words.
NEEDS = {"wide": {"avx2", "bmi1", "bmi2", "popcnt", "fma"}}
NEEDS["widest"] = NEEDS["wide"] | {"avx512f", "avx512bw", "avx512dq", "avx512vl"}
NEEDS_WORDS = {"wide": "AVX2, BMI1, BMI2, POPCNT and FMA", "widest": "AVX-512 F, BW, DQ and VL"}


def processor_kernels():
    """The kernels that this build has and this processor runs, as /proc/cpuinfo tells."""
    if os.environ.get("BEADCAST_WIDE_KERNELS") != "ON":
        return ["portable"]
    with open("/proc/cpuinfo") as info:
        flags = next((line.split(":", 1)[1].split() for line in info if line.startswith("flags")), [])
    return ["portable"] + [kernel for kernel in ("wide", "widest") if NEEDS[kernel] <= set(flags)]


def refusal(kernel, runnable):
    """The error for a kernel the processor cannot run, on one that runs these kernels."""
    return ('Error: BEADCAST_KERNEL is "%s", a kernel this processor cannot run (it runs %s; %s needs %s)\n'
            % (kernel, " and ".join(runnable), kernel, NEEDS_WORDS[kernel]))


class Kernels(Case):
    def setUp(self):
        super().setUp()
        shutil.copytree(EXAMPLES, self.dir, dirs_exist_ok=True, ignore=shutil.ignore_patterns("out.*"))
        self.names = [scene_name(1001, frame * 1000) for frame in range(1, 5)]

    def convert_example(self, base, kernel=None, prefix=()):
        return run(["-o", base] + EXAMPLE_RUN, self.dir, prefix=prefix,
                   env=None if kernel is None else {"BEADCAST_KERNEL": kernel})

    def outputs(self, base):
        files = {}
        for suffix in ("gro", "xtc"):
            with open(self.path("%s.%s" % (base, suffix)), "rb") as handle:
                files[suffix] = handle.read()
        return files

    def assertExampleConverted(self, out, status, base):
        self.assertEqual((out, status), (BANNER + self.progress(zip(range(1, 5), self.names)), 0))
        frames = read_xtc(self.path(base + ".xtc"))
        self.assertEqual(len(frames), 4)
        for step, (frame, name) in enumerate(zip(frames, self.names)):
            self.assertFrameMatches(frame, step, float(step + 1), self.path(name))
        self.assertStructureOf(self.path(base + ".gro"), self.path(self.names[0]))

    def test_every_kernel_the_processor_runs_writes_the_same_files(self):
        out, status = self.convert_example("chosen")
        self.assertExampleConverted(out, status, "chosen")
        chosen = self.outputs("chosen")
        runnable = processor_kernels()
        for kernel in runnable:
            with self.subTest(kernel):
                out, status = self.convert_example(kernel, kernel)
                self.assertExampleConverted(out, status, kernel)
                self.assertSameFiles(self.outputs(kernel), chosen)
        # An empty value is no value: the run takes the widest kernel, as unset.
        self.assertEqual(self.convert_example("unset", ""), (out, status))
        self.assertSameFiles(self.outputs("unset"), chosen)
        for kernel in ("wide", "widest"):
            if kernel not in runnable:
                with self.subTest(kernel):
                    before = read_folder(self.dir)
                    self.assertEqual(self.convert_example("lacking", kernel), (refusal(kernel, runnable), 1))
                    self.assertEqual(read_folder(self.dir), before)

    def test_a_value_that_names_no_kernel_stops_the_run_before_any_file(self):
        self.assertEqual(self.convert_example("out")[1], 0)
        before = read_folder(self.dir)
        for value in ("avx9", "Wide", "WIDEST", "widest ", " portable", "wide,widest", "0", "auto"):
            with self.subTest(value=value):
                for base in ("out", "none"):  # files of an earlier run, and none at all
                    self.assertEqual(self.convert_example(base, value),
                                     ('Error: BEADCAST_KERNEL is "%s", not a kernel (portable, wide or widest)\n'
                                      % value, 1))
                    self.assertEqual(read_folder(self.dir), before)
                # Before the words are read, too.
                self.assertEqual(run([], self.dir, env={"BEADCAST_KERNEL": value}),
                                 ('Error: BEADCAST_KERNEL is "%s", not a kernel (portable, wide or widest)\n'
                                  % value, 1))

    @unittest.skipUnless(VALGRIND and os.environ.get("BEADCAST_WIDE_KERNELS") == "ON",
                         "needs valgrind, a build it runs, and the wide kernels")
    def test_a_processor_without_avx512_refuses_the_widest_and_runs_the_wide(self):
        # Valgrind's processor has AVX2 but not AVX-512.
        under_valgrind = [VALGRIND, "--tool=none", "--quiet"]
        out, status = self.convert_example("out", "widest", prefix=under_valgrind)
        self.assertEqual((out, status), (refusal("widest", ["portable", "wide"]), 1))
        self.assertFalse(os.path.exists(self.path("out.xtc")))
        out, status = self.convert_example("out", prefix=under_valgrind)
        self.assertExampleConverted(out, status, "out")
        self.assertEqual(self.convert_example("native")[1], 0)
        self.assertSameFiles(self.outputs("out"), self.outputs("native"))


if __name__ == "__main__":
    unittest.main()
