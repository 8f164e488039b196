// DPD scene written by beadcast-make-scenes: run 1, frame 1
#version 3.7;
#include "colors.inc"
#include "textures.inc"
global_settings { assumed_gamma 1.0 }
background { color White }
camera {
  location < 60, 60, -80 >
  look_at < 15, 15, 25 >
  angle 45
}
light_source { < 100, 100, -100 > color White }
light_source { < -100, 100, -100 > color White }
#declare BeadRadius = 0.35;
#declare Shine = finish { phong 0.6 };
// the simulation box
// edge lengths along x, y and z
// then one record per bead
box { <0,0,0> , < 30.00000, 30.00000, 50.00000 > pigment { rgbt 1 } }
// one sphere per bead
// colour names the bead type
union {
sphere { < 0.01, 5.11, 8.46 > 0.35 texture { pigment {color Red} } }
sphere { < 0.93, 