#pragma once

// Holds the record scanner to the word-by-word reads of the scene format, on any text: the unit
// test feeds it texts of the simulation's shape, the fuzz target any bytes.

#include "frame/Frame.h"
#include "scene/RecordColumns.h"
#include "scene/RecordScanner.h"
#include "scene/SceneCursor.h"
#include "scene/SceneFormat.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace scanner_agreement {

inline std::uint64_t bits_of(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// What one kernel made of a text: where and why it stopped, and x, y, z (as bits) and the type
// index of each bead of the frame it filled, grouped by type.
struct Scan {
    beadcast::RecordScanner::Result result;
    std::vector<std::uint64_t> values;
};

inline Scan scan(const char* buffer, std::size_t length, beadcast::RecordScanner::Kernel kernel)
{
    beadcast::Frame frame;
    beadcast::RecordColumns records(frame, {});
    Scan scan{beadcast::RecordScanner::scan(buffer, length, records, kernel), {}};
    records.finish();
    for (std::size_t bead = 0; bead < frame.beads(); ++bead)
        scan.values.insert(scan.values.end(), {bits_of(frame.x[bead]), bits_of(frame.y[bead]), bits_of(frame.z[bead]),
                                               static_cast<std::uint64_t>(frame.type[bead])});
    return scan;
}

} // namespace scanner_agreement

// Scans the first `length` bytes of `buffer`, which holds RecordScanner::Padding readable bytes
// more, with every kernel the processor has. All must read the same records, bit for bit, and stop
// for the same reason; the records must be those that read_record reads one after the other from
// the start; each kernel must stop where those reads go on, only white space between; and one that
// stopped for want of text must have left fewer words than a record may take. Returns the first of
// these that fails, in words, or an empty string; adds the number of records read to `records`.
inline std::string scanner_disagreement(const char* buffer, std::size_t length, std::size_t& records)
{
    using beadcast::RecordScanner;
    using scanner_agreement::bits_of;
    std::vector<RecordScanner::Kernel> kernels;
    std::vector<scanner_agreement::Scan> scans;
    for (const RecordScanner::Kernel kernel : beadcast::all_kernels)
        if (RecordScanner::supported(kernel)) {
            kernels.push_back(kernel);
            scans.push_back(scanner_agreement::scan(buffer, length, kernel));
        }
    for (std::size_t k = 1; k < scans.size(); ++k) {
        const std::string which = std::string("the ") + beadcast::kernel_name(kernels[0]) + " and the " +
                                  beadcast::kernel_name(kernels[k]) + " kernel";
        if (scans[0].values.size() != scans[k].values.size())
            return which + " read " + std::to_string(scans[0].values.size() / 4) + " and " +
                   std::to_string(scans[k].values.size() / 4) + " records";
        if (scans[0].values != scans[k].values)
            return which + " read different records";
        if (scans[0].result.stop != scans[k].result.stop)
            return which + " stop for different reasons";
    }

    // As many records as the kernels read, one after the other, then grouped by type as a frame
    // holds them.
    const std::string_view text(buffer, length);
    beadcast::SceneCursor cursor(text);
    const std::vector<std::uint64_t>& values = scans[0].values;
    std::vector<std::array<std::uint64_t, 4>> expected;
    for (std::size_t at = 0; at < values.size(); at += 4) {
        double x, y, z;
        std::string_view colour;
        if (!beadcast::read_record(cursor, x, y, z, colour))
            return "record " + std::to_string(at / 4) + " is none for read_record";
        expected.push_back({bits_of(x), bits_of(y), bits_of(z), static_cast<std::uint64_t>(beadcast::type_index(colour))});
    }
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a[3] < b[3]; });
    for (std::size_t bead = 0; bead < expected.size(); ++bead)
        if (!std::equal(expected[bead].begin(), expected[bead].end(), values.begin() + static_cast<std::ptrdiff_t>(4 * bead)))
            return "bead " + std::to_string(bead) + " of the frame is not the one read_record reads";
    const auto read_to = static_cast<std::size_t>(cursor.position() - text.data());
    for (std::size_t k = 0; k < scans.size(); ++k) {
        const RecordScanner::Result stopped = scans[k].result;
        const std::string which = std::string("the ") + beadcast::kernel_name(kernels[k]) + " kernel";
        if (stopped.length < read_to || stopped.length > length)
            return which + " stops at " + std::to_string(stopped.length) + ", read_record after its records at " +
                   std::to_string(read_to) + ", of " + std::to_string(length);
        for (std::size_t at = read_to; at < stopped.length; ++at)
            if (!beadcast::SceneCursor::is_space(text[at]))
                return which + " stops past a word, at " + std::to_string(at);
        if (stopped.stop == RecordScanner::Stop::EndOfText) {
            beadcast::SceneCursor rest(text.substr(stopped.length));
            int words = 0;
            while (rest.skip_word())
                ++words;
            if (words >= 18)
                return which + " stops for want of text with " + std::to_string(words) + " words left";
        }
    }
    records += values.size() / 4;
    return "";
}
