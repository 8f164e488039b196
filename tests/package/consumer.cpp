// Uses each part of the installed package once: the keyword lookup, the index-group reader (its
// choice of group read from standard input), the matrix, the groups of a structure file's bead
// types, and Beadcast::write_a_plot_frame into a trajectory of its own. Run in a folder that holds
// settings.txt and groups.ndx; writes consumer.xtc there.

#include "convert/Beadcast.h"
#include "index/Indexfilereader.h"
#include "index/TypeGroups.h"
#include "matrix/Matrix.h"
#include "util/Nfunction.h"

#include <xdrfile.h>

#include <iostream>
#include <vector>

int main()
{
    Nfunction lookup;
    std::cout << "Box " << lookup.Word_Searcher("Box", "settings.txt") << ", Solvent "
              << lookup.Word_Searcher_String("Solvent", "settings.txt") << "\n";

    Indexfilereader groups("groups.ndx");
    std::cout << "Group " << groups.GroupName << ":";
    for (int number : groups.Index)
        std::cout << " " << number;
    std::cout << "\n";

    Matrix m(2, 2);
    m.put(0, 0, 4);
    m.put(0, 1, 7);
    m.put(1, 0, 2);
    m.put(1, 1, 6);
    Matrix inverse = m.Inverse(m);
    inverse.print();

    beadcast::TypeGroups types;
    types.read("DPD\n    2\n    5  Pol   C2    5   1.000   2.000   3.000  0.0000  0.0000  0.0000\n"
               "    1  Pol    C    1   4.000   5.000   6.000  0.0000  0.0000  0.0000\n   8   8   8\n");
    std::cout << types.index_file();

    XDRFILE* trajectory = xdrfile_open("consumer.xtc", "w");
    if (!trajectory)
        return 1;
    matrix box = {{8, 0, 0}, {0, 8, 0}, {0, 0, 12}};
    float precision = 250;
    for (int step = 0; step < 2; ++step) {
        float time = 10.0f * (step + 1);
        const Beadcast::FrameResult written = Beadcast::write_a_plot_frame(
            {1.0, 2.5 + step}, {2.0, 3.5}, {3.0, 4.5}, trajectory, step, time, box, precision);
        if (written != Beadcast::FrameResult::Written)
            return 1;
    }
    std::cout << "Wrote 2 frames to consumer.xtc\n";
    return xdrfile_close(trajectory) == exdrOK ? 0 : 1;
}
