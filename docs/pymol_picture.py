"""Ray-traces the converted first frame in PyMOL as the scene's own camera sees it, for
./dev.sh pictures. Run after viewers/beadcast.pml, with the scene file in BEADCAST_SCENE and the
picture to write in BEADCAST_PICTURE:

    pymol -cq OUT.gro OUT.xtc viewers/beadcast.pml docs/pymol_picture.py

The scene's camera line gives the camera's place, the point it looks at and its horizontal angle
(z is up, and pictures are 4:3); scene units are nanometres here, and PyMOL counts in Angstrom."""

import math
import os
import re

from pymol import cmd

WIDTH, HEIGHT = 640, 480

with open(os.environ["BEADCAST_SCENE"]) as scene:
    header = scene.read(8192)
vector = r"<\s*([-0-9.e+]+)\s*,\s*([-0-9.e+]+)\s*,\s*([-0-9.e+]+)\s*>"
camera = re.search(r"camera \{ location %s look_at %s .* angle ([0-9.]+)" % (vector, vector), header)
location = [10 * float(value) for value in camera.group(1, 2, 3)]
target = [10 * float(value) for value in camera.group(4, 5, 6)]
across = math.radians(float(camera.group(7)))


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def unit(a):
    length = math.sqrt(sum(c * c for c in a))
    return [c / length for c in a]


back = [l - t for l, t in zip(location, target)]
distance = math.sqrt(sum(c * c for c in back))
back = unit(back)
right = unit(cross([-c for c in back], [0.0, 0.0, 1.0]))
up = cross(back, right)
# PyMOL's view: the model-to-camera rotation (column by column), the camera's place relative to the
# point it turns about, that point, the front and rear clipping planes, and perspective.
(low, high) = cmd.get_extent("resn Pol")
reach = math.sqrt(sum((h - l) ** 2 for l, h in zip(low, high)))
cmd.set_view([right[0], up[0], back[0], right[1], up[1], back[1], right[2], up[2], back[2],
              0.0, 0.0, -distance] + target + [max(distance - reach, 1.0), distance + reach, 0.0])
cmd.set("field_of_view", math.degrees(2 * math.atan(math.tan(across / 2) * HEIGHT / WIDTH)))
cmd.set("ray_opaque_background", 1)
cmd.frame(1)
cmd.ray(WIDTH, HEIGHT)
cmd.png(os.environ["BEADCAST_PICTURE"])
