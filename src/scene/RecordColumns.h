#pragma once

#include "scene/SceneFormat.h"

#include <array>
#include <cstddef>
#include <memory>

namespace beadcast {

// The bead records read so far, in file order, one column per field, with room that lasts from one
// scene to the next.
class RecordColumns {
public:
    // Writes records after those held, into room made beforehand; settle() makes them held and
    // counts their types, which is quicker in a pass of its own than record by record. The record
    // scanner's kernels append through it, so it is plain data and an always inlined append: nothing
    // of it is compiled as code of its own in the wide kernel.
    struct Writer {
        double* x;
        double* y;
        double* z;
        unsigned char* type;
        std::size_t size; // records written
        // Whether settle() counts the records of each type (when the records are not placed by
        // type): a writer that has counted them then gives those counts.
        bool counting;
        const std::size_t* counts = nullptr; // type_count of them

        [[gnu::always_inline]] void append(double at_x, double at_y, double at_z, int type_index)
        {
            x[size] = at_x;
            y[size] = at_y;
            z[size] = at_z;
            type[size] = static_cast<unsigned char>(type_index);
            ++size;
        }
    };

    void clear()
    {
        size_ = 0;
        count.fill(0);
        grouping_ = false;
    }
    std::size_t size() const { return size_; }
    // Room for `total` records in all.
    void reserve(std::size_t total)
    {
        if (total > size_)
            make_room(total - size_);
    }
    // A writer with room for `more` records.
    Writer writer(std::size_t more);
    void settle(const Writer& written);
    void append(double x, double y, double z, int type);

    // From now until clear(), settle() places each record's centre in the run of its type in x, y
    // and z instead of the columns: runs of `runs[type]` places, one type after the other, as the
    // scene before had them. The columns then hold only the types, and a piece's centres only until
    // it is settled, in memory that stays in the cache. The first record that finds its run full
    // ends the placing: the columns are then made whole again from x, y and z.
    void group_into(double* x, double* y, double* z, const std::array<std::size_t, type_count>& runs);
    // Whether every record held was placed so and filled its runs exactly: x, y and z then hold
    // them grouped by type.
    bool grouped() const { return grouping_ && next_ == end_; }
    // Ends the placing; the columns hold every record again. x(), y() and z() are those of the
    // records only when no placing is under way.
    void ungroup();

    // Forgets the records and gives back the memory of their centres, which only records that are
    // not placed by type need: a series whose scenes keep their beads needs it for its first only.
    // Does nothing while a placing is under way.
    void release_centres();

    const double* x() const { return x_.get(); }
    const double* y() const { return y_.get(); }
    const double* z() const { return z_.get(); }
    const unsigned char* type() const { return type_.get(); }

    // How many records of each type index.
    std::array<std::size_t, type_count> count{};

private:
    void make_room(std::size_t more);
    // Room for capacity_ centres, unless it is there: the centres are kept only while they are needed.
    void make_centres();

    std::unique_ptr<double[]> x_, y_, z_; // none, or capacity_ each
    std::unique_ptr<unsigned char[]> type_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;

    // The first `records` centres of the columns again, from their places by type.
    void restore_columns(std::size_t records);

    bool grouping_ = false;
    double *group_x_ = nullptr, *group_y_ = nullptr, *group_z_ = nullptr;
    std::array<std::size_t, type_count> begin_{}, next_{}, end_{}; // of each type's run
    std::array<std::size_t, type_count> asked_{}; // where each run's memory is asked for from
    // A piece's centres while they are placed by type.
    std::unique_ptr<double[]> piece_x_, piece_y_, piece_z_;
    std::size_t piece_capacity_ = 0;
};

} // namespace beadcast
