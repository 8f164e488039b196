#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

class SceneCursor;

// The quick way through a run of bead records of the usual shape. It marks where every word of a
// stretch of text starts, many bytes at a time, and reads each record from those starts: the numbers
// where the layout puts them and the colour word. It reads exactly what the word-by-word reads of
// SceneCursor would read, and stops, leaving the record to the cursor, wherever it could differ: a
// number with an exponent or with more digits than the kernel takes (up to 15; seven on each side
// of the point for the portable one), no number at all where one belongs, and a record that may go
// on past the text it was given.
class RecordScanner {
public:
    // Bytes after the end of the text that the scanner may load (and ignore): the buffer must hold them.
    static constexpr std::size_t Padding = 64;
    // A record is at least this long with the white space after it: 14 words or more (a number may
    // share its word with the token after it), each of one byte and one of white space.
    static constexpr std::size_t ShortestRecord = 28;

    // The records read so far, in file order, with room that lasts from one scene to the next.
    class Records {
    public:
        static constexpr int TypeCount = 13;

        // Writes records after those held, into room made beforehand; settle() makes them held.
        struct Writer {
            double* x;
            double* y;
            double* z;
            unsigned char* type;
            std::size_t size;
            std::array<std::size_t, TypeCount> count;

            void append(double at_x, double at_y, double at_z, int type_index)
            {
                x[size] = at_x;
                y[size] = at_y;
                z[size] = at_z;
                type[size] = static_cast<unsigned char>(type_index);
                ++count[static_cast<std::size_t>(type_index)];
                ++size;
            }
        };

        void clear()
        {
            size_ = 0;
            count.fill(0);
        }
        std::size_t size() const { return size_; }
        // Room for `total` records in all.
        void reserve(std::size_t total)
        {
            if (total > size_)
                make_room(total - size_);
        }
        // A writer with room for `more` records.
        Writer writer(std::size_t more)
        {
            make_room(more);
            return {x_.get(), y_.get(), z_.get(), type_.get(), size_, {}};
        }
        void settle(const Writer& written)
        {
            size_ = written.size;
            for (std::size_t type = 0; type < count.size(); ++type)
                count[type] += written.count[type];
        }
        void append(double x, double y, double z, int type)
        {
            Writer one = writer(1);
            one.append(x, y, z, type);
            settle(one);
        }
        const double* x() const { return x_.get(); }
        const double* y() const { return y_.get(); }
        const double* z() const { return z_.get(); }
        const unsigned char* type() const { return type_.get(); }

        // How many records of each type index.
        std::array<std::size_t, TypeCount> count{};

    private:
        void make_room(std::size_t more);

        std::unique_ptr<double[]> x_, y_, z_;
        std::unique_ptr<unsigned char[]> type_;
        std::size_t size_ = 0;
        std::size_t capacity_ = 0;
    };

    // The portable kernel runs on any processor; the wide one (AVX2) reads the same faster where
    // the processor has it, and the portable one is taken in its place where the processor lacks it.
    enum class Kernel { Portable, Wide };
    static Kernel best_kernel();

    enum class Stop {
        // Fewer words are left than the next record may need: more of the file may complete it.
        EndOfText,
        // The next record is one the cursor has to read.
        Unusual,
    };
    struct Result {
        std::size_t length; // of the records read; the next one starts there
        Stop stop;
    };

    // Reads records from the start of text, which stands at white space or at the start of a word,
    // and appends them to records. `length` bytes of text are given and Padding more readable.
    static Result scan(const char* text, std::size_t length, Records& records, Kernel kernel = best_kernel());

    // The word-by-word reading of one bead record: 17 tokens, x, y and z at positions 4, 6 and 8 and
    // the colour word at 15. False when a read fails.
    static bool read_record(SceneCursor& cursor, double& x, double& y, double& z, std::string_view& colour);

    // The type index of a word: 0 to 11 for the twelve colour words, 12 for any other.
    static int type_of(std::string_view word);

    // The type index of the colour word that starts at `word`, which ends at white space inside
    // `word`'s 16 bytes or is longer; those 16 bytes must be readable.
    static int colour_type(const char* word);
};
