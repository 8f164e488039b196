#include "scene/RecordColumns.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace beadcast {

RecordColumns::Writer RecordColumns::writer(std::size_t more)
{
    make_room(more);
    return {x_.get(), y_.get(), z_.get(), type_.get(), size_};
}

void RecordColumns::group_into(double* x, double* y, double* z, const std::array<std::size_t, type_count>& runs)
{
    group_x_ = x;
    group_y_ = y;
    group_z_ = z;
    std::size_t start = 0;
    for (int type = 0; type < type_count; ++type) {
        next_[type] = start;
        start += runs[type];
        end_[type] = start;
    }
    grouping_ = true;
}

void RecordColumns::settle(const Writer& written)
{
    std::size_t record = size_;
    if (grouping_) {
        // The places are counted in a copy, which the stores of coordinates cannot change.
        auto next = next_;
        for (; record < written.size; ++record) {
            const unsigned type = type_[record];
            const std::size_t slot = next[type];
            if (slot == end_[type]) {
                grouping_ = false;
                break;
            }
            next[type] = slot + 1;
            group_x_[slot] = x_[record];
            group_y_[slot] = y_[record];
            group_z_[slot] = z_[record];
        }
        for (int type = 0; type < type_count; ++type)
            count[type] += next[type] - next_[type];
        next_ = next;
    }
    // Four counts of each type, taken in turn, so that records of one type one after the other do
    // not each wait for the count before.
    std::size_t counts[4][type_count] = {};
    for (; record + 4 <= written.size; record += 4)
        for (int part = 0; part < 4; ++part)
            ++counts[part][type_[record + part]];
    for (; record < written.size; ++record)
        ++counts[0][type_[record]];
    for (int type = 0; type < type_count; ++type)
        count[type] += counts[0][type] + counts[1][type] + counts[2][type] + counts[3][type];
    size_ = written.size;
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
    move_to(x_);
    move_to(y_);
    move_to(z_);
    move_to(type_);
    capacity_ = grown;
}

} // namespace beadcast
