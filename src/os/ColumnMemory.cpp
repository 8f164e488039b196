#include "os/ColumnMemory.h"

#include <cstdint>

#include <sys/mman.h>

namespace beadcast {
namespace {

// The whole pages of the usual size inside [data, data + bytes), as madvise takes them; false
// when there is none.
bool whole_pages(const void* data, std::size_t bytes, void*& begin, std::size_t& length)
{
    constexpr std::uintptr_t page = 4096;
    const auto first = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
    if (end <= first)
        return false;
    begin = reinterpret_cast<void*>(first);
    length = end - first;
    return true;
}

} // namespace

void make_pages(const void* data, std::size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    void* begin;
    std::size_t length;
    if (whole_pages(data, bytes, begin, length))
        ::madvise(begin, length, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}

} // namespace beadcast
