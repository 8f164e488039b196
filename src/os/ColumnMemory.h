#pragma once

#include <cstddef>
#include <vector>

namespace beadcast {

// Memory for columns of a frame, which a run first writes in full at once. Written page by page,
// fresh memory takes a fault for every page of 4 KiB: some 2,000 at 100,000 beads, 20,000 at a
// million, a tenth of a one-frame run.

// Makes the pages of [data, data + bytes) at once, writable, as the first writes would, in one
// system call instead of a fault each. A hint only: where the system refuses it, nothing changes
// but the speed.
void make_pages(const void* data, std::size_t bytes);

// Resizes the column as resize() does; where it has to make room for that, the pages of the part
// that the new size fills are made at once. Room made once is kept, so a
// column that keeps its size from frame to frame does this once.
template <typename T> void resize_column(std::vector<T>& column, std::size_t size)
{
    if (size > column.capacity()) {
        column.reserve(size);
        make_pages(column.data() + column.size(), (size - column.size()) * sizeof(T));
    }
    column.resize(size);
}

// Takes room for `capacity` elements as reserve() does; where it has to make room, the pages of
// all of it beyond the elements held are made at once, for a column that then grows into it.
template <typename T> void reserve_column(std::vector<T>& column, std::size_t capacity)
{
    if (capacity > column.capacity()) {
        column.reserve(capacity);
        make_pages(column.data() + column.size(), (capacity - column.size()) * sizeof(T));
    }
}

} // namespace beadcast
