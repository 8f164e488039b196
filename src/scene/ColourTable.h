#pragma once

#include "scene/SceneFormat.h"

#include <cstdint>

namespace beadcast {

// The colour words, placed by a multiplicative hash of their first eight bytes (fewer if shorter)
// and their length, which sends no two to one slot: the type index of a word is one look-up and
// one comparison. The record scanner's kernels take the same slots, from bytes already loaded.
class ColourTable {
public:
    struct Colour {
        char text[16];   // zeros after the word
        unsigned length; // 0 for a free slot
        int type;
    };
    static constexpr unsigned slots = 16;

    constexpr ColourTable()
    {
        for (int type = 0; type < colour_count; ++type) {
            const std::string_view word = bead_types[type].colour_word;
            const auto length = static_cast<unsigned>(word.size());
            std::uint64_t head = 0;
            for (unsigned i = 0; i < length && i < 8; ++i)
                head |= static_cast<std::uint64_t>(static_cast<unsigned char>(word[i])) << (8 * i);
            Colour& colour = slot[slot_of(head, length)];
            placed = placed && colour.length == 0 && length > 0 && length < sizeof colour.text;
            for (unsigned i = 0; i < length && i < sizeof colour.text; ++i)
                colour.text[i] = word[i];
            colour.length = length;
            colour.type = type;
        }
    }

    // The slot of a word of `length` bytes whose first eight (fewer if shorter, zeros after them)
    // are `head`, the first byte the lowest. Always inlined: the wide kernel calls it from code
    // compiled for other processors, whose out-of-line copy must not be the one every caller takes.
    [[gnu::always_inline]] static constexpr unsigned slot_of(std::uint64_t head, unsigned length)
    {
        return static_cast<unsigned>(((head ^ length) * 0x9be3cecb8c497c69u) >> 60);
    }

    Colour slot[slots] = {};
    // Every colour word has a slot of its own, and is neither empty nor as long as a slot's text.
    bool placed = true;
};

inline constexpr ColourTable colour_table{};
static_assert(colour_table.placed, "two colour words share a slot, or one does not fit it");

} // namespace beadcast
