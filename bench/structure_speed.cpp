// The structure file's writing alone: how many bytes of structure file a second each kernel
// writes for the frame of a scene that is already read, into /dev/null, so that neither the
// scene's reading nor the page cache is timed.
//
//   beadcast-structure-speed SCENE [Google Benchmark options]

#include "convert/GroFile.h"
#include "frame/Frame.h"
#include "frame/ReadOutcome.h"
#include "scene/SceneReader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using beadcast::GroFile;

void time_write(benchmark::State& state, const beadcast::Frame* frame, GroFile::Kernel kernel)
{
    std::FILE* sink = std::fopen("/dev/null", "w");
    std::setvbuf(sink, nullptr, _IONBF, 0);
    for (auto _ : state) {
        if (!GroFile::write(sink, *frame, kernel))
            state.SkipWithError("the write failed");
    }
    std::fclose(sink);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * GroFile::least_size(*frame)));
    state.counters["beads"] = static_cast<double>(frame->beads());
}

} // namespace

int main(int argc, char** argv)
{
    beadcast::Frame frame;
    if (argc < 2 || beadcast::SceneReader().read(argv[1], frame) != beadcast::ReadOutcome::Read) {
        std::fprintf(stderr, "usage: %s SCENE [Google Benchmark options]: a scene that reads\n", argv[0]);
        return 2;
    }
    for (const GroFile::Kernel kernel : beadcast::all_kernels)
        if (GroFile::supported(kernel))
            benchmark::RegisterBenchmark((std::string("write/") + beadcast::kernel_name(kernel)).c_str(), time_write, &frame,
                                         kernel);
    // The scene's path is ours; the rest are Google Benchmark's options.
    argv[1] = argv[0];
    int rest = argc - 1;
    benchmark::Initialize(&rest, argv + 1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
