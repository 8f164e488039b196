#pragma once

#include <string_view>

// The bead types of a run, as the scene reader finds them and the writers name them. A plain table,
// so that readers and writers of any format build on it without building on each other.
namespace beadcast {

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

} // namespace beadcast
