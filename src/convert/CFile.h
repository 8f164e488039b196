#pragma once

#include <cstdio>
#include <string>

// A C stream open for writing, closed by the destructor; close() says whether the final flush
// and every write before it succeeded.
class CFile {
public:
    explicit CFile(const std::string& name) : file_(std::fopen(name.c_str(), "w")) {}
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    ~CFile()
    {
        if (file_)
            std::fclose(file_);
    }

    explicit operator bool() const { return file_ != nullptr; }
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
    std::FILE* file_;
};
