#pragma once

#include <cstdio>
#include <string>

namespace beadcast {

// A C stream open for writing, closed by the destructor; close() says whether the final flush
// and every write before it succeeded.
class CFile {
public:
    CFile() = default;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    ~CFile()
    {
        if (file_)
            std::fclose(file_);
    }

    // Creates or empties the file.
    bool open(const std::string& name)
    {
        file_ = std::fopen(name.c_str(), "w");
        return file_ != nullptr;
    }
    std::FILE* get() const { return file_; }

    bool close()
    {
        if (!file_)
            return true;
        const bool clean = !std::ferror(file_);
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        return clean && closed;
    }

private:
    std::FILE* file_ = nullptr;
};

} // namespace beadcast
