#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

// One temporary file per fuzzing process, rewritten with every input: the readers under test take
// a file name, not bytes. The file is unlinked as soon as it exists and named through this
// process's open descriptor, so nothing is left behind however the process ends (a crash, or
// libFuzzer stopping a worker).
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
        fd_ = ::mkstemp(pattern.data());
        if (fd_ < 0) {
            std::perror("mkstemp");
            std::abort();
        }
        ::unlink(pattern.c_str());
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ~ScratchFile() { ::close(fd_); }

    // Replaces the file's content with these bytes.
    void write(const std::uint8_t* data, std::size_t size) const
    {
        if (::ftruncate(fd_, 0) != 0) {
            std::perror("ftruncate");
            std::abort();
        }
        for (std::size_t done = 0; done < size;) {
            const ssize_t wrote = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
            if (wrote <= 0) {
                std::perror("pwrite");
                std::abort();
            }
            done += static_cast<std::size_t>(wrote);
        }
    }

    // For an input of two parts split at its first NUL byte: writes the part after it as the file and
    // returns the part before it. With no NUL byte all of the input is the file and the text is empty.
    std::string write_after_text(const std::uint8_t* data, std::size_t size) const
    {
        const auto* split = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
        const std::uint8_t* file = split ? split + 1 : data;
        write(file, size - static_cast<std::size_t>(file - data));
        return split ? std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(split - data))
                     : std::string();
    }

    const std::string& path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};
