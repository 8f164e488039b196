#include "os/LargePages.h"

#include <cstdint>

#include <sys/mman.h>

namespace beadcast {

void advise_large_pages(const void* data, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    // Below two large pages there is at most one whole one inside, often none.
    constexpr std::size_t large_page = std::size_t{2} << 20;
    if (bytes < 2 * large_page)
        return;
    // madvise takes whole pages of the usual size; those that the range only touches are left out.
    constexpr std::uintptr_t page = 4096;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

} // namespace beadcast
