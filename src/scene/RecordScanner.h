#pragma once

#include "SceneCursor.h"

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The quick way through one bead record of the usual shape. It looks at the next Span bytes once,
// marks which of them are white space, and takes the start and end of every word from those marks
// instead of testing byte after byte. It reads exactly what the cursor's word and number reads would
// read, and gives up, leaving the record to the cursor, whenever it could differ: a record that
// reaches the end of the span, a number with an exponent or with more than 15 digits, a number
// position that holds no number.
class RecordScanner {
public:
    static constexpr unsigned Span = 128;

    struct Record {
        double x, y, z;
        std::string_view colour;
    };

    // Reads the record that starts at `text`, of which at least Span bytes are readable. Returns
    // the length it took, up to the white space after its 17th token, or 0 to leave it to the cursor.
    static std::size_t scan(const char* text, Record& record)
    {
        const Words words(text);
        // Positions 1 to 3 are whole words. A number takes the start of the next word; the word after
        // it is the rest of that word, or the following word when the number took all of it.
        unsigned word = 3;
        double* const centre[] = {&record.x, &record.y, &record.z};
        for (double* value : centre) {
            if (word >= words.complete)
                return 0;
            const unsigned end = number(text, words.start(word), *value);
            if (end == 0)
                return 0;
            word += end == words.end[word] ? 2 : 1;
        }
        // Positions 10 to 14, the colour word at 15, then 16 and 17.
        word += 5;
        if (word + 2 >= words.complete)
            return 0;
        const unsigned colour = words.start(word);
        record.colour = std::string_view(text + colour, words.end[word] - colour);
        return words.end[word + 2];
    }

private:

    // Where the white space after each of the first words of the span begins, for the words that
    // end inside the span (`complete` of them, at most Enough), and where each word starts.
    class Words {
    public:
        static constexpr unsigned Enough = 24;

        explicit Words(const char* text) : word_low_(~space_marks(text)), word_high_(~space_marks(text + 64))
        {
            // White space that follows a word byte ends a word.
            const std::uint64_t before_high = (word_high_ << 1) | (word_low_ >> 63);
            complete = take(~word_low_ & (word_low_ << 1), 0, 0);
            complete = take(~word_high_ & before_high, 64, complete);
        }

        // The first word byte after the end of the word before; the text starts on white space or
        // at the start of a word.
        unsigned start(unsigned word) const
        {
            const unsigned from = word == 0 ? 0 : end[word - 1];
            if (from < 64) {
                const std::uint64_t rest = word_low_ >> from;
                if (rest)
                    return from + static_cast<unsigned>(__builtin_ctzll(rest));
            }
            const unsigned high_from = from < 64 ? 0 : from - 64;
            return 64 + high_from + static_cast<unsigned>(__builtin_ctzll(word_high_ >> high_from));
        }

        unsigned char end[Enough];
        unsigned complete = 0;

    private:
        unsigned take(std::uint64_t marks, unsigned offset, unsigned count)
        {
            for (; marks && count < Enough; marks &= marks - 1)
                end[count++] = static_cast<unsigned char>(offset + static_cast<unsigned>(__builtin_ctzll(marks)));
            return count;
        }

        std::uint64_t word_low_, word_high_;
    };

    // One bit per byte of 64, set for white space.
    static std::uint64_t space_marks(const char* text)
    {
#if defined(__SSE2__)
        // Blank, or tab to carriage return (9 to 13), which one unsigned comparison finds.
        const __m128i blank = _mm_set1_epi8(' ');
        const __m128i tab = _mm_set1_epi8('\t');
        const __m128i four = _mm_set1_epi8(4);
        std::uint64_t marks = 0;
        for (int part = 0; part < 4; ++part) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16 * part));
            const __m128i control = _mm_sub_epi8(bytes, tab);
            const __m128i is_control = _mm_cmpeq_epi8(_mm_min_epu8(control, four), control);
            const __m128i is_space = _mm_or_si128(_mm_cmpeq_epi8(bytes, blank), is_control);
            marks |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(is_space))) << (16 * part);
        }
        return marks;
#else
        std::uint64_t marks = 0;
        for (unsigned i = 0; i < 64; ++i)
            marks |= static_cast<std::uint64_t>(SceneCursor::is_space(text[i])) << i;
        return marks;
#endif
    }

    // A number of at most 15 digits and no exponent at the start of a complete word: sign, digits,
    // fraction. Returns where it ends, or 0 for the forms left to the cursor, which gives the same
    // double for these (one exact division) and reads every other form.
    static unsigned number(const char* text, unsigned p, double& value)
    {
        const bool negative = text[p] == '-';
        if (text[p] == '+' || text[p] == '-')
            ++p;
        std::uint64_t mantissa = 0;
        unsigned count = 0;
        while (digit(text[p]) && count <= 15) {
            mantissa = mantissa * 10 + static_cast<unsigned>(text[p++] - '0');
            ++count;
        }
        unsigned places = 0;
        if (text[p] == '.') {
            ++p;
            while (digit(text[p]) && count <= 15) {
                mantissa = mantissa * 10 + static_cast<unsigned>(text[p++] - '0');
                ++count;
                ++places;
            }
        }
        if (count == 0 || count > 15 || text[p] == 'e' || text[p] == 'E')
            return 0;
#if FLT_EVAL_METHOD == 0
        const double magnitude = scene_text::short_decimal(mantissa, places);
        value = negative ? -magnitude : magnitude;
        return p;
#else
        (void)value;
        return 0;
#endif
    }

    static bool digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }
};
