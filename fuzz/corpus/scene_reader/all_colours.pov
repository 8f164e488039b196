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
sphere { < 0.93, 5.61, 36.47 > 0.35 texture { pigment {color Orange} } }
sphere { < 4.96, 21.10, 32.11 > 0.35 texture { pigment {color Yellow} } }
sphere { < 19.80, 11.17, 8.77 > 0.35 texture { pigment {color Green} } }
sphere { < 10.06, 8.35, 17.81 > 0.35 texture { pigment {color Blue} } }
sphere { < 4.48, 23.44, 12.49 > 0.35 texture { pigment {color BlueViolet} } }
sphere { < 1.38, 28.46, 2.09 > 0.35 texture { pigment {color Violet} } }
sphere { < 9.88, 18.22, 4.04 > 0.35 texture { pigment {color Cyan} } }
sphere { < 18.42, 4.15, 6.06 > 0.35 texture { pigment {color Magenta} } }
sphere { < 21.88, 11.84, 48.71 > 0.35 texture { pigment {color Gray05} } }
sphere { < 9.82, 17.19, 21.44 > 0.35 texture { pigment {color Gray10} } }
sphere { < 2.81, 25.94, 27.93 > 0.35 texture { pigment {color Gray15} } }
sphere { < 26.59, 12.97, 0.61 > 0.35 texture { pigment {color White} } }
sphere { < 5.72, 29.23, 41.76 > 0.35 texture { pigment {color Green} } }
}
