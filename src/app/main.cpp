#include "app/Job.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    // Started with the program's name alone, or with no words at all.
    if (argc <= 1) {
        std::cout << "Error: no input file and xtc file and output file name ";
        return 1;
    }
    std::vector<std::string> words(argv, argv + argc);
    Job run(words);
    return run.ExitStatus;
}
