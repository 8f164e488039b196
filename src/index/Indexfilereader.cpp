#include "index/Indexfilereader.h"

#include "util/Nfunction.h"

#include <cstddef>
#include <fstream>
#include <iostream>
#include <limits>
#include <locale>
#include <utility>

namespace {

// Opens the file for a token scan. A directory opens on Linux, but its first read fails; peeking
// shows that, so a file that cannot be read is treated as one that cannot be opened.
bool open_readable(std::ifstream& file, const std::string& name)
{
    file.open(name, std::ios::binary);
    file.imbue(std::locale::classic());
    return file.is_open() && (file.peek(), !file.bad());
}

// Asks until the answer is a listed position. Returns false, having said so, when the answer is
// not a number or standard input has ended. Standard input stays usable for whatever reads it
// next: an answer that is not a number is dropped with the rest of its line, and an input that has
// ended is left at its end.
bool read_choice(std::size_t count, std::size_t& chosen)
{
    for (;;) {
        int answer = 0;
        std::cin >> answer;
        if (std::cin.fail()) {
            // A failed integer extraction stores 0 for text that is not a number and leaves the 0 in
            // place at the end of input. A number beyond the int range stores INT_MAX or INT_MIN
            // instead; that is still a number the user typed, so it is answered like any other.
            if (answer == 0) {
                std::cout << "No group was chosen" << std::endl;
                if (!std::cin.eof()) {
                    std::cin.clear();
                    std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
                }
                return false;
            }
            std::cin.clear();
        } else if (answer >= 0 && static_cast<std::size_t>(answer) < count) {
            chosen = static_cast<std::size_t>(answer);
            return true;
        }
        std::cout << "Please choose a group from 0 to " << count - 1 << std::endl;
    }
}

} // namespace

Indexfilereader::Indexfilereader(std::string fileName) : FileName(std::move(fileName))
{
    std::ifstream file;
    if (!open_readable(file, FileName)) {
        std::cout << "\nerror: The index file " << FileName << " does not exist, please check your directory"
                  << std::endl;
        return;
    }

    std::vector<std::string> groups;
    std::string token;
    while (file >> token) {
        // A "[" that is the file's last token names no group.
        if (token == "[" && file >> token)
            groups.push_back(token);
    }

    std::cout << "Please Select a Group " << '\n';
    for (std::size_t position = 0; position < groups.size(); ++position)
        std::cout << position << "      " << groups[position] << '\n';
    if (groups.empty()) {
        std::cout << "There are no groups in " << FileName << std::endl;
        return;
    }
    std::cout.flush();

    std::size_t chosen = 0;
    if (!read_choice(groups.size(), chosen))
        return;
    GroupName = groups[chosen];

    // The group is found again by its name, so every group of that name contributes its numbers.
    file.close();
    file.clear();
    if (!open_readable(file, FileName))
        return;
    Nfunction convert;
    bool inGroup = false;
    while (file >> token) {
        if (token == "[") {
            if (!(file >> token))
                break;
            // After the chosen name the next token is taken as the closing bracket unseen; after any
            // other name it is read as an ordinary token, which outside the group is passed over.
            inGroup = token == GroupName;
            if (inGroup && !(file >> token))
                break;
        } else if (inGroup) {
            Index.push_back(convert.String_to_Int(token));
        }
    }
}
