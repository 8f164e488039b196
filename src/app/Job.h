#pragma once

#include <string>
#include <vector>

// One run of the program: parses the words and, when they allow it, runs the conversion.
class Job {
public:
    explicit Job(std::vector<std::string> words);
    virtual ~Job() = default;

    // 0 when the run did all it was asked, 1 when it reported an error, 128 + the signal's number
    // when a signal stopped the conversion.
    int ExitStatus = 0;

private:
    std::vector<std::string> Unused; // never filled
};
