#pragma once

#include <string>
#include <vector>

// Reads a file of named index groups ("[ name ]" headers, each followed by its numbers), lists the
// group names on standard output, asks on standard input for the position of one of them, and
// keeps that group's name and numbers. All of the work is done in the constructor; `GroupName`
// and `Index` are the results and stay empty when the file cannot be read or no group is chosen.
class Indexfilereader {
public:
    std::string FileName;
    std::string GroupName;          // the chosen group's name
    std::vector<std::string> Names; // not filled by the reader; it stays empty
    std::vector<int> Index;         // the chosen group's numbers in file order, of every group of that name

    explicit Indexfilereader(std::string fileName);
    virtual ~Indexfilereader() = default;
};
