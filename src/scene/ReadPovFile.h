#pragma once

#include <string>
#include <string_view>
#include <vector>

// The scene reader as a class that does its work in its constructor, over beadcast::SceneReader:
// one scene file read into five public lists.
//
// Box holds the edge lengths along x, y and z; X, Y, Z and ID one entry per bead, grouped by type
// index, ascending, and in file order within a type. A file that cannot be read leaves every list
// empty, after a message on standard output.
class ReadPovFile {
public:
    std::vector<double> Box; // edge lengths along x, y and z
    std::vector<double> X;
    std::vector<double> Y;
    std::vector<double> Z;
    std::vector<int> ID; // type index, 0 to 12

    explicit ReadPovFile(std::string path);
    virtual ~ReadPovFile() = default;

    // The type index of each colour word, in order.
    std::vector<int> MakeIDList(std::vector<std::string> words);

    // 0 to 11 for the twelve colour words, 12 for any other word; the brace is part of the word.
    static int TypeIndex(std::string_view word);
};
