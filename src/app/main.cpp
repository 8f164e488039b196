#include "app/Job.h"
#include "os/KernelChoice.h"

#include <iostream>
#include <new>
#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    // A kernel forced for the run that it cannot have stops it before anything else.
    if (const std::string& refusal = beadcast::kernel_refusal(); !refusal.empty()) {
        std::cout << refusal << "\n";
        return 1;
    }
    // Started with the program's name alone, or with no words at all.
    if (argc <= 1) {
        std::cout << "Error: no input file and xtc file and output file name ";
        return 1;
    }
    // Memory that a frame cannot have skips that frame; outside a frame's work (the words, the
    // names) it ends the run, every output whole or untouched as the destructors leave it.
    try {
        std::vector<std::string> words(argv, argv + argc);
        Job run(words);
        return run.ExitStatus;
    } catch (const std::bad_alloc&) {
        std::cout << "\nError: not enough memory\n";
        return 1;
    }
}
