#include "convert/OutputFiles.h"

#include "convert/GroFile.h"

#include <filesystem>
#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

namespace beadcast {
namespace {

bool report_open(bool opened, const std::string& name)
{
    if (!opened)
        std::cout << "Error: cannot open " << name << " for writing\n";
    return opened;
}

bool report_written(bool written, const std::string& name)
{
    if (!written)
        std::cout << "Error: writing " << name << " failed\n";
    return written;
}

// Whether opening the file for writing would succeed, as far as can be told without opening it: an
// existing file must be writable and no folder, a new one needs a folder that takes new files.
bool writable(const std::string& name)
{
    struct stat info {};
    if (::stat(name.c_str(), &info) == 0)
        return !S_ISDIR(info.st_mode) && ::access(name.c_str(), W_OK) == 0;
    const std::filesystem::path folder = std::filesystem::path(name).parent_path();
    return ::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0;
}

} // namespace

OutputFiles::OutputFiles(const std::string& base) : gro_name_(base + ".gro"), xtc_name_(base + ".xtc") {}

bool OutputFiles::check() const
{
    return report_open(writable(gro_name_), gro_name_) && report_open(writable(xtc_name_), xtc_name_);
}

bool OutputFiles::open()
{
    opened_ = true;
    return report_open(gro_.open(gro_name_), gro_name_) && report_open(xtc_.open(xtc_name_), xtc_name_);
}

bool OutputFiles::append(const Frame& frame, int step, float time)
{
    if (!opened_ && !open())
        return false;
    xtc_.prepare(frame);
    matrix box;
    XtcFile::box_of(frame.box, box);
    if (!xtc_.append(step, time, box)) {
        std::cout << "Error: writing " << xtc_name_ << " failed";
        // The file was cut back to its last whole frame, where it could be.
        if (const long frames = xtc_.whole_frames(); frames >= 0)
            std::cout << "; it holds " << frames << (frames == 1 ? " whole frame" : " whole frames");
        std::cout << "\n";
        return false;
    }
    if (!structure_written_) {
        structure_written_ = true;
        if (!report_written(GroFile::write(gro_.get(), frame) && gro_.close(), gro_name_))
            return false;
    }
    return true;
}

bool OutputFiles::close()
{
    return report_written(gro_.close(), gro_name_) && report_written(xtc_.close(), xtc_name_);
}

} // namespace beadcast
