"""The build as another project, a packager or a user meets it: the configuration's refusal of an
xdrfile that our patches do not apply to, and the package that a project of the user's own finds
in an installed prefix."""

import os
import shutil
import subprocess
import unittest

from beadcast_e2e import Case, read_xtc

CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MDANALYSIS_XDRFILE = "/usr/lib/python3/dist-packages/MDAnalysis/lib/formats"


class XdrfilePatches(Case):
    """A patch of ours that does not apply to the xdrfile sources found stops the configuration
    with a message that names it: the program is never built without one of them."""

    def xdrfile_sources(self, change):
        """A copy of the xdrfile sources with one line of xdrfile.c changed: (old, new)."""
        folder = self.path("xdrfile")
        os.makedirs(os.path.join(folder, "src"))
        shutil.copytree(os.path.join(MDANALYSIS_XDRFILE, "include"), os.path.join(folder, "include"))
        for name in ("xdrfile.c", "xdrfile_xtc.c"):
            shutil.copy(os.path.join(MDANALYSIS_XDRFILE, "src", name), os.path.join(folder, "src"))
        with open(os.path.join(folder, "src", "xdrfile.c")) as handle:
            text = handle.read()
        old, new = change
        self.assertEqual(text.count(old), 1, old)
        with open(os.path.join(folder, "src", "xdrfile.c"), "w") as handle:
            handle.write(text.replace(old, new))
        return folder

    def configure(self, *words):
        done = subprocess.run([CMAKE, "-S", SOURCE, "-B", self.path("build"), "-DBEADCAST_BUILD_TESTS=OFF"]
                              + list(words), capture_output=True, text=True, timeout=300)
        return done.returncode, done.stdout + done.stderr

    @unittest.skipUnless(os.path.exists(os.path.join(MDANALYSIS_XDRFILE, "src", "xdrfile.c")),
                         "no xdrfile sources from python3-mdanalysis")
    def test_a_patch_that_does_not_apply_stops_the_configuration(self):
        # Each line is one that a single patch changes, the patches before it still applying.
        cases = [("0001-size-table-end.patch",
                  ("#define LASTIDX (sizeof(magicints) / sizeof(*magicints))", "#define LASTIDX 73")),
                 ("0002-bit-writer-64-bits.patch",
                  (" * decodebits - decode number from buf using specified number of bits",
                   " * decodebits - the number in the next bits of buf"))]
        for patch, change in cases:
            with self.subTest(patch):
                sources = self.xdrfile_sources(change)
                status, out = self.configure("-DXDRFILE_MDANALYSIS_DIR=" + sources)
                self.assertNotEqual(status, 0, out)
                flat = " ".join(out.split())
                self.assertIn("xdrfile: the patch patches/xdrfile/%s does not apply to %s/src/xdrfile.c"
                              % (patch, sources), flat)
                self.assertIn("-DBEADCAST_SYSTEM_XDRFILE=ON", flat)
                self.assertFalse(os.path.exists(self.path(os.path.join("build", "Makefile"))))
                self.assertEqual(os.listdir(os.path.join(self.path("build"), "xdrfile")), [])
                shutil.rmtree(sources)
                shutil.rmtree(self.path("build"))


class Package(Case):
    """cmake --install into a prefix of the user's own installs the toolkit's and the converter's
    libraries, headers and package configuration; a project of the user's (tests/package) finds
    them with find_package(beadcast CONFIG REQUIRED), builds and runs."""

    def test_a_project_of_its_own_builds_against_an_installed_prefix(self):
        prefix = self.path("my prefix")
        done = subprocess.run([CMAKE, "--install", os.environ["BEADCAST_BUILD_DIR"], "--prefix", prefix],
                              capture_output=True, text=True, timeout=300)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        installed = set()
        for folder, _, files in os.walk(prefix):
            installed.update(os.path.relpath(os.path.join(folder, name), prefix) for name in files)
        for name in ["lib/cmake/beadcast/beadcast-config.cmake", "lib/cmake/beadcast/beadcast-config-version.cmake",
                     "lib/cmake/beadcast/beadcast-targets.cmake", "include/beadcast/util/Nfunction.h",
                     "include/beadcast/index/Indexfilereader.h", "include/beadcast/matrix/Matrix.h",
                     "include/beadcast/convert/Beadcast.h", "share/man/man1/beadcast.1", "bin/beadcast-index"]:
            self.assertIn(name, installed)

        # The consumer is built as the program was: the same compiler, build type and flags (a
        # sanitized build's libraries need the sanitizers' run-time).
        consumer = self.path("consumer")
        words = [CMAKE, "-S", os.path.join(SOURCE, "tests", "package"), "-B", consumer,
                 "-DCMAKE_PREFIX_PATH=" + prefix]
        for variable in ("CMAKE_CXX_COMPILER", "CMAKE_BUILD_TYPE", "CMAKE_CXX_FLAGS", "CMAKE_EXE_LINKER_FLAGS"):
            words.append("-D%s=%s" % (variable, os.environ.get("BEADCAST_" + variable, "")))
        for command in (words, [CMAKE, "--build", consumer]):
            done = subprocess.run(command, capture_output=True, text=True, timeout=600)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

        work = self.path("work")
        os.mkdir(work)
        with open(os.path.join(work, "settings.txt"), "w") as handle:
            handle.write("Box 30\nSolvent Blue\n")
        with open(os.path.join(work, "groups.ndx"), "w") as handle:
            handle.write("[ System ]\n1 2 3\n[ Lipids ]\n4 5\n6\n")
        done = subprocess.run([os.path.join(consumer, "consumer")], cwd=work, input="1\n", capture_output=True,
                              text=True, timeout=60)
        self.assertEqual((done.stdout, done.stderr, done.returncode),
                         ("Box 30, Solvent Blue\n"
                          "Please Select a Group \n0      System\n1      Lipids\n"
                          "Group Lipids: 4 5 6\n"
                          "0.6 -0.7 \n-0.2 0.4 \n"
                          "[ Red ]\n   2\n[ Blue ]\n   1\n"
                          "Wrote 2 frames to consumer.xtc\n", "", 0))
        frames = read_xtc(os.path.join(work, "consumer.xtc"))
        self.assertEqual([(step, time) for step, time, _, _, _ in frames], [(0, 10.0), (1, 20.0)])
        for step, (_, _, box, coordinates, _) in enumerate(frames):
            self.assertEqual([list(row) for row in box], [[8, 0, 0], [0, 8, 0], [0, 0, 12]])
            expected = [[1.0, 2.0, 3.0], [2.5 + step, 3.5, 4.5]]
            for bead, position in zip(coordinates, expected):
                for value, want in zip(bead, position):
                    self.assertAlmostEqual(float(value), want, delta=1 / 250)


if __name__ == "__main__":
    unittest.main()
