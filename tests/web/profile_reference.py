"""The density profile the page must show, as MDAnalysis reads the run: for every frame and axis,
each residue number's beads per cubic scene unit in 100 bins from 0 to the box's edge along the
axis, every coordinate wrapped into the box first. Prints one JSON object:
{"frames": [{"x": {"1": [100 densities], ...}, "y": ..., "z": ...}, ...]}.

    /usr/bin/python3 profile_reference.py OUT.gro OUT.xtc"""

import json
import sys
import warnings

import numpy

BINS = 100

with warnings.catch_warnings():
    warnings.simplefilter("ignore")
    import MDAnalysis

universe = MDAnalysis.Universe(sys.argv[1], sys.argv[2])
resids = universe.atoms.resids
frames = []
for _ in universe.trajectory:
    # MDAnalysis gives Angstrom; one scene unit is one nanometre.
    positions = universe.atoms.positions.astype(numpy.float64) / 10
    edges = universe.dimensions[:3].astype(numpy.float64) / 10
    profiles = {}
    for axis, name in enumerate("xyz"):
        length = edges[axis]
        across = edges[(axis + 1) % 3] * edges[(axis + 2) % 3]
        wrapped = positions[:, axis] - length * numpy.floor(positions[:, axis] / length)
        profiles[name] = {}
        for resid in numpy.unique(resids):
            counts, _ = numpy.histogram(wrapped[resids == resid], bins=BINS, range=(0.0, length))
            profiles[name][str(int(resid))] = (counts / (length / BINS * across)).tolist()
    frames.append(profiles)
json.dump({"frames": frames}, sys.stdout)
