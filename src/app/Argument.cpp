/*
 * Turns the command line's words into the option record: defaults first, then name and value pairs
 * from left to right, so a repeated option keeps its last value. Job starts the conversion only if
 * Status is still 1 afterwards.
 */
#include "app/Argument.h"

#include "app/help.h"

#include <iostream>

namespace {
const char* const hint = "For more information and tips execute beadcast -h";
}

Argument::Argument(std::vector<std::string> words)
    : Arguments(std::move(words)), OutputName("output"), FirstFrame("1000"), LastFrame("10000"),
      Jump("1000"), Status(1)
{
    if (!Arguments.empty())
        ProgramName = Arguments.front();
    const std::size_t n = Arguments.size();

    // The count includes the program's name: 29 words after it still pass, 30 do not.
    if (n >= 31) {
        std::cout << "Error: to many argument " << "\n" << hint << "\n";
        Status = 0;
        return;
    }
    if (n == 2) {
        if (Arguments[1] == "-h" || Arguments[1] == "--help") {
            help screen;
            HelpShown = true;
        } else {
            std::cout << "Error:  " << Arguments[1];
        }
        Status = 0;
        return;
    }

    // Options stand at every second word; a stray word shifts every later option onto a value.
    for (std::size_t at = 1; at < n; at += 2) {
        const std::string& option = Arguments[at];
        std::string* field = nullptr;
        if (option == "-o")
            field = &OutputName;
        else if (option == "-b")
            field = &FirstFrame;
        else if (option == "-e")
            field = &LastFrame;
        else if (option == "-j")
            field = &Jump;
        else if (option == "-id")
            field = &RunID;

        if (!field) {
            std::cout << "Error: wrong command :" << option << "\n" << hint << "\n";
            // The scan goes on after an unknown option, so "-x 1 -y 2" gets a message for -x and
            // another for -y.
            Status = 0;
        } else if (at + 1 == n) {
            // An option in last place has no value: for "-o out -b", n is 4 and at is 3, and
            // Arguments[4] must not be read.
            std::cout << "Error:  " << option;
            Status = 0;
            return;
        } else {
            *field = Arguments[at + 1];
        }
    }
}
