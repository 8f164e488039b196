#pragma once

#include <iosfwd>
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

    // The number after the first whole-token occurrence of `keyword` in the file, read as the
    // stream reads a double (so "12abc" gives 12, and "inf", "nan" or an overflowing exponent give 0).
    // 0 without a message when nothing readable follows; "There is no command" + keyword, with no
    // line end, when the keyword is missing, stands at the very end of the file with no line end
    // after it, or the file cannot be read.
    double Word_Searcher(std::string keyword, std::string fileName);
    // The token after the first whole-token occurrence of `keyword`; empty when none follows.
    // "this command was not found " + keyword, with no line end, when the keyword counts as not found.
    std::string Word_Searcher_String(std::string keyword, std::string fileName);

private:
    // Scans `file` token by token into Word up to the first token equal to `keyword`; true when
    // the keyword was found with the stream still readable after it.
    bool FindKeyword(std::istream& file, const std::string& keyword);
};
