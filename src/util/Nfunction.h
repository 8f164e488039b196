#pragma once

#include <string>

// Small text and number helpers. Callers keep one as a local of the function that needs it.
class Nfunction {
public:
    int Stop;         // end flag of the keyword scan
    double Number;    // the number read after a keyword
    std::string Word; // the token the keyword scan read last

    // Six significant digits in the general ("%g") style: 1000 -> "1000", 1000000 -> "1e+06".
    std::string Int_to_String(double value);
    // atoi's rules (blanks, one sign, digits, the rest ignored), clamped to the int range.
    int String_to_Int(std::string text);
    // n! in wrapping 32-bit arithmetic; 1 for every n below 2.
    int AFactor(int n);
};
