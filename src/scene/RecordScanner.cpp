/*
 * Passes each scan or colour look-up to the portable, wide or widest function that kernel_entry
 * picks, and reads single records through the scene format's read_complete_record.
 */
#include "scene/RecordScanner.h"

#include "scene/SceneFormat.h"
#include "scene/kernel/KernelEntries.h"

namespace beadcast {

RecordScanner::Result RecordScanner::scan(const char* text, std::size_t length, RecordColumns& records, Kernel kernel)
{
    return kernel_entry(KernelFamily::Scanner, kernel, portable::scan, wide::scan, widest::scan)(text, length, records);
}

int RecordScanner::colour_type(const char* word, Kernel kernel)
{
    return kernel_entry(KernelFamily::Scanner, kernel, portable::colour_type, wide::colour_type,
                        widest::colour_type)(word);
}

bool read_unusual(const char* text, std::size_t length, double (&centre)[3], int& type, std::size_t& taken)
{
    // Every outcome but Complete becomes false, so the result alone does not tell a caller why no
    // record was read.
    return read_complete_record(std::string_view(text, length), false, centre, type, taken) == RecordRead::Complete;
}

} // namespace beadcast
