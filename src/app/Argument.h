#pragma once

#include <string>
#include <vector>

// The option record: every value kept as the text that was typed. Parsing happens in the
// constructor, which also prints every command-line message and, for "-h" or "--help" alone, the
// help screen.
class Argument {
public:
    std::vector<std::string> Arguments; // every word, the program's name first
    std::string ProgramName;
    std::string RunID;
    std::string OutputName;
    std::string FirstFrame;
    std::string LastFrame;
    std::string Jump;
    int Status;              // 1 while the run may go on, 0 once it must stop
    bool HelpShown = false;  // the stop was the help screen, not an error

    explicit Argument(std::vector<std::string> words);
    virtual ~Argument() = default;
};
