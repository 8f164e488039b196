#pragma once

#include "frame/BeadTypes.h"

#include <cstddef>
#include <string_view>

// The layout of a scene file of the simulation, as the word-by-word reads take it. Everything that
// reads scenes faster is held to these definitions.
//
// Lines 1 to 18 are skipped. Line 19 holds the box: five words, then its three edge lengths, each of
// the last two after one separator character. Three more lines follow, then the bead records, each
// of 17 tokens:
//
//     sphere { < x, y, z > 0.35 texture { pigment {color Red} } }
//
// x, y and z are the tokens at positions 4, 6 and 8 (a number may share its word with the comma
// after it) and the colour word, closing brace included, is the token at position 15.
namespace beadcast {

class SceneCursor;

// A record is at least this long with the white space after it: 14 words or more (a number may
// share its word with the token after it), each of one byte and one of white space.
inline constexpr std::size_t shortest_record = 28;

// The type index of a word: that of its colour word, unknown_type for any other word.
int type_index(std::string_view word);

// Lines 1 to 22. The box numbers are read into box[0, 3), which should hold zeros: a number that
// cannot be read leaves its value, and nothing after it is read. False then: no records follow.
bool read_header(SceneCursor& cursor, double* box);

// One bead record. False when a read fails.
bool read_record(SceneCursor& cursor, double& x, double& y, double& z, std::string_view& colour);

// How reading one record from the start of a piece of text ended.
enum class RecordRead {
    Complete, // read, with its length
    Failed,   // not a record: a read failed before the end of the text
    // The reads looked as far as the end of the text, which is not the end of the file: more of
    // the file could change what the record is.
    NeedsMore,
};
// One bead record from the start of text: its centre, the type index of its colour word and its
// length. `file_ends` says that the text runs to the end of the file, so that nothing can follow it.
RecordRead read_complete_record(std::string_view text, bool file_ends, double (&centre)[3], int& type,
                                std::size_t& length);

} // namespace beadcast
