# PyMOL view of a beadcast conversion: every bead a sphere in the colour its scene drew it in.
#
#   pymol OUT.gro OUT.xtc viewers/beadcast.pml
#
# PyMOL loads OUT.gro as the object OUT and appends every frame of OUT.xtc to it: state 1 is the
# structure file's frame (the first frame once more), states 2 on are the trajectory's frames.
# beadcast names every residue Pol, so the script styles the beads of every object loaded,
# whatever the objects are called, and leaves all other atoms as they are. The residue number is
# the bead's type index plus one, which tells all 13 types apart.

# Bead radius in scene units. One scene unit shows as one nanometre (10 Angstrom), and the scenes
# draw every bead with radius 0.35.
/beadcast_radius = 0.35

# Residue number N is the N-th colour word of the scenes. The RGB values are those that POV-Ray's
# own /usr/share/povray-3.7/include/colors.inc declares for these words. Residue 13 stands for
# every other word and is white, which none of the twelve is.
# The table below is made from src/frame/BeadTypes.h by tools/viewer_colours.cpp: change it there.
set_color beadcast_Red, [1.0, 0.0, 0.0]
set_color beadcast_Orange, [1.0, 0.5, 0.0]
set_color beadcast_Yellow, [1.0, 1.0, 0.0]
set_color beadcast_Green, [0.0, 1.0, 0.0]
set_color beadcast_Blue, [0.0, 0.0, 1.0]
set_color beadcast_BlueViolet, [0.62352, 0.372549, 0.623529]
set_color beadcast_Violet, [0.309804, 0.184314, 0.309804]
set_color beadcast_Cyan, [0.0, 1.0, 1.0]
set_color beadcast_Magenta, [1.0, 0.0, 1.0]
set_color beadcast_Gray05, [0.05, 0.05, 0.05]
set_color beadcast_Gray10, [0.1, 0.1, 0.1]
set_color beadcast_Gray15, [0.15, 0.15, 0.15]
set_color beadcast_unknown, [1.0, 1.0, 1.0]
color beadcast_Red, resn Pol and resi 1
color beadcast_Orange, resn Pol and resi 2
color beadcast_Yellow, resn Pol and resi 3
color beadcast_Green, resn Pol and resi 4
color beadcast_Blue, resn Pol and resi 5
color beadcast_BlueViolet, resn Pol and resi 6
color beadcast_Violet, resn Pol and resi 7
color beadcast_Cyan, resn Pol and resi 8
color beadcast_Magenta, resn Pol and resi 9
color beadcast_Gray05, resn Pol and resi 10
color beadcast_Gray10, resn Pol and resi 11
color beadcast_Gray15, resn Pol and resi 12
color beadcast_unknown, resn Pol and resi 13
# End of the table made from src/frame/BeadTypes.h.

# The atom names C, O, N, C1, C2, P and Na make PyMOL guess elements and their radii (sodium's is
# large). Every bead gets the scene's radius instead, in Angstrom.
alter resn Pol, vdw = 10 * beadcast_radius
set sphere_scale, 1.0, resn Pol
show_as spheres, resn Pol
rebuild

# The three greys vanish on PyMOL's black: a light background, the one of the scenes.
set_color beadcast_background, [0.72, 0.76, 0.82]
bg_color beadcast_background

# The simulation box, which the structure file and every frame carry, in dark grey as in the scenes.
set_color beadcast_box, [0.25, 0.25, 0.25]
/[(cmd.show("cell", name), cmd.set_object_color(name, "beadcast_box")) for name in cmd.get_object_list("resn Pol")]
