#include "scene/RecordScanner.h"

#include "scene/SceneFormat.h"
#include "scene/kernel/KernelEntries.h"

namespace beadcast {

// The one place that chooses a kernel. The wide ones are built only for x86-64 with GCC or Clang
// (BEADCAST_WIDE_KERNEL), and taken only where the processor has all they use (the compiler's checks
// of AVX and AVX-512 include the operating system's keeping of their registers).
bool RecordScanner::supported(Kernel kernel)
{
#if defined(BEADCAST_WIDE_KERNEL)
    static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                             __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    static const bool widest = wide && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                               __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vbmi2");
    switch (kernel) {
    case Kernel::Portable:
        return true;
    case Kernel::Wide:
        return wide;
    case Kernel::Widest:
        return widest;
    }
    return false;
#else
    return kernel == Kernel::Portable;
#endif
}

RecordScanner::Kernel RecordScanner::best_kernel()
{
    static const Kernel best = widest_supported(supported);
    return best;
}

RecordScanner::Result RecordScanner::scan(const char* text, std::size_t length, RecordColumns& records, Kernel kernel)
{
    if (supported(kernel) && kernel == Kernel::Widest)
        return widest::scan(text, length, records);
    if (supported(kernel) && kernel == Kernel::Wide)
        return wide::scan(text, length, records);
    return portable::scan(text, length, records);
}

int RecordScanner::colour_type(const char* word, Kernel kernel)
{
    if (supported(kernel) && kernel == Kernel::Widest)
        return widest::colour_type(word);
    if (supported(kernel) && kernel == Kernel::Wide)
        return wide::colour_type(word);
    return portable::colour_type(word);
}

bool read_unusual(const char* text, std::size_t length, double (&centre)[3], int& type, std::size_t& taken)
{
    return read_complete_record(std::string_view(text, length), false, centre, type, taken) == RecordRead::Complete;
}

} // namespace beadcast
