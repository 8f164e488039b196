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

// The bead types: the colour word that names each in a scene, closing brace included, its type
// index, and the atom name the structure file gives its beads. Any other word is of unknown_type.
struct BeadType {
    std::string_view colour_word;
    int index;
    const char* atom_name;
};
inline constexpr BeadType bead_types[] = {
    {"Red}", 0, "C"},
    {"Orange}", 1, "O"},
    {"Yellow}", 2, "N"},
    {"Green}", 3, "C1"},
    {"Blue}", 4, "C2"},
    {"BlueViolet}", 5, "P"},
    {"Violet}", 6, "Na"},
    {"Cyan}", 7, "Na"},
    {"Magenta}", 8, "Na"},
    {"Gray05}", 9, "Na"},
    {"Gray10}", 10, "Na"},
    {"Gray15}", 11, "Na"},
};
inline constexpr int colour_count = static_cast<int>(sizeof bead_types / sizeof bead_types[0]);
// The type index of any other word: one past the colour words.
inline constexpr int unknown_type = colour_count;
// Type indices run from 0 to unknown_type.
inline constexpr int type_count = unknown_type + 1;
// The atom name of unknown_type, and of any index outside the table.
inline constexpr const char* unknown_atom_name = "Na";

static_assert(
    [] {
        for (int type = 0; type < colour_count; ++type)
            if (bead_types[type].index != type)
                return false;
        return true;
    }(),
    "a bead type's index is its place in the table");

// The atom name of a type index; that of unknown_type for any index outside the table.
constexpr const char* atom_name(int type)
{
    return static_cast<unsigned>(type) < static_cast<unsigned>(colour_count) ? bead_types[type].atom_name
                                                                              : unknown_atom_name;
}

// How messages name a type: the colour word without its brace, "unknown-colour" for unknown_type.
constexpr std::string_view colour_name(int type)
{
    if (static_cast<unsigned>(type) >= static_cast<unsigned>(colour_count))
        return "unknown-colour";
    const std::string_view word = bead_types[type].colour_word;
    return word.substr(0, word.size() - 1);
}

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
