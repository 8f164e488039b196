#pragma once

#include <cstddef>
#include <vector>

namespace beadcast {

// Memory for columns of a frame, which a run first writes in full at once. Written page by page,
// fresh memory takes a fault for every page of 4 KiB: some 2,000 at 100,000 beads, 20,000 at a
// million, a tenth of a one-frame run. Both calls are hints: where the system refuses them,
// nothing changes but the speed.

// Asks the system to back the memory [data, data + bytes) with large pages (2 MiB on x86-64) when
// it is first written, where the memory is large enough to hold some. Only the pages that lie
// wholly inside the range change, so that nothing around it grows; memory already written keeps
// its pages.
void advise_large_pages(const void* data, std::size_t bytes);

// Makes the pages of [data, data + bytes) at once, writable, as the first writes would, in one
// system call instead of a fault each.
void make_pages(const void* data, std::size_t bytes);

// Resizes the column as resize() does. Room that it has to make for that is first advised for
// large pages, and the part that the new size fills is made at once. Room made once is kept, so a
// column that keeps its size from frame to frame does this once.
template <typename T> void resize_column(std::vector<T>& column, std::size_t size)
{
    if (size > column.capacity()) {
        column.reserve(size);
        advise_large_pages(column.data(), column.capacity() * sizeof(T));
        make_pages(column.data() + column.size(), (size - column.size()) * sizeof(T));
    }
    column.resize(size);
}

} // namespace beadcast
