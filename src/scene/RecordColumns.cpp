#include "scene/RecordColumns.h"

#include "os/ColumnMemory.h"

#include <algorithm>

namespace beadcast {

namespace {

// How far ahead of the next place of each type its memory is asked for, in doubles: a few pieces'
// worth of records of one type.
constexpr std::size_t prefetch_distance = 32;
constexpr std::size_t doubles_per_line = 64 / sizeof(double);

} // namespace

RecordColumns::RecordColumns(Frame& frame, const std::array<std::size_t, type_count>& runs, std::size_t likely)
    : frame_(frame)
{
    std::size_t start = 0;
    for (int type = 0; type < type_count; ++type) {
        begin_[type] = start;
        next_[type] = start;
        asked_[type] = start;
        start += runs[type];
        end_[type] = start;
    }
    runs_end_ = start;
    for (std::vector<double>* column : {&frame.x, &frame.y, &frame.z}) {
        resize_column(*column, start);
        if (start == 0)
            reserve_column(*column, likely);
    }
    if (start == 0)
        reserve_column(after_types_, likely);
    frame.count = {};
}

RecordColumns::Writer RecordColumns::writer(std::size_t more)
{
    if (piece_type_.size() < more) {
        piece_x_.resize(more);
        piece_y_.resize(more);
        piece_z_.resize(more);
        piece_type_.resize(more);
    }
    return {piece_x_.data(), piece_y_.data(), piece_z_.data(), piece_type_.data(), 0};
}

void RecordColumns::settle(const Writer& written)
{
    size_ += written.size;
    // Where every run has room for the whole piece, as all but the last pieces of a scene mostly
    // do, no record needs to ask; where every run is full, as a first scene's empty runs are, none
    // finds room.
    bool room = true, full = true;
    for (int type = 0; type < type_count; ++type) {
        room &= end_[type] - next_[type] >= written.size;
        full &= next_[type] == end_[type];
    }
    if (room) {
        place_in_runs(written);
    } else if (full) {
        frame_.x.insert(frame_.x.end(), written.x, written.x + written.size);
        frame_.y.insert(frame_.y.end(), written.y, written.y + written.size);
        frame_.z.insert(frame_.z.end(), written.z, written.z + written.size);
        after_types_.insert(after_types_.end(), written.type, written.type + written.size);
    } else {
        for (std::size_t record = 0; record < written.size; ++record) {
            const unsigned type = written.type[record];
            const std::size_t slot = next_[type];
            if (slot < end_[type]) {
                next_[type] = slot + 1;
                frame_.x[slot] = written.x[record];
                frame_.y[slot] = written.y[record];
                frame_.z[slot] = written.z[record];
            } else {
                frame_.x.push_back(written.x[record]);
                frame_.y.push_back(written.y[record]);
                frame_.z.push_back(written.z[record]);
                after_types_.push_back(static_cast<unsigned char>(type));
            }
        }
    }
}

void RecordColumns::place_in_runs(const Writer& written)
{
    ask_ahead();
    double* const x = frame_.x.data();
    double* const y = frame_.y.data();
    double* const z = frame_.z.data();
    // The places are counted in a copy, which the stores of coordinates cannot change.
    auto next = next_;
    for (std::size_t record = 0; record < written.size; ++record) {
        const std::size_t slot = next[written.type[record]]++;
        x[slot] = written.x[record];
        y[slot] = written.y[record];
        z[slot] = written.z[record];
    }
    next_ = next;
}

// The 39 runs that a piece writes into are more than the processor's own prefetching follows:
// each line of each run is asked for once, a few pieces ahead of its writes.
void RecordColumns::ask_ahead()
{
    const double* const x = frame_.x.data();
    const double* const y = frame_.y.data();
    const double* const z = frame_.z.data();
    for (int type = 0; type < type_count; ++type) {
        const std::size_t ahead = std::min(next_[type] + prefetch_distance, end_[type]);
        std::size_t line = asked_[type];
        for (; line < ahead; line += doubles_per_line) {
            __builtin_prefetch(x + line, 1);
            __builtin_prefetch(y + line, 1);
            __builtin_prefetch(z + line, 1);
        }
        asked_[type] = line;
    }
}

void RecordColumns::append(double x, double y, double z, int type)
{
    Writer one = writer(1);
    one.append(x, y, z, type);
    settle(one);
}

void RecordColumns::finish()
{
    Frame& frame = frame_;
    std::array<std::size_t, type_count> count{};
    bool placed = after_types_.empty();
    for (int type = 0; type < type_count; ++type) {
        count[type] = next_[type] - begin_[type];
        placed = placed && next_[type] == end_[type];
    }
    std::size_t beads = runs_end_;
    if (!placed) {
        // Each type's records in its run, then those of it appended after the runs, one column at
        // a time into a column of its own that then takes its place (a pass that scatters into 13
        // places at once keeps its writes in the cache, one into 39 does not). The one left over
        // is given back: a series whose scenes keep their beads needs it for its first only.
        const std::array<std::size_t, type_count> in_runs = count;
        for (const unsigned char type : after_types_)
            ++count[type];
        std::array<std::size_t, type_count> start{};
        for (int type = 1; type < type_count; ++type)
            start[type] = start[type - 1] + count[type - 1];
        beads = start[type_count - 1] + count[type_count - 1];
        std::vector<double> grouped;
        for (std::vector<double>* column : {&frame.x, &frame.y, &frame.z}) {
            resize_column(grouped, beads);
            auto next = start;
            for (int type = 0; type < type_count; ++type) {
                std::copy_n(column->data() + begin_[type], in_runs[type], grouped.data() + start[type]);
                next[type] += in_runs[type];
            }
            const double* const after = column->data() + runs_end_;
            for (std::size_t record = 0; record < after_types_.size(); ++record)
                grouped[next[after_types_[record]]++] = after[record];
            column->swap(grouped);
        }
    }
    frame.count = count;
    resize_column(frame.type, beads);
    std::size_t first = 0;
    for (int type = 0; type < type_count; ++type) {
        std::fill_n(frame.type.begin() + static_cast<std::ptrdiff_t>(first), count[type], type);
        first += count[type];
    }
}

} // namespace beadcast
