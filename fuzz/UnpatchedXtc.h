#pragma once

// One frame written by xdrfile as its sources come, without our patches: the reference that the
// patched library must match byte for byte. Built in a file of its own, which sees the unpatched
// library's names.

// Writes a file of one frame, natoms atoms of three floats each; false where the library fails.
bool write_unpatched_xtc(const char* path, int natoms, int step, float time, float box[3][3], float* xyz,
                         float precision);
