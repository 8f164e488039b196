#pragma once

// What the record scanner's dispatch calls in each kernel, and what the kernels share that is
// compiled for any processor.

#include "scene/RecordScanner.h"

#include <cstddef>

namespace beadcast {

// A record that a kernel does not read, read word by word from the start of text[0, length), as
// long as it ends before the end of the text: its centre, type index and length. Out of line, and
// out of the kernels' files: it is the rare case.
[[gnu::noinline]] bool read_unusual(const char* text, std::size_t length, double (&centre)[3], int& type,
                                    std::size_t& taken);

namespace portable {
RecordScanner::Result scan(const char* text, std::size_t length, RecordColumns& records);
int colour_type(const char* word);
} // namespace portable

#if defined(BEADCAST_WIDE_KERNELS)
namespace wide {
RecordScanner::Result scan(const char* text, std::size_t length, RecordColumns& records);
int colour_type(const char* word);
} // namespace wide
namespace widest {
RecordScanner::Result scan(const char* text, std::size_t length, RecordColumns& records);
int colour_type(const char* word);
} // namespace widest
#else
// Where no wide kernel is built, their names stand for the portable one's; no processor supports them.
namespace wide {
using portable::colour_type;
using portable::scan;
} // namespace wide
namespace widest {
using portable::colour_type;
using portable::scan;
} // namespace widest
#endif

} // namespace beadcast
