/*
 * Opens a file, writes one frame and closes it, succeeding only if all three steps do.
 */
#include "UnpatchedXtc.h"

#include <xdrfile.h>
#include <xdrfile_xtc.h>

bool write_unpatched_xtc(const char* path, int natoms, int step, float time, float box[3][3], float* xyz,
                         float precision)
{
    XDRFILE* file = xdrfile_open(path, "w");
    if (!file)
        return false;
    const bool written = write_xtc(file, natoms, step, time, box, reinterpret_cast<rvec*>(xyz), precision) == exdrOK;
    // The close stands before `&&` so that a failed write still releases the file.
    return xdrfile_close(file) == exdrOK && written;
}
