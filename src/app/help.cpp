/*
 * Prints the help screen to standard output as fixed text. Argument constructs a help object when
 * -h or --help is the only word after the program's name, and Job then ends with status 0. The
 * defaults shown here are typed in, not taken from Argument's initializers, so a change to either
 * must be made in both.
 */
#include "app/help.h"

#include <iostream>
#include <string>

// The option rows name what the parser reads: each option, the type the converter reads its value
// as, its default and what it means, in columns that start at 2, 13, 24 and 38.
help::help()
{
    // The parentheses matter: with braces, 79 would be taken as a character and the string would
    // hold two characters instead of 79 dashes.
    const std::string rule(79, '-');
    // The example command covers 1001 frames, since -e is included, with scene numbers from 1000 x
    // 10000 = 10000000 to 20000000.
    std::cout << "-----------------Velmoor---------" << "\n"
              << std::string(52, '-') << "\n"
              << "--- convert DPD output to a gro and xtc file which can be read by vmd  ----" << "\n"
              << "\n"
              << " For more information contact beadcast@example.org" << "\n"
              << std::string(51, '-') << "\n"
              << "\n"
              << "------------example for exacuting -------------------" << "\n"
              << "beadcast -o output -id 1001 -b 1000 -e 2000 -j 10000 " << "\n"
              << rule << "\n"
              << "  option    type        defult            description " << "\n"
              << rule << "\n"
              << "  -o         string     output        base name of the output files: NAME.gro (first frame) and NAME.xtc (every frame) " << "\n"
              << "  -id        string     (empty)       run identifier: the scenes read are tarsel.ID.con.NUMBER000.pov " << "\n"
              << "  -b         int        1000          first frame number " << "\n"
              << "  -e         int        10000         last frame number, converted too " << "\n"
              << "  -j         int        1000          jump: the NUMBER in a scene's name is frame number x jump " << "\n"
              << rule << "\n"
              << "  Extra and fixed name Output files " << "\n"
              << rule << "\n"
              << "  output.gro         a gmx format file  " << "\n"
              << "  output.xtc       an xtc file  " << "\n";
}
