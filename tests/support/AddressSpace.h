#pragma once

// Caps a test process's address space a little above what it maps now, so that the allocation a
// test is about fails while the rest of the process goes on (used in a child of the test only).

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

namespace beadcast::test {

// Leaves `extra` bytes of address space beyond what the process maps at the call; false where the
// mapped size cannot be read or the limit cannot be set.
inline bool limit_address_space(std::size_t extra)
{
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    const bool read = statm && std::fscanf(statm, "%lu", &pages) == 1;
    if (statm)
        std::fclose(statm);
    if (!read)
        return false;
    const rlim_t cap = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + extra;
    const rlimit limit{cap, cap};
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

} // namespace beadcast::test
