// The record scanner alone: how many bytes of bead records a second it reads from a scene that is
// already in memory, with each kernel. No file is read, and no list is grouped after the scan,
// while it is timed.
//
//   beadcast-scanner-speed SCENE [Google Benchmark options]
//   beadcast-scanner-speed --once SCENE
//
// The first form times RecordScanner::scan over the records of SCENE (everything after its 22
// lines of header) with each kernel the processor has, and reports bytes_per_second: scan/KERNEL
// as a first scene is read (the centres in file order), placed/KERNEL as every later one is (each
// centre placed in the run of its type as it is read, in runs that a scan before counted). The second
// scans them once with each kernel and prints how many records and bytes it read: run under
// callgrind with --toggle-collect='beadcast::*::scan(*' it gives the instructions per record.

#include "scene/RecordColumns.h"
#include "scene/RecordScanner.h"
#include "scene/SceneCursor.h"
#include "scene/SceneFormat.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using beadcast::Frame;
using beadcast::RecordColumns;
using beadcast::RecordScanner;
using Runs = std::array<std::size_t, beadcast::type_count>;

// The records of a scene, with the padding the scanner may read after them.
struct Records {
    std::vector<char> text;
    std::size_t length = 0;
};

bool load(const char* path, Records& records)
{
    std::ifstream file(path, std::ios::binary);
    const std::string scene((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.eof() && !file)
        return false;
    beadcast::SceneCursor cursor(scene);
    double box[3] = {0, 0, 0};
    if (!beadcast::read_header(cursor, box))
        return false;
    const auto start = static_cast<std::size_t>(cursor.position() - scene.data());
    records.length = scene.size() - start;
    records.text.assign(scene.begin() + static_cast<std::ptrdiff_t>(start), scene.end());
    records.text.resize(records.length + RecordScanner::Padding, '\0');
    return true;
}

// What one scan read, as the whole text: the scanner reads up to the end, the last record included.
// The records go to runs as long as `runs` says, and after them in file order where theirs is full.
std::size_t scan_all(const Records& records, Frame& frame, const Runs& runs, RecordScanner::Kernel kernel,
                     std::size_t* read = nullptr)
{
    RecordColumns columns(frame, runs, records.length / beadcast::shortest_record + 1);
    const RecordScanner::Result result = RecordScanner::scan(records.text.data(), records.length, columns, kernel);
    if (read)
        *read = columns.size();
    return result.length;
}

// As a first scene is read: every run empty, the centres in file order after them.
void time_scan(benchmark::State& state, const Records* records, RecordScanner::Kernel kernel)
{
    Frame frame;
    std::size_t read = 0, beads = 0;
    for (auto _ : state) {
        read = scan_all(*records, frame, Runs{}, kernel, &beads);
        benchmark::DoNotOptimize(frame.x.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * read));
    state.counters["records"] = static_cast<double>(beads);
}

// As every later scene is read: runs as many as a scan before counted, so that each centre goes
// straight to its place.
void time_placed_scan(benchmark::State& state, const Records* records, RecordScanner::Kernel kernel)
{
    Frame frame;
    {
        RecordColumns first(frame, Runs{});
        RecordScanner::scan(records->text.data(), records->length, first, kernel);
        first.finish();
    }
    const Runs runs = frame.count;
    std::size_t read = 0, beads = 0;
    for (auto _ : state) {
        read = scan_all(*records, frame, runs, kernel, &beads);
        benchmark::DoNotOptimize(frame.x.data());
        benchmark::ClobberMemory();
    }
    if (frame.beads() != beads)
        state.SkipWithError("the records were not all placed by type");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * read));
    state.counters["records"] = static_cast<double>(beads);
}

} // namespace

int main(int argc, char** argv)
{
    const bool once = argc >= 3 && std::strcmp(argv[1], "--once") == 0;
    const char* path = once ? argv[2] : argc >= 2 ? argv[1] : nullptr;
    Records records;
    if (!path || !load(path, records)) {
        std::fprintf(stderr, "usage: %s [--once] SCENE [Google Benchmark options]: a scene of 22 lines and records\n",
                     argv[0]);
        return 2;
    }
    std::vector<RecordScanner::Kernel> kernels;
    for (const RecordScanner::Kernel kernel : beadcast::all_kernels)
        if (RecordScanner::supported(kernel))
            kernels.push_back(kernel);
    const auto kernel_count = static_cast<int>(kernels.size());
    if (once) {
        for (int k = 0; k < kernel_count; ++k) {
            Frame frame;
            std::size_t beads = 0;
            const std::size_t read = scan_all(records, frame, Runs{}, kernels[k], &beads);
            std::printf("%s: %zu records, %zu of %zu bytes\n", beadcast::kernel_name(kernels[k]), beads, read,
                        records.length);
        }
        return 0;
    }
    for (int k = 0; k < kernel_count; ++k)
        benchmark::RegisterBenchmark((std::string("scan/") + beadcast::kernel_name(kernels[k])).c_str(), time_scan, &records,
                                     kernels[k]);
    for (int k = 0; k < kernel_count; ++k)
        benchmark::RegisterBenchmark((std::string("placed/") + beadcast::kernel_name(kernels[k])).c_str(), time_placed_scan,
                                     &records, kernels[k]);
    // The scene's path is ours; the rest are Google Benchmark's options.
    argv[1] = argv[0];
    int rest = argc - 1;
    benchmark::Initialize(&rest, argv + 1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
