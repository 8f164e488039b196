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
