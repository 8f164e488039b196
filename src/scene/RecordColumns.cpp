#include "scene/RecordColumns.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace beadcast {

namespace {

// How far ahead of the next place of each type its memory is asked for, in doubles: a few pieces'
// worth of records of one type.
constexpr std::size_t prefetch_distance = 32;
constexpr std::size_t doubles_per_line = 64 / sizeof(double);

} // namespace

RecordColumns::Writer RecordColumns::writer(std::size_t more)
{
    make_room(more);
    if (!grouping_) {
        make_centres();
        return {x_.get() + size_, y_.get() + size_, z_.get() + size_, type_.get() + size_, 0, true};
    }
    if (piece_capacity_ < more) {
        piece_capacity_ = std::max(more, piece_capacity_ * 2);
        piece_x_.reset(new double[piece_capacity_]);
        piece_y_.reset(new double[piece_capacity_]);
        piece_z_.reset(new double[piece_capacity_]);
    }
    return {piece_x_.get(), piece_y_.get(), piece_z_.get(), type_.get() + size_, 0, false};
}

void RecordColumns::group_into(double* x, double* y, double* z, const std::array<std::size_t, type_count>& runs)
{
    group_x_ = x;
    group_y_ = y;
    group_z_ = z;
    std::size_t start = 0;
    for (int type = 0; type < type_count; ++type) {
        begin_[type] = start;
        next_[type] = start;
        asked_[type] = start;
        start += runs[type];
        end_[type] = start;
    }
    grouping_ = true;
}

void RecordColumns::restore_columns(std::size_t records)
{
    make_centres();
    auto next = begin_;
    for (std::size_t record = 0; record < records; ++record) {
        const std::size_t slot = next[type_[record]]++;
        x_[record] = group_x_[slot];
        y_[record] = group_y_[slot];
        z_[record] = group_z_[slot];
    }
}

void RecordColumns::ungroup()
{
    if (!grouping_)
        return;
    restore_columns(size_);
    grouping_ = false;
}

void RecordColumns::settle(const Writer& written)
{
    const unsigned char* const types = type_.get() + size_;
    std::size_t record = 0;
    if (grouping_) {
        // The places are counted in a copy, which the stores of coordinates cannot change.
        auto next = next_;
        // Where every run has room for the whole piece, as all but the last pieces of a scene
        // mostly do, no record needs to ask.
        bool room = true;
        for (int type = 0; type < type_count; ++type)
            room &= end_[type] - next[type] >= written.size;
        if (room) {
            double* const x = group_x_;
            double* const y = group_y_;
            double* const z = group_z_;
            // The 39 runs that a piece writes into are more than the processor's own prefetching
            // follows: each line of each run is asked for once, a few pieces ahead of its writes.
            for (int type = 0; type < type_count; ++type) {
                const std::size_t ahead = std::min(next[type] + prefetch_distance, end_[type]);
                std::size_t line = asked_[type];
                for (; line < ahead; line += doubles_per_line) {
                    __builtin_prefetch(x + line, 1);
                    __builtin_prefetch(y + line, 1);
                    __builtin_prefetch(z + line, 1);
                }
                asked_[type] = line;
            }
            for (; record < written.size; ++record) {
                const std::size_t slot = next[types[record]]++;
                x[slot] = written.x[record];
                y[slot] = written.y[record];
                z[slot] = written.z[record];
            }
        }
        for (; record < written.size; ++record) {
            const unsigned type = types[record];
            const std::size_t slot = next[type];
            if (slot == end_[type])
                break;
            next[type] = slot + 1;
            group_x_[slot] = written.x[record];
            group_y_[slot] = written.y[record];
            group_z_[slot] = written.z[record];
        }
        for (int type = 0; type < type_count; ++type)
            count[type] += next[type] - next_[type];
        next_ = next;
        if (record < written.size) {
            // A run is full: the columns hold every record from here on.
            restore_columns(size_ + record);
            const std::size_t rest = written.size - record;
            std::memcpy(x_.get() + size_ + record, written.x + record, rest * sizeof(double));
            std::memcpy(y_.get() + size_ + record, written.y + record, rest * sizeof(double));
            std::memcpy(z_.get() + size_ + record, written.z + record, rest * sizeof(double));
            grouping_ = false;
        }
    }
    if (written.counts) { // counted by the writer: none were placed by type
        for (int type = 0; type < type_count; ++type)
            count[type] += written.counts[type];
        size_ += written.size;
        return;
    }
    // Four counts of each type, taken in turn, so that records of one type one after the other do
    // not each wait for the count before.
    std::size_t counts[4][type_count] = {};
    for (; record + 4 <= written.size; record += 4)
        for (int part = 0; part < 4; ++part)
            ++counts[part][types[record + part]];
    for (; record < written.size; ++record)
        ++counts[0][types[record]];
    for (int type = 0; type < type_count; ++type)
        count[type] += counts[0][type] + counts[1][type] + counts[2][type] + counts[3][type];
    size_ += written.size;
}

void RecordColumns::append(double x, double y, double z, int type)
{
    Writer one = writer(1);
    one.append(x, y, z, type);
    settle(one);
}

void RecordColumns::make_room(std::size_t more)
{
    if (capacity_ - size_ >= more)
        return;
    const std::size_t grown = std::max({capacity_ * 2, size_ + more, std::size_t{1024}});
    const auto move_to = [this, grown](auto& column) {
        using Element = std::remove_reference_t<decltype(column[0])>;
        std::unique_ptr<Element[]> larger(new Element[grown]);
        if (size_)
            std::memcpy(larger.get(), column.get(), size_ * sizeof(Element));
        column = std::move(larger);
    };
    if (x_) {
        move_to(x_);
        move_to(y_);
        move_to(z_);
    }
    move_to(type_);
    capacity_ = grown;
}

void RecordColumns::make_centres()
{
    if (x_)
        return;
    x_.reset(new double[capacity_]);
    y_.reset(new double[capacity_]);
    z_.reset(new double[capacity_]);
}

void RecordColumns::release_centres()
{
    if (grouping_)
        return;
    size_ = 0;
    count.fill(0);
    x_.reset();
    y_.reset();
    z_.reset();
}

} // namespace beadcast
