#pragma once

#include "scene/ShortDecimal.h"

#include <charconv>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace beadcast {

// White space as the scene reader sees it: blank, tab, LF, CR, vertical tab, form feed.
struct SpaceTable {
    bool flags[256] = {};
    constexpr SpaceTable()
    {
        for (const char c : {' ', '\t', '\n', '\v', '\f', '\r'})
            flags[static_cast<unsigned char>(c)] = true;
    }
    constexpr bool operator[](unsigned char c) const { return flags[c]; }
};
inline constexpr SpaceTable space_table{};

// A cursor over the text of a scene file with the four reads the layout is made of:
// skip a line, a word, a number and a single character. Every read skips white space first
// (blank, tab, LF, CR, vertical tab, form feed) and returns false when it finds nothing to read.
// When the text is only the part of a file read so far, reached_end() tells whether a read looked
// as far as its end, so that more of the file could have changed what it read.
class SceneCursor {
public:
    explicit SceneCursor(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

    // Everything up to and including the next line feed.
    bool skip_line()
    {
        if (at_ == end_)
            return false;
        const void* feed = std::char_traits<char>::find(at_, static_cast<std::size_t>(end_ - at_), '\n');
        at_ = feed ? static_cast<const char*>(feed) + 1 : end_;
        reached_end_ |= at_ == end_;
        return true;
    }

    bool skip_word()
    {
        std::string_view word;
        return next_word(word);
    }

    bool next_word(std::string_view& word)
    {
        skip_space();
        const char* start = at_;
        while (at_ != end_ && !is_space(*at_))
            ++at_;
        word = std::string_view(start, static_cast<std::size_t>(at_ - start));
        reached_end_ |= at_ == end_;
        return at_ != start;
    }

    bool skip_char()
    {
        skip_space();
        if (at_ == end_)
            return false;
        ++at_;
        reached_end_ |= at_ == end_;
        return true;
    }

    // The longest run that forms a decimal number: optional sign, digits with an optional fraction,
    // optional exponent. "nan", "inf" and hexadecimal forms are not numbers here; neither is a value
    // beyond the range of a double. What cannot continue the number stays unread.
    bool next_number(double& value)
    {
        skip_space();
        const char* start = at_;
        const char* p = at_;
        if (p != end_ && (*p == '+' || *p == '-'))
            ++p;
        // The digits are gathered on the way; they are used only when there are at most 15 of them.
        std::uint64_t mantissa = 0;
        const char* digits = p;
        while (p != end_ && is_digit(*p))
            mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
        std::size_t count = static_cast<std::size_t>(p - digits);
        std::size_t places = 0;
        if (p != end_ && *p == '.') {
            const char* fraction = ++p;
            while (p != end_ && is_digit(*p))
                mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
            places = static_cast<std::size_t>(p - fraction);
            count += places;
        }
        reached_end_ |= p == end_;
        if (count == 0)
            return false;
        bool exponent_read = false;
        if (p != end_ && (*p == 'e' || *p == 'E')) {
            const char* e = p + 1;
            if (e != end_ && (*e == '+' || *e == '-'))
                ++e;
            const char* exponent = e;
            while (e != end_ && is_digit(*e))
                ++e;
            reached_end_ |= e == end_;
            if (e != exponent) {
                p = e;
                exponent_read = true;
            }
        }
        if (short_decimals_exact && !exponent_read && count <= 15) {
            const double magnitude = short_decimal(mantissa, places);
            value = *start == '-' ? -magnitude : magnitude;
            at_ = p;
            return true;
        }
        // from_chars takes no leading plus.
        const char* number = *start == '+' ? start + 1 : start;
        const auto [stop, error] = std::from_chars(number, p, value);
        if (error == std::errc::result_out_of_range) {
            // Too large fails; too small underflows to zero or a subnormal as strtod gives it.
            const std::string copy(number, p);
            const double rounded = std::strtod(copy.c_str(), nullptr);
            if (std::isinf(rounded))
                return false;
            value = rounded;
        } else if (error != std::errc() || stop != p) {
            return false;
        }
        at_ = p;
        return true;
    }

    static bool is_space(char c) { return space_table[static_cast<unsigned char>(c)]; }

    // Where the next read starts.
    const char* position() const { return at_; }
    bool reached_end() const { return reached_end_; }

private:
    static bool is_digit(char c) { return c >= '0' && c <= '9'; }

    void skip_space()
    {
        while (at_ != end_ && is_space(*at_))
            ++at_;
        reached_end_ |= at_ == end_;
    }

    const char* at_;
    const char* end_;
    bool reached_end_ = false;
};

} // namespace beadcast
