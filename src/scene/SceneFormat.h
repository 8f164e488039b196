#pragma once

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

// The colour words, in the order of their type index.
inline constexpr std::string_view colour_words[] = {
    "Red}", "Orange}", "Yellow}", "Green}", "Blue}", "BlueViolet}",
    "Violet}", "Cyan}", "Magenta}", "Gray05}", "Gray10}", "Gray15}",
};
inline constexpr int colour_count = static_cast<int>(sizeof colour_words / sizeof colour_words[0]);
// The type index of any other word: one past the colour words.
inline constexpr int unknown_type = colour_count;
// Type indices run from 0 to unknown_type.
inline constexpr int type_count = unknown_type + 1;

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

} // namespace beadcast
