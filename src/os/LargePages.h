#pragma once

#include <cstddef>
#include <vector>

namespace beadcast {

// Asks the system to back the memory [data, data + bytes) with large pages (2 MiB on x86-64) when
// it is first written, where the system offers them and the memory is large enough to hold some.
// A large column first written in pages of 4 KiB takes a fault for each of them, and freeing it
// takes as many again: a frame of a million beads costs some 20,000 of each. Only the pages that
// lie wholly inside the range change, so that nothing around it grows; memory already written
// keeps its pages. A hint only: where it is refused, nothing changes.
void advise_large_pages(const void* data, std::size_t bytes);

// Resizes the column as resize() does; room that it has to make for that is first advised as
// above. Room made once is kept, so a column that keeps its size from frame to frame is advised once.
template <typename T> void resize_on_large_pages(std::vector<T>& column, std::size_t size)
{
    if (size > column.capacity()) {
        column.reserve(size);
        advise_large_pages(column.data(), column.capacity() * sizeof(T));
    }
    column.resize(size);
}

} // namespace beadcast
