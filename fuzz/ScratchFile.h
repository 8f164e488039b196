#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

// One temporary file per fuzzing process, rewritten with every input: the readers under test take
// a file name, not bytes. Removed when the process ends normally.
class ScratchFile {
public:
    explicit ScratchFile(const char* label)
    {
        // Memory-backed where the system has it, so that an input costs no disk write.
        const char* folder = std::getenv("TMPDIR");
        if (::access("/dev/shm", W_OK) == 0)
            folder = "/dev/shm";
        else if (!folder || !*folder)
            folder = "/tmp";
        std::string pattern = std::string(folder) + "/beadcast-fuzz-" + label + "-XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            std::perror("mkstemp");
            std::abort();
        }
        ::close(fd);
        path_ = pattern;
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ~ScratchFile() { ::unlink(path_.c_str()); }

    // Replaces the file's content with these bytes.
    void write(const std::uint8_t* data, std::size_t size) const
    {
        std::FILE* file = std::fopen(path_.c_str(), "wb");
        if (!file || (size && std::fwrite(data, 1, size, file) != size) || std::fclose(file) != 0) {
            std::perror(path_.c_str());
            std::abort();
        }
    }

    const std::string& path() const { return path_; }

private:
    std::string path_;
};
