#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#if defined(__linux__)
#include <fcntl.h>
#endif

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

    // How the file is opened: created or emptied, or written on at its end, for a file that is
    // already empty (one just created for it) and so need not be emptied again. On ext4, emptying
    // a file marks it to be written out to the disk in full when it is closed, the safeguard for
    // files rewritten in place: for a new file that is only writing of no use, at once.
    enum class Mode { Empty, Append };

    bool open(const std::string& name, Mode mode = Mode::Empty)
    {
        file_ = std::fopen(name.c_str(), mode == Mode::Empty ? "w" : "a");
        return file_ != nullptr;
    }
    std::FILE* get() const { return file_; }

    // Sets aside room on the disk for the first `bytes` of the file, whose size stays as it is, so
    // that writing them later only fills it: on ext4 a file's blocks are otherwise reserved one by
    // one as each write reaches them, which costs a file of 70 MB more than a third of its writing.
    // A hint only: where the file system refuses it, the writes find their room as usual.
    void reserve(std::size_t bytes) const
    {
#if defined(__linux__)
        if (file_ && bytes > 0)
            ::fallocate(::fileno(file_), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
#else
        (void)bytes;
#endif
    }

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
