#include "convert/OutputFiles.h"

#include "convert/GroFile.h"
#include "os/CFile.h"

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

OutputFiles::OutputFiles(const std::string& base) : gro_name_(base + ".gro"), xtc_(base + ".xtc") {}

bool OutputFiles::check() const
{
    return report_open(writable(gro_name_), gro_name_) && report_open(writable(xtc_.name()), xtc_.name());
}

XtcFile::Outcome OutputFiles::append(const Frame& frame, int step, float time)
{
    const XtcFile::Outcome outcome = xtc_.write(frame, step, time);
    switch (outcome) {
    case XtcFile::Outcome::TooLarge:
        return outcome;
    case XtcFile::Outcome::CannotOpen:
        report_open(false, xtc_.name());
        return XtcFile::Outcome::Failed;
    case XtcFile::Outcome::Failed:
        std::cout << "Error: writing " << xtc_.name() << " failed";
        // The file was cut back to its last whole frame, where it could be.
        if (const long frames = xtc_.whole_frames(); frames >= 0)
            std::cout << "; it holds " << frames << (frames == 1 ? " whole frame" : " whole frames");
        std::cout << "\n";
        return outcome;
    case XtcFile::Outcome::Written:
        break;
    }
    if (!structure_written_) {
        structure_written_ = true;
        if (!write_structure(frame))
            return XtcFile::Outcome::Failed;
    }
    return outcome;
}

bool OutputFiles::write_structure(const Frame& frame)
{
    CFile gro;
    if (!report_open(gro.open(gro_name_), gro_name_))
        return false;
    return report_written(GroFile::write(gro.get(), frame) && gro.close(), gro_name_);
}

bool OutputFiles::close()
{
    return report_written(xtc_.close(), xtc_.name());
}

} // namespace beadcast
