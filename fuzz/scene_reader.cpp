// Any bytes as a scene file. The reader must never crash, hang or read out of bounds, and what it
// returns must keep its promises: three box values, four lists of one length, type indices from 0
// to 12 in ascending order, finite numbers only. A reader and a frame kept from input to input, as
// the converter keeps them from frame to frame, must give the same lists as a fresh reading, the
// count of each type that its type list holds, and an outcome that says so. And since
// the reader takes a file in pieces of 64 KiB, the same scene with its first line (which is
// skipped) made longer, so that the first piece ends at a point of the input chosen by the input's
// first byte, must read the same again.
//
// Kept compressed, the same scene must read the same once more: compressed whole, as gzip and as
// zstd, and as two members or frames split where the input's first byte says. With a byte flipped
// where its last byte says, the file is Damaged or reads the same still (a flag no reader needs).
// And the input itself as a gzip or zstd file, any bytes: it is Damaged with a reason, or reads
// as its inflated text written plain does.

#include "Require.h"
#include "ScratchFile.h"
#include "scene/ReadPovFile.h"
#include "scene/SceneReader.h"

#include <libdeflate.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using beadcast::Compression;
using beadcast::ReadOutcome;
using Bytes = std::vector<std::uint8_t>;

// The bytes as one gzip member or zstd frame, appended to `out`.
void compress(const std::uint8_t* data, std::size_t size, Compression kind, Bytes& out)
{
    static libdeflate_compressor* const gzip = libdeflate_alloc_compressor(1);
    static ZSTD_CCtx* const zstd = [] {
        ZSTD_CCtx* context = ZSTD_createCCtx();
        ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
        return context;
    }();
    const std::size_t start = out.size();
    if (kind == Compression::Gzip) {
        out.resize(start + libdeflate_gzip_compress_bound(gzip, size));
        out.resize(start + libdeflate_gzip_compress(gzip, data, size, out.data() + start, out.size() - start));
    } else {
        out.resize(start + ZSTD_compressBound(size));
        const std::size_t length = ZSTD_compress2(zstd, out.data() + start, out.size() - start, data, size);
        FUZZ_REQUIRE(!ZSTD_isError(length));
        out.resize(start + length);
    }
}

bool all_finite(const std::vector<double>& values)
{
    for (const double value : values)
        if (!std::isfinite(value))
            return false;
    return true;
}

// The frame that a reader kept from input to input gives, as a run keeps it, against a fresh
// reading of the same file.
bool same_as_fresh(const ReadPovFile& fresh, beadcast::ReadOutcome outcome, const beadcast::Frame& frame)
{
    const bool read = outcome == beadcast::ReadOutcome::Read || outcome == beadcast::ReadOutcome::NoBead;
    if (read != !fresh.Box.empty() || (read && !std::equal(frame.box.begin(), frame.box.end(), fresh.Box.begin())))
        return false;
    std::array<std::size_t, beadcast::type_count> count{};
    for (const int type : frame.type)
        ++count[static_cast<std::size_t>(type)];
    return frame.x == fresh.X && frame.y == fresh.Y && frame.z == fresh.Z && frame.type == fresh.ID &&
           frame.count == count && (outcome == beadcast::ReadOutcome::Read) == (frame.beads() > 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const ScratchFile scene("scene");
    static beadcast::SceneReader kept;
    static beadcast::Frame frame;
    static std::vector<std::uint8_t> padded;
    scene.write(data, size);

    const ReadPovFile fresh(scene.path());
    FUZZ_REQUIRE(fresh.Box.size() == 3);
    const std::size_t beads = fresh.X.size();
    FUZZ_REQUIRE(fresh.Y.size() == beads && fresh.Z.size() == beads && fresh.ID.size() == beads);
    for (std::size_t bead = 0; bead < beads; ++bead) {
        FUZZ_REQUIRE(fresh.ID[bead] >= 0 && fresh.ID[bead] < beadcast::type_count);
        FUZZ_REQUIRE(bead == 0 || fresh.ID[bead - 1] <= fresh.ID[bead]);
    }
    FUZZ_REQUIRE(all_finite(fresh.Box) && all_finite(fresh.X) && all_finite(fresh.Y) && all_finite(fresh.Z));

    FUZZ_REQUIRE(same_as_fresh(fresh, kept.read(scene.path(), frame), frame));

    constexpr std::size_t piece = std::size_t{1} << 16;
    const std::size_t cut = size ? data[0] * size / 256 : 0;
    padded.assign(piece - cut, '/');
    padded.insert(padded.end(), data, data + size);
    scene.write(padded.data(), padded.size());
    FUZZ_REQUIRE(same_as_fresh(fresh, kept.read(scene.path(), frame), frame));

    static const ScratchFile packed("packed");
    static Bytes file;
    const std::size_t split = size ? data[0] * size / 256 : 0;
    for (const Compression kind : {Compression::Gzip, Compression::Zstd}) {
        file.clear();
        compress(data, size, kind, file);
        packed.write(file.data(), file.size());
        FUZZ_REQUIRE(same_as_fresh(fresh, kept.read(packed.path(), kind, frame), frame));
        file.clear();
        compress(data, split, kind, file);
        compress(data + split, size - split, kind, file);
        packed.write(file.data(), file.size());
        FUZZ_REQUIRE(same_as_fresh(fresh, kept.read(packed.path(), kind, frame), frame));
        file[size ? data[size - 1] * file.size() / 256 : 0] ^= 0x20;
        packed.write(file.data(), file.size());
        const ReadOutcome outcome = kept.read(packed.path(), kind, frame);
        FUZZ_REQUIRE(outcome == ReadOutcome::Damaged ? frame.beads() == 0 && !kept.damage().empty()
                                                     : same_as_fresh(fresh, outcome, frame));
    }

    static beadcast::Inflater inflater;
    static const ScratchFile text("text");
    for (const Compression kind : {Compression::Gzip, Compression::Zstd}) {
        scene.write(data, size);
        const ReadOutcome outcome = kept.read(scene.path(), kind, frame);
        const bool whole = inflater.inflate(data, size, kind) == beadcast::Inflation::Whole;
        FUZZ_REQUIRE(whole == (outcome != ReadOutcome::Damaged));
        if (!whole) {
            FUZZ_REQUIRE(frame.beads() == 0 && !kept.damage().empty());
            continue;
        }
        text.write(reinterpret_cast<const std::uint8_t*>(inflater.text().data()), inflater.text().size());
        FUZZ_REQUIRE(same_as_fresh(ReadPovFile(text.path()), outcome, frame));
    }
    return 0;
}
