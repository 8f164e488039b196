/*
 * Reads the scene layout token by token through a SceneCursor, whose position carries over from
 * one read to the next. The header read must come first, as it leaves the cursor where the records
 * start. For text that may be cut short, a record is read from its start with a new cursor, and
 * its colour word is then looked up in the colour table.
 */
#include "scene/SceneFormat.h"

#include "scene/ColourTable.h"
#include "scene/SceneCursor.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace beadcast {

int type_index(std::string_view word)
{
    // A free slot has length 0; no colour word is empty or as long as 16 bytes.
    if (word.empty() || word.size() >= sizeof ColourTable::Colour::text)
        return unknown_type;
    const auto length = static_cast<unsigned>(word.size());
    // Zeroed first, since a word under 8 bytes fills only part of it: "Red}" copies 4 bytes and
    // leaves 4 zero.
    std::uint64_t head = 0;
    std::memcpy(&head, word.data(), std::min(length, 8u));
    const ColourTable::Colour& colour = colour_table.slot[ColourTable::slot_of(head, length)];
    // The slot alone proves nothing, as other words can lead to it, so length and bytes must match
    // too.
    return colour.length == length && std::memcmp(word.data(), colour.text, length) == 0 ? colour.type
                                                                                          : unknown_type;
}

bool read_header(SceneCursor& cursor, double* box)
{
    // Results are ignored: in a text that ends early, the word reads below fail.
    for (int line = 1; line <= 18; ++line)
        cursor.skip_line();
    for (int word = 0; word < 5; ++word)
        if (!cursor.skip_word())
            return false;
    for (int axis = 0; axis < 3; ++axis)
        if (!((axis == 0 || cursor.skip_char()) && cursor.next_number(box[axis])))
            return false;
    // The rest of line 19, then lines 20 to 22.
    for (int line = 19; line <= 22; ++line)
        cursor.skip_line();
    return true;
}

bool read_record(SceneCursor& cursor, double& x, double& y, double& z, std::string_view& colour)
{
    // A number stops before its comma, so "1.5," and "1.5 ," both leave "," for skip_word.
    if (!(cursor.skip_word() && cursor.skip_word() && cursor.skip_word() && cursor.next_number(x) &&
          cursor.skip_word() && cursor.next_number(y) && cursor.skip_word() && cursor.next_number(z)))
        return false;
    for (int position = 9; position <= 14; ++position)
        if (!cursor.skip_word())
            return false;
    return cursor.next_word(colour) && cursor.skip_word() && cursor.skip_word();
}

RecordRead read_complete_record(std::string_view text, bool file_ends, double (&centre)[3], int& type,
                                std::size_t& length)
{
    SceneCursor cursor(text);
    std::string_view colour;
    const bool read = read_record(cursor, centre[0], centre[1], centre[2], colour);
    // Tested before the result: at a cut, a failed read may yet succeed and a word that was read
    // may go on.
    if (cursor.reached_end() && !file_ends)
        return RecordRead::NeedsMore;
    if (!read)
        return RecordRead::Failed;
    type = type_index(colour);
    length = static_cast<std::size_t>(cursor.position() - text.data());
    return RecordRead::Complete;
}

} // namespace beadcast
