#pragma once

#include <iostream>
#include <sstream>
#include <string>

// Collects everything written to std::cout while it lives, and puts the stream's buffer and
// format back when it goes, also when a test leaves by an exception.
class CoutCapture {
public:
    CoutCapture() : saved(std::cout.rdbuf(captured.rdbuf())), savedFlags(std::cout.flags()),
                    savedPrecision(std::cout.precision()) {}
    ~CoutCapture()
    {
        std::cout.rdbuf(saved);
        std::cout.flags(savedFlags);
        std::cout.precision(savedPrecision);
    }
    CoutCapture(const CoutCapture&) = delete;
    CoutCapture& operator=(const CoutCapture&) = delete;

    std::string text() const { return captured.str(); }

private:
    std::ostringstream captured;
    std::streambuf* saved;
    std::ios::fmtflags savedFlags;
    std::streamsize savedPrecision;
};
