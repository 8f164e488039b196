#pragma once

#include "frame/Frame.h"

#include <array>
#include <cstddef>
#include <vector>

namespace beadcast {

// The bead records of one scene, as the record scanner reads them, each placed in the run of its
// type in the frame's columns. Made for one read of one scene, it holds the frame only that long.
//
// The runs are as long as the caller says, most likely as the scene before had them: a series
// keeps its beads, so every record then goes straight to its place and the frame is grouped when
// the scan ends. A record whose run is full (every record of a first scene, whose runs are empty)
// is appended after the runs instead, in file order, and finish() moves it to its type's run, after
// those of its type that found their place: so each type's beads stay in file order.
class RecordColumns {
public:
    // The records of a piece, in file order, in room that the columns make for it; settle() places
    // them. The record scanner's kernels append through it, so it is plain data and an always
    // inlined append: nothing of it is compiled as code of its own in the wide kernels.
    struct Writer {
        double* x;
        double* y;
        double* z;
        unsigned char* type;
        std::size_t size; // records written

        [[gnu::always_inline]] void append(double at_x, double at_y, double at_z, int type_index)
        {
            x[size] = at_x;
            y[size] = at_y;
            z[size] = at_z;
            type[size] = static_cast<unsigned char>(type_index);
            ++size;
        }
    };

    // Lays out runs of runs[type] places in the frame's columns, one type after the other; the
    // frame holds this scene's beads once finish() has placed them, its box is left as it is.
    // Where the runs are empty, the columns take room for `likely` records at once.
    RecordColumns(Frame& frame, const std::array<std::size_t, type_count>& runs, std::size_t likely = 0);
    RecordColumns(const RecordColumns&) = delete;
    RecordColumns& operator=(const RecordColumns&) = delete;

    // A writer with room for `more` records.
    Writer writer(std::size_t more);
    // Places the records written, each in its run or after the runs.
    void settle(const Writer& written);
    void append(double x, double y, double z, int type);
    // How many records were settled.
    std::size_t size() const { return size_; }

    // The frame's beads as they now stand: grouped by type, ascending, in file order within a type,
    // their type indices and their count of each type.
    void finish();

private:
    // The records of a piece for which every run has room, each into its run.
    void place_in_runs(const Writer& written);
    // Asks for the memory of each run's next places before they are written.
    void ask_ahead();

    Frame& frame_;
    std::size_t size_ = 0;
    // Each type's run in the frame's columns: where it begins, its next free place, its end, and
    // how far its memory has been asked for ahead of the writes.
    std::array<std::size_t, type_count> begin_{}, next_{}, end_{}, asked_{};
    // Where the runs end, and the types of the records appended after them in file order: the
    // frame's columns end with those records.
    std::size_t runs_end_ = 0;
    std::vector<unsigned char> after_types_;
    // The piece being written.
    std::vector<double> piece_x_, piece_y_, piece_z_;
    std::vector<unsigned char> piece_type_;
};

} // namespace beadcast
