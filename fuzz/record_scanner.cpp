// Any bytes as a run of bead records. Every kernel of the record scanner that the processor has
// must read exactly the records that the word-by-word reads take from the same bytes, bit for bit
// and in order, stop where those reads would go on (only white space between), and agree on why
// they stopped. What
// lies after the text (the scanner may load it) must make no difference: it is filled with digits,
// points and white space, the bytes most likely to be taken for part of a number or a word.

#include "Require.h"
#include "ScannerAgreement.h"
#include "scene/RecordScanner.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<char> buffer(data, data + size);
    for (std::size_t extra = 0; extra < beadcast::RecordScanner::Padding; ++extra)
        buffer.push_back("1.5 7\n"[extra % 6]);

    std::size_t records = 0;
    const std::string disagreement = scanner_disagreement(buffer.data(), size, records);
    if (!disagreement.empty())
        std::fprintf(stderr, "%s\n", disagreement.c_str());
    FUZZ_REQUIRE(disagreement.empty());
    return 0;
}
