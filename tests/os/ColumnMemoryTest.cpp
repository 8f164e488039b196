// Columns grown through resize_column hold what resize() would leave: the values before, zeros
// after, whether the room is new (its pages made at once) or kept from an earlier size; room taken
// through reserve_column changes no value.

#include "os/ColumnMemory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// A value of its own for every place, so that a page lost or moved shows.
double value_at(std::size_t place)
{
    return static_cast<double>(place) * 0.5 + 1.0;
}

TEST(ColumnMemory, ResizeKeepsTheValuesAndZeroesTheRest)
{
    // Sizes in doubles: within a page, across many pages, grown, shrunk and grown again within the
    // room kept.
    const std::vector<std::size_t> sizes = {0, 3, 1000, 513, 700000, 1, 1500000, 650000, 1500000};
    std::vector<double> column;
    std::size_t filled = 0; // places written since the last shrink
    for (const std::size_t size : sizes) {
        SCOPED_TRACE("size " + std::to_string(size));
        const std::size_t before = column.size();
        beadcast::resize_column(column, size);
        ASSERT_EQ(column.size(), size);
        for (std::size_t place = 0; place < size; ++place) {
            const double expected = place < before && place < filled ? value_at(place) : 0.0;
            if (column[place] != expected) {
                ADD_FAILURE() << "place " << place << " holds " << column[place] << ", not " << expected;
                break;
            }
        }
        for (std::size_t place = 0; place < size; ++place)
            column[place] = value_at(place);
        filled = size;
    }
}

TEST(ColumnMemory, ReservingKeepsTheValuesAndTheRoomTakesWhatComes)
{
    // Room within a page, across many pages, less than the column holds, and more again.
    const std::vector<std::size_t> rooms = {3, 700000, 10, 1500000};
    std::vector<double> column = {value_at(0), value_at(1)};
    for (const std::size_t room : rooms) {
        SCOPED_TRACE("room for " + std::to_string(room));
        const std::size_t held = column.size();
        beadcast::reserve_column(column, room);
        ASSERT_EQ(column.size(), held);
        ASSERT_GE(column.capacity(), room);
        while (column.size() < room)
            column.push_back(value_at(column.size()));
        for (std::size_t place = 0; place < column.size(); ++place)
            if (column[place] != value_at(place)) {
                ADD_FAILURE() << "place " << place << " holds " << column[place];
                break;
            }
    }
}

TEST(ColumnMemory, MakingPagesOfAnyRangeChangesNoValue)
{
    // Ranges that hold no whole page, begin or end inside one, or cover many.
    std::vector<std::uint8_t> memory(std::size_t{5} << 20);
    for (std::size_t place = 0; place < memory.size(); ++place)
        memory[place] = static_cast<std::uint8_t>(place * 7);
    const std::size_t ranges[][2] = {{0, 0}, {1, 10}, {4095, 2}, {100, 4096}, {0, memory.size()}, {12345, 4u << 20}};
    for (const auto& range : ranges) {
        SCOPED_TRACE("from " + std::to_string(range[0]) + ", " + std::to_string(range[1]) + " bytes");
        beadcast::make_pages(memory.data() + range[0], range[1]);
    }
    for (std::size_t place = 0; place < memory.size(); ++place)
        if (memory[place] != static_cast<std::uint8_t>(place * 7)) {
            ADD_FAILURE() << "byte " << place << " changed";
            break;
        }
}

} // namespace
