#pragma once

#include "scene/FileWindow.h"
#include "scene/Frame.h"
#include "scene/RecordColumns.h"
#include "scene/SceneFormat.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Reads one POV-Ray scene file of the simulation: the box of line 19 and, for every bead record
// after line 22, its centre and the type index of its colour word. Beads come out grouped by
// type index, ascending, and in file order within a type. A file that cannot be read leaves
// every list empty, after a message on standard output.
class ReadPovFile {
public:
    // Memory that a caller reading many scenes keeps from one to the next, so that each scene
    // reuses the capacity of the one before.
    class Workspace {
    public:
        Workspace() = default;

        // Takes the bead lists of a frame the caller is done with (they are left empty), so that
        // the next scene read with this workspace fills their memory instead of new memory.
        void Recycle(beadcast::Frame& frame)
        {
            spare_x = std::move(frame.x);
            spare_y = std::move(frame.y);
            spare_z = std::move(frame.z);
            spare_id = std::move(frame.type);
            frame.x.clear();
            frame.y.clear();
            frame.z.clear();
            frame.type.clear();
        }

    private:
        friend class ReadPovFile;
        beadcast::FileWindow window; // the file being read, in a buffer kept for the next one
        beadcast::RecordColumns records; // in file order, before they are grouped by type
        std::vector<std::uint32_t> slots; // where each record goes when grouped
        std::vector<double> spare_x, spare_y, spare_z;
        std::vector<int> spare_id;
        // How many beads of each type the scene before had, when it was read: the next scene, most
        // likely the same beads again, is grouped as it is read when it has as many.
        std::array<std::size_t, beadcast::type_count> last_count{};
        bool counted = false;
    };

    std::vector<double> Box; // edge lengths along x, y and z
    std::vector<double> X;
    std::vector<double> Y;
    std::vector<double> Z;
    std::vector<int> ID; // type index, 0 to 12

    explicit ReadPovFile(std::string path);
    ReadPovFile(std::string path, Workspace& workspace);
    virtual ~ReadPovFile() = default;

    // The scene as a frame: the four bead lists move into it and are left empty here.
    beadcast::Frame TakeFrame();

    // The type index of each colour word, in order.
    std::vector<int> MakeIDList(std::vector<std::string> words);

    // 0 to 11 for the twelve colour words, 12 for any other word; the brace is part of the word.
    static int TypeIndex(std::string_view word);
    static constexpr int TypeCount = beadcast::type_count;

private:
    void Read(const std::string& path, Workspace& workspace);
    // False when the file could not be read to its end; `size` is the file's, when known.
    bool Parse(Workspace& workspace, std::size_t size);
    // Lines 1 to 22 into Box; false when no records follow.
    bool ReadHeader(beadcast::FileWindow& window);
    // The records in file order, up to the first that is cut short or lacks a number.
    static void ReadRecords(beadcast::FileWindow& window, beadcast::RecordColumns& records, std::size_t size);
    // The workspace's spare lists as X, Y, Z and ID, of `beads` each.
    void TakeLists(Workspace& workspace, std::size_t beads);
    // X, Y, Z and ID from the records, grouped by type.
    void GroupByType(Workspace& workspace);

    bool read_ = false; // whether a scene was read, its beads or none
    bool lists_taken_ = false; // whether X, Y, Z and ID are the workspace's spare lists
    std::array<std::size_t, beadcast::type_count> counts_{}; // beads of each type index
};
