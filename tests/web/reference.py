"""What the browser tests hold the page to, read without NGL: the RGB that POV-Ray's colors.inc
declares for each colour word (as the viewer scripts' tests read it) and every frame of a
trajectory as MDAnalysis reads it. Prints one JSON object.

    /usr/bin/python3 reference.py OUT.xtc"""

import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from beadcast_e2e import read_xtc  # noqa: E402
from test_viewers import povray_colours  # noqa: E402

# The thirteenth type, any other colour word, is white in the viewers: none of the twelve is.
UNKNOWN_RGB = (1.0, 1.0, 1.0)

frames = [{"step": step, "time": time, "box": box, "x": coordinates}
          for step, time, box, coordinates, _ in read_xtc(sys.argv[1])]
json.dump({"colours": povray_colours() + [UNKNOWN_RGB], "frames": frames}, sys.stdout)
