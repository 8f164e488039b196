"""The build as another project, a packager or a user meets it: the configuration's refusal of an
xdrfile that our patches do not apply to."""

import os
import shutil
import subprocess
import unittest

from beadcast_e2e import Case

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


if __name__ == "__main__":
    unittest.main()
