#include "scene/RecordColumns.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace beadcast {

RecordColumns::Writer RecordColumns::writer(std::size_t more)
{
    make_room(more);
    return {x_.get(), y_.get(), z_.get(), type_.get(), size_, {}};
}

void RecordColumns::settle(const Writer& written)
{
    size_ = written.size;
    for (std::size_t type = 0; type < count.size(); ++type)
        count[type] += written.count[type];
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
