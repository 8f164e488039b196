#include "scene/RecordScanner.h"

#include "scene/SceneFormat.h"
#include "scene/kernel/KernelEntries.h"

namespace beadcast {

// The one place that chooses a kernel. The wide one is built only for x86-64 with GCC or Clang
// (BEADCAST_WIDE_KERNEL), and taken only where the processor has all it uses.
RecordScanner::Kernel RecordScanner::best_kernel()
{
#if defined(BEADCAST_WIDE_KERNEL)
    static const Kernel best = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                                       __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt")
                                   ? Kernel::Wide
                                   : Kernel::Portable;
    return best;
#else
    return Kernel::Portable;
#endif
}

RecordScanner::Result RecordScanner::scan(const char* text, std::size_t length, RecordColumns& records, Kernel kernel)
{
    return kernel == Kernel::Wide && best_kernel() == Kernel::Wide ? wide::scan(text, length, records)
                                                                   : portable::scan(text, length, records);
}

int RecordScanner::colour_type(const char* word, Kernel kernel)
{
    return kernel == Kernel::Wide && best_kernel() == Kernel::Wide ? wide::colour_type(word)
                                                                   : portable::colour_type(word);
}

bool read_unusual(const char* text, std::size_t length, double (&centre)[3], int& type, std::size_t& taken)
{
    return read_complete_record(std::string_view(text, length), false, centre, type, taken) == RecordRead::Complete;
}

} // namespace beadcast
