"""The viewer scripts, the scenes as POV-Ray renders them, the scene generator's command line and
the installation, each run for real: PyMOL headless, VMD's script in tclsh with stand-ins for VMD's
commands (VMD is not packaged for Debian), POV-Ray without a display, and cmake --install."""

import filecmp
import glob
import json
import os
import re
import resource
import shutil
import signal
import subprocess
import tempfile
import unittest
import urllib.request
from unittest import mock

import beadcast_e2e
from beadcast_e2e import (BANNER, COLOURS, MAKE_SCENES, Case, make_scenes, read_scene, read_xtc, run,
                          scene_name)

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
VIEWERS = os.path.join(SOURCE, "viewers")
EXAMPLES = os.path.join(SOURCE, "examples")
COLORS_INC = "/usr/share/povray-3.7/include/colors.inc"
DEBIAN_PATH = {"PATH": "/usr/bin:/bin"}
BEAD_RADIUS_ANGSTROM = 3.5  # the scenes' 0.35, one scene unit showing as one nanometre


def povray_colours():
    """The RGB that POV-Ray's colors.inc declares for each of the scenes' colour words, read from
    the file itself in the three forms it uses: rgb <r, g, b>, White*k and color red r green g blue b."""
    with open(COLORS_INC) as handle:
        text = handle.read()
    number = r"([0-9.]+)"
    forms = [
        (r"rgb\s*<\s*%s\s*,\s*%s\s*,\s*%s\s*>$" % (number, number, number), lambda m: m.groups()),
        (r"White\s*\*\s*%s$" % number, lambda m: m.groups() * 3),
        (r"color\s+red\s+%s\s+green\s+%s\s+blue\s+%s$" % (number, number, number), lambda m: m.groups()),
    ]
    colours = []
    for word in [colour.rstrip("}") for colour in COLOURS]:
        declared = re.search(r"^#declare\s+%s\s*=\s*([^;]*);" % word, text, re.M)
        if not declared:
            raise AssertionError("%s declares no %s" % (COLORS_INC, word))
        value = declared.group(1).strip()
        for pattern, components in forms:
            match = re.match(pattern, value)
            if match:
                colours.append(tuple(float(c) for c in components(match)))
                break
        else:
            raise AssertionError("cannot read %s = %s in %s" % (word, value, COLORS_INC))
    return colours


def thirteen_type_series(folder, base, frames=3):
    """A series whose every scene holds all 13 types, converted under the base name given;
    returns the residue number of every bead of the structure file, in its order."""
    make_scenes(folder, id=13, first=1, last=frames, jump=1, beads=130, seed=4)
    _, status = run(["-o", base, "-id", "13", "-b", "1", "-e", str(frames), "-j", "1"], folder)
    if status != 0:
        raise AssertionError("the conversion of the 13-type series failed")
    _, beads = read_scene(os.path.join(folder, scene_name(13, 1)))
    return [kind + 1 for kind, _, _, _ in beads]


class ClassFolder(unittest.TestCase):
    """One temporary folder and one run of the viewer for all tests of a class."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="beadcast-viewers-")
        cls.addClassCleanup(shutil.rmtree, cls.dir, True)

    @classmethod
    def path(cls, name):
        return os.path.join(cls.dir, name)


# Run by PyMOL before the conversion is loaded: another object, whose look the script must keep.
PYMOL_BEFORE = """
from pymol import cmd, stored
cmd.fragment("ala", "peptide")
stored.peptide = []
cmd.iterate("peptide", "stored.peptide.append((name, resi, color, vdw, reps))")
"""

# Run by PyMOL after the script: what the test checks, as JSON.
PYMOL_AFTER = """
import json
from pymol import cmd, stored
stored.beads = []
cmd.iterate("membrane", "stored.beads.append((int(resi), vdw, s.sphere_scale, color, reps))")
spheres_only = 1 << cmd.repres["spheres"]
stored.after = []
cmd.iterate("peptide", "stored.after.append((name, resi, color, vdw, reps))")
states = cmd.count_states("membrane")
result = {
    "objects": cmd.get_names("objects"),
    "states": states,
    "last_state": cmd.get_coords("membrane", state=states).tolist(),
    "beads": [(resi, vdw * scale, list(cmd.get_color_tuple(colour)), reps == spheres_only)
              for resi, vdw, scale, colour, reps in stored.beads],
    "peptide_before": stored.peptide,
    "peptide_after": stored.after,
}
with open("pymol.json", "w") as handle:
    json.dump(result, handle)
"""


class PymolScript(ClassFolder):
    """pymol OUT.gro OUT.xtc viewers/beadcast.pml, headless, on a series of all 13 types under a
    base name of its own, with another object loaded first."""

    FRAMES = 3

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.resids = thirteen_type_series(cls.dir, "membrane", cls.FRAMES)
        for name, text in (("before.py", PYMOL_BEFORE), ("after.py", PYMOL_AFTER)):
            with open(cls.path(name), "w") as handle:
                handle.write(text)
        done = subprocess.run(["/usr/bin/python3", "-m", "pymol", "-cq", "before.py", "membrane.gro",
                               "membrane.xtc", os.path.join(VIEWERS, "beadcast.pml"), "after.py"],
                              cwd=cls.dir, capture_output=True, timeout=300,
                              env=dict(DEBIAN_PATH, HOME=cls.dir))
        cls.log = done.stdout.decode() + done.stderr.decode()
        with open(cls.path("pymol.json")) as handle:
            cls.result = json.load(handle)

    def test_script_runs_without_an_error(self):
        # PyMOL goes on after a failed command and still exits with 0: its messages tell.
        self.assertNotRegex(self.log, r"(?i)error|traceback|exception", self.log)

    def test_structure_and_every_frame_are_loaded_into_one_object(self):
        self.assertEqual(sorted(self.result["objects"]), ["membrane", "peptide"])
        # State 1 is the structure file's frame; the trajectory's frames follow it.
        self.assertEqual(self.result["states"], 1 + self.FRAMES)
        _, _, _, last_frame, _ = read_xtc(self.path("membrane.xtc"))[-1]
        self.assertEqual(len(self.result["last_state"]), len(last_frame))
        for shown, frame in zip(self.result["last_state"], last_frame):
            for angstrom, nanometre in zip(shown, frame):
                self.assertAlmostEqual(angstrom, 10 * nanometre, places=3)

    def test_every_bead_is_a_sphere_of_the_scene_radius_and_nothing_else(self):
        beads = self.result["beads"]
        self.assertEqual([resi for resi, _, _, _ in beads], self.resids)
        wrong = [(index, resi, radius, "spheres only" if spheres_only else "other representations")
                 for index, (resi, radius, _, spheres_only) in enumerate(beads)
                 if abs(radius - BEAD_RADIUS_ANGSTROM) > 1e-5 or not spheres_only]
        self.assertEqual(wrong[:5], [], "%d beads (index, residue, radius) drawn otherwise" % len(wrong))

    def test_each_residue_number_has_its_colour_words_rgb(self):
        shown = {}
        for resi, _, rgb, _ in self.result["beads"]:
            shown.setdefault(resi, set()).add(tuple(rgb))
        self.assertEqual(sorted(shown), list(range(1, 14)))
        for resi, rgb in enumerate(povray_colours(), start=1):
            with self.subTest(resi=resi, colour=COLOURS[resi - 1]):
                self.assertEqual(len(shown[resi]), 1)
                for got, want in zip(next(iter(shown[resi])), rgb):
                    self.assertAlmostEqual(got, want, places=6)
        (unknown,) = shown[13]
        self.assertNotIn(unknown, set().union(*(shown[resi] for resi in range(1, 13))))

    def test_other_objects_keep_their_look(self):
        self.assertTrue(self.result["peptide_before"])
        self.assertEqual(self.result["peptide_after"], self.result["peptide_before"])


VMD_STANDINS = os.path.join(HERE, "vmd_standins.tcl")


class VmdScript(ClassFolder):
    """vmd OUT.gro OUT.xtc -e viewers/beadcast.vmd, as tclsh runs it with stand-ins for VMD's
    commands (vmd_standins.tcl) that keep and print what the script sets up."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.resids = thirteen_type_series(cls.dir, "membrane", frames=1)
        with open(os.path.join(VIEWERS, "beadcast.vmd")) as handle:
            cls.script = handle.read()

    def source(self, script_text):
        """Runs the script through the stand-ins; returns (exit status, standard error, state)."""
        path = os.path.join(self.dir, "script.vmd")
        with open(path, "w") as handle:
            handle.write(script_text)
        done = subprocess.run(["tclsh", VMD_STANDINS, self.path("membrane.gro"), path], capture_output=True,
                              timeout=120, env=DEBIAN_PATH)
        state = {"colours": {}, "reps": [], "radius": {}, "background": None, "pbc": []}
        for line in done.stdout.decode().splitlines():
            kind, *fields = line.split("\t")
            if kind == "colour":
                state["colours"][int(fields[0])] = tuple(float(value) for value in fields[1:])
            elif kind == "rep":
                style, colouring, material, atoms = fields
                state["reps"].append((style.split(), colouring.split(), material,
                                      [int(atom) for atom in atoms.split()]))
            elif kind == "radius":
                state["radius"][int(fields[0])] = float(fields[1])
            elif kind == "background":
                state["background"] = int(fields[0])
            elif kind == "pbc":
                state["pbc"].append(fields)
        return done.returncode, done.stderr.decode(), state

    def problems(self, state):
        """What is wrong with the view the script set up, as a list of sentences."""
        found = []
        reps = state["reps"]
        colours = state["colours"]
        if len(reps) != 13:
            found.append("%d representations instead of one for each of the 13 residue numbers" % len(reps))
        expected = povray_colours() + [None]
        drawn = {}
        for number, (style, colouring, material, atoms) in enumerate(reps):
            resids = {self.resids[atom] for atom in atoms}
            if len(resids) != 1:
                found.append("representation %d draws residue numbers %s" % (number, sorted(resids)))
                continue
            (resid,) = resids
            if atoms != [atom for atom, r in enumerate(self.resids) if r == resid]:
                found.append("representation %d draws only some beads of residue %d" % (number, resid))
            drawn[resid] = drawn.get(resid, 0) + 1
            if style[0] != "VDW":
                found.append("residue %d is drawn as %s, not as spheres" % (resid, style[0]))
                continue
            scale = float(style[1]) if len(style) > 1 else 1.0
            for atom in atoms:
                if abs(state["radius"][atom] * scale - BEAD_RADIUS_ANGSTROM) > 1e-9:
                    found.append("residue %d is drawn with radius %g" % (resid, state["radius"][atom] * scale))
                    break
            if colouring[0] != "ColorID" or int(colouring[1]) not in colours:
                found.append("residue %d is coloured by %s, not by a colour the script defines" % (resid, colouring))
                continue
            rgb = colours[int(colouring[1])]
            want = expected[resid - 1]
            if want is None:
                if rgb in expected[:12]:
                    found.append("residue 13 shares its colour with a colour word")
            elif any(abs(got - value) > 1e-9 for got, value in zip(rgb, want)):
                found.append("residue %d is drawn in %s, not in %s" % (resid, rgb, want))
        for resid in range(1, 14):
            if drawn.get(resid, 0) != 1:
                found.append("residue %d has %d representations" % (resid, drawn.get(resid, 0)))
        background = colours.get(state["background"])
        if background is None or min(background) < 0.5:
            found.append("the grey beads do not show on the background %s" % (background,))
        if ["box", "-on", "-molid", "3"] not in state["pbc"]:
            found.append("the box of the top molecule is not shown")
        return found

    def test_script_defines_the_colours_and_one_sphere_representation_per_residue(self):
        status, errors, state = self.source(self.script)
        self.assertEqual((status, errors), (0, ""))
        self.assertEqual(self.problems(state), [])

    def test_faults_in_the_script_are_caught(self):
        # What a slip in the script would do to the view; each must fail the check above.
        faults = [
            ("names molecule 0 instead of the top one", "[molinfo top]", "0"),
            ("keeps the default representation", "mol delrep 0 $beadcast_molecule\n", ""),
            ("colours each residue in its neighbour's colour", "ColorID $colour_id", "ColorID [expr {$colour_id + 1}]"),
            ("misspells the style", "VDW 1.0", "Vdw 1.0"),
            ("gives the radius in nanometres", "[expr {10.0 * $beadcast_radius}]", "$beadcast_radius"),
            ("swaps two colour values", "{1.0 0.5 0.0}", "{0.0 0.5 1.0}"),
            ("leaves out the last residue", "    13 unknown    {1.0 1.0 1.0}\n", ""),
            ("selects by residue name", '"resid $resid"', '"resname $resid"'),
        ]
        for label, old, new in faults:
            with self.subTest(label):
                self.assertIn(old, self.script)
                status, errors, state = self.source(self.script.replace(old, new, 1))
                self.assertTrue(status != 0 or self.problems(state), "the check misses a script that " + label)


class PovrayScenes(Case):
    """The generator's scenes are real POV-Ray scenes: they render without a message, with the
    whole box in the picture, whatever its shape."""

    WIDTH, HEIGHT = 160, 120

    def render(self, scene):
        """Renders the scene without a display; returns the picture as rows of (r, g, b)."""
        picture = self.path("picture.ppm")
        done = subprocess.run(["povray", "+I" + scene, "+O" + picture, "+FP", "+W%d" % self.WIDTH,
                               "+H%d" % self.HEIGHT, "-D", "-P", "+WT2"], cwd=self.dir, capture_output=True,
                              timeout=300, env=dict(DEBIAN_PATH, HOME=self.dir))
        log = done.stdout.decode("latin-1") + done.stderr.decode("latin-1")
        self.assertEqual(done.returncode, 0, log[-3000:])
        self.assertNotRegex(log, r"Parse Error|Parse Warning|Warning:|Fatal error", log[-3000:])
        with open(picture, "rb") as handle:
            data = handle.read()
        header = re.match(rb"P6\s+(?:#[^\n]*\n\s*)*(\d+)\s+(\d+)\s+(\d+)\s", data)
        self.assertEqual((int(header.group(1)), int(header.group(2)), int(header.group(3))),
                         (self.WIDTH, self.HEIGHT, 255))
        pixels = data[header.end():]
        return [[tuple(pixels[3 * (y * self.WIDTH + x): 3 * (y * self.WIDTH + x) + 3]) for x in range(self.WIDTH)]
                for y in range(self.HEIGHT)]

    def test_box_of_any_shape_is_drawn_whole_in_the_picture(self):
        for box in ("30,30,50", "12,13,14", "100,20,20", "5,40,5", "5000,5000,5000"):
            with self.subTest(box=box):
                make_scenes(self.dir, id=1, first=1, last=1, jump=1, beads=0, box=box)
                rows = self.render(self.path(scene_name(1, 1)))
                background = rows[0][0]
                border = rows[0] + rows[-1] + [row[0] for row in rows] + [row[-1] for row in rows]
                self.assertEqual(set(border), {background}, "the box reaches the edge of the picture")
                edges = [(x, y) for y, row in enumerate(rows) for x, pixel in enumerate(row) if max(pixel) < 110]
                self.assertTrue(edges, "no box edge in the picture")
                # The box fills the picture in one direction at least, instead of a speck in the middle.
                width = max(x for x, _ in edges) - min(x for x, _ in edges)
                height = max(y for _, y in edges) - min(y for _, y in edges)
                self.assertGreater(max(width / self.WIDTH, height / self.HEIGHT), 0.6)

    def test_beads_show_in_their_colours(self):
        make_scenes(self.dir, id=1, first=1, last=1, jump=1, beads=400, seed=2)
        pixels = [pixel for row in self.render(self.path(scene_name(1, 1))) for pixel in row]
        for name, channel in (("Red", 0), ("Green", 1), ("Blue", 2)):
            with self.subTest(name):
                others = [c for c in range(3) if c != channel]
                self.assertTrue(any(p[channel] > 150 and all(p[c] < 60 for c in others) for p in pixels),
                                "no %s bead in the picture" % name)


class SceneGenerator(Case):
    def generator(self, *words):
        done = subprocess.run([MAKE_SCENES] + list(words), cwd=self.dir, capture_output=True, timeout=60)
        return done.returncode, done.stdout.decode(), done.stderr.decode()

    def test_help_lists_every_option_one_a_line(self):
        status, out, errors = self.generator("--help")
        self.assertEqual((status, errors), (0, ""))
        listed = re.findall(r"^  (--[a-z]+)\b", out, re.M)
        self.assertEqual(len(listed), len(out.splitlines()) - 1, "one line each, after the usage line")
        with open(os.path.join(SOURCE, "docs", "usage.md")) as handle:
            usage = handle.read()
        named = re.search(r"beadcast-make-scenes` writes such series \(([^)]*)\)", usage).group(1)
        self.assertEqual(sorted(re.findall(r"--[a-z]+", named)), sorted(listed))
        # Every option listed is one the generator takes.
        values = {"--dir": ".", "--box": "1,2,3", "--unknown": "Pink}", "--system": "random", "--compress": "gz"}
        for option in listed:
            if option in ("--help", "--digits"):
                continue
            with self.subTest(option):
                status, _, errors = self.generator("--beads", "1", "--last", "1", option, values.get(option, "1"))
                self.assertEqual((status, errors), (0, ""))

    def test_makes_the_folder_it_is_given_and_says_why_it_cannot_write(self):
        status, _, errors = self.generator("--dir", "plain/a", "--id", "42", "--beads", "13", "--last", "2")
        self.assertEqual((status, errors), (0, ""))
        self.assertEqual(sorted(os.listdir(self.path("plain/a"))), [scene_name(42, 1000), scene_name(42, 2000)])
        with open(self.path("a-file"), "w"):
            pass

        def small_files():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (1000, 1000))

        for label, words, says, preexec in [
                ("a file where a folder goes", ["--dir", "a-file/scenes"],
                 "cannot make the folder a-file/scenes: Not a directory", None),
                ("a folder where a scene goes", ["--dir", "plain", "--id", "x/y"],
                 "cannot write plain/tarsel.x/y.con.1000000.pov: No such file or directory", None),
                ("a scene larger than the files may be", ["--dir", "big"],
                 "cannot write big/tarsel.1.con.1000000.pov: File too large", small_files)]:
            with self.subTest(label):
                done = subprocess.run([MAKE_SCENES] + words, cwd=self.dir, capture_output=True, timeout=60,
                                      preexec_fn=preexec)
                self.assertEqual((done.returncode, done.stderr.decode()), (1, "beadcast-make-scenes: %s\n" % says))

    def test_unknown_option_names_itself_and_points_to_help(self):
        for words in (["--frobnicate"], ["--beads", "3", "--colour", "Red}"], ["-h"], ["--Help"]):
            with self.subTest(words):
                status, out, errors = self.generator(*words)
                self.assertNotEqual(status, 0)
                self.assertEqual(out, "")
                unknown = [word for word in words if word.startswith("-") and word != "--beads"][0]
                self.assertIn("unknown option %s " % unknown, errors)
                self.assertIn("--help", errors)
                self.assertEqual(os.listdir(self.dir), [])

    def test_examples_are_what_the_generator_writes(self):
        make_scenes(self.dir, id=1001, first=1, last=4, jump=1000, system="bilayer", box=EXAMPLE_BOX, seed=11)
        examples = sorted(os.path.basename(name) for name in glob.glob(os.path.join(EXAMPLES, "*.pov")))
        self.assertEqual(sorted(os.listdir(self.dir)), examples)
        for name in examples:
            with self.subTest(name):
                self.assertTrue(filecmp.cmp(self.path(name), os.path.join(EXAMPLES, name), shallow=False))


# The example's bilayer, as docs/usage.md gives its command.
EXAMPLE_BOX = "8,8,12"
# The bilayer's chains, as the generator builds them: a head of Red and Orange and a tail of four
# Yellow beads, each chain's beads in bond order, all chains before the Blue solvent.
CHAIN = ["Red}", "Orange}", "Yellow}", "Yellow}", "Yellow}", "Yellow}"]
SOLVENT = "Blue}"
BOND_LENGTH = 0.5


def scene_records(path):
    """Every bead of a scene in file order, as (colour word, (x, y, z)), and the box."""
    with open(path) as handle:
        lines = handle.read().split("\n")
    box = [float(value) for value in re.findall(r"[0-9.]+", lines[18].split(">", 1)[1])[:3]]
    record = re.compile(r"^sphere \{ < (\S+), (\S+), (\S+) > \S+ texture \{ pigment \{color (\S+) \} \} *$")
    beads = [(m.group(4), tuple(float(m.group(i)) for i in (1, 2, 3)))
             for m in map(record.match, lines[22:]) if m]
    return box, beads


def nearest_image(a, b, box):
    """The distance between two points of a periodic box, through the nearest of the images."""
    total = 0.0
    for axis in range(3):
        delta = abs(a[axis] - b[axis]) % box[axis]
        total += min(delta, box[axis] - delta) ** 2
    return total ** 0.5


class BilayerSystem(Case):
    """--system bilayer: chains of amphiphiles in two leaflets across x and y, in solvent, moving
    through a periodic box as in a simulation."""

    FRAMES = 5

    def setUp(self):
        super().setUp()
        make_scenes(self.dir, id=7, first=1, last=self.FRAMES, jump=1, system="bilayer", box="6,7,11", seed=3)
        self.frames = [scene_records(self.path(scene_name(7, frame))) for frame in range(1, self.FRAMES + 1)]
        self.box = self.frames[0][0]
        first = [word for word, _ in self.frames[0][1]]
        self.chains = (len(first) - first.count(SOLVENT)) // len(CHAIN)

    def test_every_bead_keeps_its_type_in_a_box_filled_at_dpd_density(self):
        self.assertEqual(self.box, [6.0, 7.0, 11.0])
        words = [word for word, _ in self.frames[0][1]]
        self.assertEqual(len(words), round(3 * 6 * 7 * 11))
        self.assertEqual(words, CHAIN * self.chains + [SOLVENT] * (len(words) - len(CHAIN) * self.chains))
        self.assertGreater(self.chains, 50)
        for number, (box, beads) in enumerate(self.frames, start=1):
            with self.subTest(frame=number):
                self.assertEqual(box, self.box)
                self.assertEqual([word for word, _ in beads], words)
                outside = [p for _, p in beads if not all(0 <= p[axis] <= box[axis] for axis in range(3))]
                self.assertEqual(outside, [])

    def test_chain_neighbours_stay_near_the_bond_length(self):
        for number, (_, beads) in enumerate(self.frames, start=1):
            bonds = [nearest_image(beads[start + k][1], beads[start + k + 1][1], self.box)
                     for start in range(0, len(CHAIN) * self.chains, len(CHAIN)) for k in range(len(CHAIN) - 1)]
            with self.subTest(frame=number):
                self.assertLessEqual(max(bonds), BOND_LENGTH + 0.16)
                self.assertGreaterEqual(min(bonds), BOND_LENGTH - 0.16)

    def test_beads_move_by_small_steps_through_the_periodic_box(self):
        crossed = 0
        for (_, before), (_, after) in zip(self.frames, self.frames[1:]):
            steps = [nearest_image(a, b, self.box) for (_, a), (_, b) in zip(before, after)]
            self.assertLess(max(steps), 0.75)
            self.assertGreater(sorted(steps)[len(steps) // 2], 0.02, "most beads stand still")
            crossed += sum(1 for (_, a), (_, b) in zip(before, after)
                           if any(abs(a[axis] - b[axis]) > self.box[axis] / 2 for axis in range(3)))
        self.assertGreater(crossed, 0, "no bead crossed a face of the periodic box")

    def test_heads_face_the_solvent_and_tails_meet_in_the_middle(self):
        middle = self.box[2] / 2
        for number, (_, beads) in enumerate(self.frames, start=1):
            with self.subTest(frame=number):
                heads = [abs(p[2] - middle) for word, p in beads if word == "Red}"]
                tails = [abs(p[2] - middle) for word, p in beads if word == "Yellow}"]
                solvent = [abs(p[2] - middle) for word, p in beads if word == SOLVENT]
                self.assertLess(max(tails), min(heads))
                self.assertLess(max(heads), min(solvent))
                upper = sum(1 for word, p in beads if word == "Red}" and p[2] > middle)
                self.assertEqual(upper, self.chains // 2, "a leaflet on each side")

    def test_a_frame_is_the_same_whichever_frames_are_written(self):
        apart = os.path.join(self.dir, "apart")
        os.mkdir(apart)
        make_scenes(apart, id=7, first=4, last=self.FRAMES, jump=1, system="bilayer", box="6,7,11", seed=3)
        for frame in range(4, self.FRAMES + 1):
            with self.subTest(frame=frame):
                self.assertTrue(filecmp.cmp(os.path.join(apart, scene_name(7, frame)), self.path(scene_name(7, frame)),
                                            shallow=False))

    def test_beadcast_converts_every_frame(self):
        out, status = run(["-o", "bilayer", "-id", "7", "-b", "1", "-e", str(self.FRAMES), "-j", "1"], self.dir)
        self.assertEqual(status, 0, out)
        self.assertNotIn("skipped", out)
        frames = read_xtc(self.path("bilayer.xtc"))
        self.assertEqual(len(frames), self.FRAMES)
        for step, frame in enumerate(frames):
            self.assertFrameMatches(frame, step, float(step + 1), self.path(scene_name(7, step + 1)))

    def test_a_box_or_a_count_it_cannot_fill_is_refused(self):
        for words, message in [(["--box", "6,6,7"], "the bilayer needs a box"),
                               (["--box", "1,6,12"], "the bilayer needs a box"),
                               (["--box", "6,6,12", "--beads", "100"], "too few beads for the bilayer")]:
            with self.subTest(words):
                done = subprocess.run([MAKE_SCENES, "--dir", self.dir, "--id", "9", "--system", "bilayer"] + words,
                                      capture_output=True, timeout=60)
                self.assertEqual(done.returncode, 2)
                self.assertIn(message, done.stderr.decode())
                self.assertEqual(glob.glob(self.path("tarsel.9.*")), [])
        done = subprocess.run([MAKE_SCENES, "--dir", self.dir, "--system", "micelle"], capture_output=True, timeout=60)
        self.assertEqual((done.returncode, done.stderr.decode()),
                         (2, "beadcast-make-scenes: --system takes random or bilayer\n"))


class Installation(Case):
    """cmake --install puts the program and beadcast-view in P/bin, the scripts in P/share/beadcast
    and the page with NGL in P/share/beadcast/web; the installed program converts the example
    series and the installed beadcast-view serves it."""

    def test_installed_program_converts_the_example(self):
        prefix = self.path("prefix")
        done = subprocess.run([os.environ.get("CMAKE_COMMAND", "cmake"), "--install", os.environ["BEADCAST_BUILD_DIR"],
                               "--prefix", prefix], capture_output=True, timeout=300)
        self.assertEqual(done.returncode, 0, done.stdout.decode() + done.stderr.decode())
        program = os.path.join(prefix, "bin", "beadcast")
        self.assertTrue(os.access(program, os.X_OK))
        self.assertTrue(os.access(os.path.join(prefix, "bin", "beadcast-index"), os.X_OK))
        # man finds the installed pages under the prefix.
        for page in ("beadcast", "beadcast-index"):
            with self.subTest(page):
                installed = os.path.join(prefix, "share", "man", "man1", page + ".1")
                self.assertTrue(filecmp.cmp(installed, os.path.join(os.path.dirname(VIEWERS), "man", page + ".1"),
                                            shallow=False))
                found = subprocess.run(["man", "-w", page], capture_output=True, text=True, timeout=60,
                                       env=dict(os.environ, MANPATH=os.path.join(prefix, "share", "man")))
                self.assertEqual(found.stdout.strip(), installed)
        for script in ("beadcast.pml", "beadcast.vmd"):
            with self.subTest(script):
                self.assertTrue(filecmp.cmp(os.path.join(prefix, "share", "beadcast", script),
                                            os.path.join(VIEWERS, script), shallow=False))
        installed_web = os.path.join(prefix, "share", "beadcast", "web")
        web_files = [("index.html", os.path.join(VIEWERS, "web", "index.html")),
                     ("beadcast-view.js", os.path.join(VIEWERS, "web", "beadcast-view.js")),
                     ("ngl.js", os.path.join(VIEWERS, "web", "node_modules", "ngl", "dist", "ngl.js"))]
        for name, source in web_files:
            with self.subTest(name):
                self.assertTrue(filecmp.cmp(os.path.join(installed_web, name), source, shallow=False))
        work = self.path("example")
        shutil.copytree(EXAMPLES, work, ignore=shutil.ignore_patterns("out.*"))
        with mock.patch.object(beadcast_e2e, "BEADCAST", program):
            out, status = run(["-o", "out", "-id", "1001", "-b", "1", "-e", "4", "-j", "1000"], work)
        names = [scene_name(1001, frame * 1000) for frame in range(1, 5)]
        self.assertEqual(out, BANNER + self.progress(zip(range(1, 5), names)))
        self.assertEqual(status, 0)
        frames = read_xtc(os.path.join(work, "out.xtc"))
        self.assertEqual(len(frames), 4)
        for step, (frame, name) in enumerate(zip(frames, names)):
            self.assertFrameMatches(frame, step, float(step + 1), os.path.join(work, name))
        self.assertStructureOf(os.path.join(work, "out.gro"), os.path.join(work, names[0]))
        # The installed beadcast-view serves the installed page and NGL with the run it is given.
        served = self.served(os.path.join(prefix, "bin", "beadcast-view"), os.path.join(work, "out"),
                             ["/", "/ngl.js", "/run.xtc"])
        for (path, body), source in zip(served, [web_files[0][1], web_files[2][1], os.path.join(work, "out.xtc")]):
            with self.subTest(path):
                with open(source, "rb") as handle:
                    self.assertSameLines(body, handle.read(), path)

    def served(self, program, base, paths):
        """Starts beadcast-view BASE, fetches the paths from it, stops it with SIGINT; returns
        (path, body) for each."""
        server = subprocess.Popen([program, base], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            address, secret = re.search(r" at (http://127\.0\.0\.1:\d+/)\?token=([A-Za-z0-9_-]+)$",
                                        server.stdout.readline()).groups()
            bodies = []
            for path in paths:
                with urllib.request.urlopen(address + path.lstrip("/") + "?token=" + secret, timeout=30) as response:
                    bodies.append((path, response.read()))
        finally:
            server.send_signal(signal.SIGINT)
            out, errors = server.communicate(timeout=30)
        self.assertEqual((server.returncode, errors), (0, ""))
        return bodies


if __name__ == "__main__":
    unittest.main()
