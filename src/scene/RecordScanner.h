#pragma once

#include "os/KernelChoice.h"

#include <cstddef>

namespace beadcast {

class RecordColumns;

// The quick way through a run of bead records of the usual shape. It marks where every word of a
// stretch of text starts, many bytes at a time, and reads each record from those starts: the numbers
// where the layout puts them and the colour word. It reads exactly what read_record of the scene
// format reads, and stops, leaving the record to the word-by-word reads, wherever it could differ: a
// number with an exponent or with more digits than the kernel takes (up to 15; seven on each side
// of the point for the portable one), a number with a plus sign (for the wide one), no number at all
// where one belongs, and a record that may go on past the text it was given.
class RecordScanner {
public:
    // Bytes after the end of the text that the scanner may load (and ignore): the buffer must hold them.
    static constexpr std::size_t Padding = 64;

    // The portable kernel runs on any processor; the wide one (AVX2) and the widest (AVX-512) read
    // the same faster where the processor has what they use (os/KernelChoice.h). A kernel asked for
    // that the processor lacks is replaced by the portable one.
    using Kernel = beadcast::Kernel;
    static Kernel chosen_kernel() { return beadcast::chosen_kernel(KernelFamily::Scanner); }
    static bool supported(Kernel kernel) { return runs(KernelFamily::Scanner, kernel); }

    enum class Stop {
        // Fewer words are left than the next record may need: more of the file may complete it.
        EndOfText,
        // The next record is one the word-by-word reads have to read.
        Unusual,
    };
    struct Result {
        std::size_t length; // of the records read; the next one starts there
        Stop stop;
    };

    // Reads records from the start of text, which stands at white space or at the start of a word,
    // and appends them to records. `length` bytes of text are given and Padding more readable.
    static Result scan(const char* text, std::size_t length, RecordColumns& records, Kernel kernel = chosen_kernel());

    // The type index of the colour word that starts at `word`, as the kernel reads it: the word ends
    // at white space inside `word`'s 16 bytes or is longer; those 16 bytes must be readable.
    static int colour_type(const char* word, Kernel kernel = chosen_kernel());
};

} // namespace beadcast
