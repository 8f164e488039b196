#pragma once

#include <string_view>

// The bead types of a run, as the scene reader finds them and the writers name them. A plain table,
// so that readers and writers of any format build on it without building on each other.
namespace beadcast {

// A colour as red, green and blue, each from 0 to 1.
struct Rgb {
    double red, green, blue;
};

// The bead types: the colour word that names each in a scene, closing brace included, its type
// index, the atom name the structure file gives its beads, and the colour the viewers draw them in:
// the one POV-Ray's colors.inc declares for the word, as the scenes show it. Any other word is of
// unknown_type. The viewers' colour tables (viewers/beadcast.pml, viewers/beadcast.vmd and
// viewers/web/beadcast-view.js) are made from this one by tools/viewer_colours.cpp.
struct BeadType {
    std::string_view colour_word;
    int index;
    const char* atom_name;
    Rgb rgb;
};
inline constexpr BeadType bead_types[] = {
    {"Red}", 0, "C", {1.0, 0.0, 0.0}},
    {"Orange}", 1, "O", {1.0, 0.5, 0.0}},
    {"Yellow}", 2, "N", {1.0, 1.0, 0.0}},
    {"Green}", 3, "C1", {0.0, 1.0, 0.0}},
    {"Blue}", 4, "C2", {0.0, 0.0, 1.0}},
    {"BlueViolet}", 5, "P", {0.62352, 0.372549, 0.623529}},
    {"Violet}", 6, "Na", {0.309804, 0.184314, 0.309804}},
    {"Cyan}", 7, "Na", {0.0, 1.0, 1.0}},
    {"Magenta}", 8, "Na", {1.0, 0.0, 1.0}},
    {"Gray05}", 9, "Na", {0.05, 0.05, 0.05}},
    {"Gray10}", 10, "Na", {0.10, 0.10, 0.10}},
    {"Gray15}", 11, "Na", {0.15, 0.15, 0.15}},
};
inline constexpr int colour_count = static_cast<int>(sizeof bead_types / sizeof bead_types[0]);
// The type index of any other word: one past the colour words.
inline constexpr int unknown_type = colour_count;
// Type indices run from 0 to unknown_type.
inline constexpr int type_count = unknown_type + 1;
// The atom name of unknown_type, and of any index outside the table.
inline constexpr const char* unknown_atom_name = "Na";
// The viewers' colour for unknown_type: white, which none of the colour words is.
inline constexpr Rgb unknown_rgb = {1.0, 1.0, 1.0};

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
