"""The manual pages, rendered by man(1) as a user reads them, held against the programs: every
option that a parser reads is named, every option named is read, each default is the one a run
takes, and every variable of the environment that the program reads is described."""

import glob
import os
import re
import subprocess
import unittest

from beadcast_e2e import Case, make_scenes, run

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MAN = os.path.join(SOURCE, "man")


def render(page):
    """The page as `man -l` shows it on a terminal of 100 columns, without its bold and underlines;
    man's and troff's warnings fail the test."""
    done = subprocess.run(["man", "--warnings", "-l", os.path.join(MAN, page)], capture_output=True, text=True,
                          timeout=60, env=dict(os.environ, MANWIDTH="100", MAN_KEEP_FORMATTING="0", LC_ALL="C.UTF-8",
                                               MANPAGER="cat", PAGER="cat"))
    assert done.returncode == 0 and not done.stderr, done.stderr
    return re.sub(r".\x08", "", done.stdout)


def section(text, title):
    """The body of one section of a rendered page: from its heading to the next one."""
    match = re.search(r"^%s\n(.*?)(?=^\S)" % re.escape(title), text, re.M | re.S)
    assert match, title
    return match.group(1)


def named_options(options_section):
    """The options that head the items of an OPTIONS section ("-o BASE", "-h, --help")."""
    names = set()
    for heading in re.findall(r"^ {7}(-\S.*)$", options_section, re.M):
        names.update(re.findall(r"(?:^|, )(--?[a-z]+)", heading))
    return names


def parser_options(source):
    """Every option word that a parser compares the command line with: its string literals that
    look like options."""
    with open(os.path.join(SOURCE, source)) as handle:
        return set(re.findall(r'"(--?[a-z]+)"', handle.read()))


class ManualPages(Case):
    def test_beadcast_names_every_option_the_parser_reads(self):
        text = render("beadcast.1")
        self.assertIn("beadcast -id RUN [-o BASE] [-b FIRST] [-e LAST] [-j JUMP]", section(text, "SYNOPSIS"))
        options = section(text, "OPTIONS")
        self.assertEqual(named_options(options), parser_options("src/app/Argument.cpp"))
        # Every option named is one the program takes: it is never a wrong command.
        for option in sorted(named_options(options) - {"-h", "--help"}):
            with self.subTest(option):
                out, status = run(["-id", "1", option, "2", "-b", "3", "-e", "1"], self.dir)
                self.assertNotIn("wrong command", out)
                self.assertIn("No frame to convert", out)

    def test_beadcast_gives_the_defaults_a_run_takes(self):
        options = section(render("beadcast.1"), "OPTIONS")
        items = re.split(r"^ {7}(?=-)", options, flags=re.M)[1:]
        defaults = {}
        for item in items:
            default = re.search(r"Default: (\S+)\.$", " ".join(item.split()))
            if default:
                defaults[item.split()[0]] = default.group(1)
        self.assertEqual(sorted(defaults), ["-b", "-e", "-j", "-o"])
        # Frame -b's scene under jump -j, converted into -o's files: the one scene there is.
        frame, jump = int(defaults["-b"]), int(defaults["-j"])
        make_scenes(self.dir, id=5, first=frame, last=frame, jump=jump, beads=20)
        out, status = run(["-id", "5", "-e", str(frame)], self.dir)
        self.assertEqual(status, 0, out)
        self.assertIn("Frame: %d\ntarsel.5.con.%g000.pov\n" % (frame, frame * jump), out)
        self.assertEqual(sorted(name for name in os.listdir(self.dir) if not name.startswith("tarsel.")),
                         [defaults["-o"] + ".gro", defaults["-o"] + ".xtc"])
        # The last frame -e: one past it holds no frame.
        last = int(defaults["-e"])
        out, status = run(["-id", "5", "-b", str(last + 1)], self.dir)
        self.assertIn("the first frame %d comes after the last frame %d" % (last + 1, last), out)

    def test_beadcast_describes_every_variable_it_reads(self):
        environment = section(render("beadcast.1"), "ENVIRONMENT")
        described = set(re.findall(r"^ {7}([A-Z][A-Z0-9_]+)", environment, re.M))
        read = set()
        for path in glob.glob(os.path.join(SOURCE, "src", "**", "*.[ch]*"), recursive=True):
            with open(path) as handle:
                read.update(re.findall(r'"((?:GMX|BEADCAST)_[A-Z0-9_]+)"', handle.read()))
        self.assertIn("GMX_MAXBACKUP", read)
        self.assertLessEqual(read, described)

    def test_beadcast_index_names_every_option_it_reads(self):
        text = render("beadcast-index.1")
        self.assertIn("beadcast-index OUT.gro [-o FILE]", section(text, "SYNOPSIS"))
        self.assertEqual(named_options(section(text, "OPTIONS")), parser_options("src/app/index_main.cpp"))


if __name__ == "__main__":
    unittest.main()
