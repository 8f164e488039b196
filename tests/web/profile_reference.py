"""The density profile the page must show, as MDAnalysis reads the run: for every frame and axis,
each residue number's beads per cubic scene unit in 100 bins from 0 to the box's edge along the
axis, every coordinate wrapped into the box first, a bin holding the beads from its lower edge up
to, and without, its upper one. The trajectory stores each coordinate as a whole number of
1/precision units; the bins are counted on those exact values, in rational numbers, so that the
beads that lie exactly on an edge (many, on a box that is a whole number of units) fall where the
definition puts them and nowhere a rounding would. Each stretch AXIS:FROM:TO given (decimals, in
scene units) is profiled as well, in 100 bins of its own from FROM to TO, the beads outside it
left out. Prints one JSON object:
{"frames": [{"x": {"1": [100 densities], ...}, "y": ..., "z": ...,
             "stretches": {"z:1.5:4.2": {"1": [100 densities], ...}, ...}}, ...]}.

    /usr/bin/python3 profile_reference.py OUT.gro OUT.xtc [AXIS:FROM:TO ...]"""

import json
import math
import os
import sys
import warnings
from fractions import Fraction

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from beadcast_e2e import read_xtc  # noqa: E402

BINS = 100

with warnings.catch_warnings():
    warnings.simplefilter("ignore")
    import MDAnalysis

resids = [int(resid) for resid in MDAnalysis.Universe(sys.argv[1]).atoms.resids]
stretches = [(text, "xyz".index(text.split(":")[0]), *map(Fraction, text.split(":")[1:])) for text in sys.argv[3:]]


def profile(exact, edges, axis, low, high):
    """Each residue number's densities in BINS bins from low to high along axis."""
    length = edges[axis]
    bin_volume = (high - low) / BINS * edges[(axis + 1) % 3] * edges[(axis + 2) % 3]
    counts = {resid: [0] * BINS for resid in set(resids)}
    for resid, bead in zip(resids, exact):
        wrapped = bead[axis] - length * math.floor(bead[axis] / length)
        if low <= wrapped < high:
            counts[resid][math.floor((wrapped - low) * BINS / (high - low))] += 1
    return {str(resid): [float(count / bin_volume) for count in bins] for resid, bins in counts.items()}


frames = []
for _, _, box, coordinates, precision in read_xtc(sys.argv[2]):
    precision = Fraction(precision)
    # MDAnalysis gives the stored whole numbers divided by the precision, in float32.
    exact = [[Fraction(round(value * precision)) / precision for value in bead] for bead in coordinates]
    edges = [Fraction(box[axis][axis]) for axis in range(3)]
    profiles = {name: profile(exact, edges, axis, 0, edges[axis]) for axis, name in enumerate("xyz")}
    profiles["stretches"] = {text: profile(exact, edges, axis, low, high) for text, axis, low, high in stretches}
    frames.append(profiles)
json.dump({"frames": frames}, sys.stdout)
