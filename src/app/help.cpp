/*
 * Prints the usage screen to standard output as a side effect of constructing a help object, which
 * Argument does when "-h" is the only word after the program's name.
 */
#include "app/help.h"

#include <iostream>
#include <string>

help::help()
{
    // The count comes before the character: swapped, the call would still compile but give 45
    // copies of the letter O.
    const std::string rule(79, '-');
    // The text is fixed and takes nothing from Argument, so a changed option or default there has
    // to be edited here by hand.
    std::cout << "-----------------Velmoor---------" << "\n"
              << std::string(52, '-') << "\n"
              << "--- convert DPD output to a gro and xtc file which can be read by vmd  ----" << "\n"
              << "\n"
              << " For more information contact beadcast@example.org" << "\n"
              << std::string(51, '-') << "\n"
              << "\n"
              << "------------example for exacuting -------------------" << "\n"
              << "./beadcast -o output id 1001 -b 1000 -e 2000 -j 10000 " << "\n"
              << rule << "\n"
              << "  option    type        defult            description " << "\n"
              << rule << "\n"
              << "  -xtc       string     *.xtc         xtc file name " << "\n"
              << "  -b         int        1             first frame number " << "\n"
              << "  -e         int        1             last frame number " << "\n"
              << "  -j         int        1             jump between farme " << "\n"
              << "  -o         string     *.gro         output file name (contans error curvature and curvature energy) " << "\n"
              << rule << "\n"
              << "  Extra and fixed name Output files " << "\n"
              << rule << "\n"
              << "  output.gro         a gmx format file  " << "\n"
              << "  output.xtc       an xtc file  " << "\n";
}
