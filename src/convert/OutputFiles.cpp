#include "convert/OutputFiles.h"

#include "convert/GroFile.h"
#include "os/CFile.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <new>
#include <sstream>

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

// Whether the name is free or a plain file: an output that is replaced by a file of its own, put
// in place once whole. Anything else (a link, a device, a pipe) is written where it leads.
bool replaced(const std::string& name)
{
    struct stat info {};
    return ::lstat(name.c_str(), &info) != 0 || S_ISREG(info.st_mode);
}

bool folder_takes_files(const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::path(name).parent_path();
    return ::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0;
}

// Whether writing the output would succeed, as far as can be told without creating anything. A
// file that is replaced needs a folder that takes new files, and an existing one must be writable
// too: a file made read-only is not replaced. One written in place must be writable and no folder.
bool writable(const std::string& name)
{
    struct stat info {};
    if (replaced(name))
        return folder_takes_files(name) && (::lstat(name.c_str(), &info) != 0 || ::access(name.c_str(), W_OK) == 0);
    if (::stat(name.c_str(), &info) == 0)
        return !S_ISDIR(info.st_mode) && ::access(name.c_str(), W_OK) == 0;
    return folder_takes_files(name);
}

// The earlier file of the name that a backup is needed for, if there is one.
bool needs_backup(const std::string& name)
{
    struct stat info {};
    return ::lstat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Writes the structure file at `path`, and closes it; `opened` says whether it could be opened.
bool write_structure(const Frame& frame, const std::string& path, CFile::Mode mode, bool& opened)
{
    CFile gro;
    opened = gro.open(path, mode);
    if (!opened)
        return false;
    // Its size is known, to the byte where every coordinate fits its columns, before it is written.
    gro.reserve(GroFile::least_size(frame));
    // The structure file comes in large blocks: a buffer of the stream's own would only cut each
    // into a write that fills it and one of the rest.
    // The memory of its block was had before the trajectory's first frame was written (XtcFile::take);
    // should it be gone by now, the file is not written, as after any other fault.
    try {
        return std::setvbuf(gro.get(), nullptr, _IONBF, 0) == 0 && GroFile::write(gro.get(), frame) && gro.close();
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace

OutputFiles::OutputFiles(const std::string& base)
    : gro_name_(base + ".gro"), xtc_(base + ".xtc"), policy_(BackupPolicy::from_environment()), replacement_(policy_)
{
}

bool OutputFiles::check() const
{
    if (!report_open(writable(gro_name_), gro_name_) || !report_open(writable(xtc_.name()), xtc_.name()))
        return false;
    for (const std::string* name : {&gro_name_, &xtc_.name()}) {
        if (!needs_backup(*name))
            continue;
        if (const std::string refusal = policy_.next_backup(*name).refusal; !refusal.empty()) {
            std::cout << refusal << "\n";
            return false;
        }
    }
    return true;
}

XtcFile::Outcome OutputFiles::append(const Frame& frame, int step, float time)
{
    if (!started_)
        return start(frame, step, time);
    const XtcFile::Outcome outcome = xtc_.write(frame, step, time);
    if (outcome == XtcFile::Outcome::Failed)
        report_trajectory_failure();
    return outcome;
}

void OutputFiles::report_trajectory_failure() const
{
    std::cout << "Error: writing " << xtc_.name() << " failed";
    // The file was cut back to its last whole frame, where it could be.
    if (const long frames = xtc_.whole_frames(); frames >= 0)
        std::cout << "; it holds " << frames << (frames == 1 ? " whole frame" : " whole frames");
    std::cout << "\n";
}

XtcFile::Outcome OutputFiles::start(const Frame& frame, int step, float time)
{
    // A frame that cannot be written creates nothing.
    if (!xtc_.take(frame))
        return XtcFile::Outcome::TooLarge;
    // Each file that is replaced is written under a temporary name, the trajectory opened there
    // once and for good: put in place, it is written on under its name.
    const bool new_gro = replaced(gro_name_);
    const bool new_xtc = replaced(xtc_.name());
    // In the order of their messages: the structure file's backup first.
    const std::string gro_path = new_gro ? replacement_.add(gro_name_) : gro_name_;
    if (!report_open(!gro_path.empty(), gro_name_))
        return XtcFile::Outcome::Failed;
    const std::string xtc_path = new_xtc ? replacement_.add(xtc_.name()) : xtc_.name();
    const auto opening = new_xtc ? XtcFile::Opening::Append : XtcFile::Opening::Empty;
    if (!report_open(!xtc_path.empty() && xtc_.open(xtc_path, opening), xtc_.name())) {
        replacement_.discard(std::cout);
        return XtcFile::Outcome::Failed;
    }

    if (xtc_.write(step, time) != XtcFile::Outcome::Written) {
        if (new_xtc)
            return abandon(xtc_.name(), true);
        report_trajectory_failure(); // written in place, as it always was
        replacement_.discard(std::cout);
        return XtcFile::Outcome::Failed;
    }
    bool opened = true;
    if (new_gro && !write_structure(frame, gro_path, CFile::Mode::Append, opened))
        return abandon(gro_name_, new_xtc);
    if (!replacement_.place(std::cout)) {
        xtc_.close();
        return XtcFile::Outcome::Failed;
    }
    started_ = true;
    // A structure file written in place follows the trajectory's first frame, as it always did.
    if (!new_gro && !write_structure(frame, gro_name_, CFile::Mode::Empty, opened)) {
        if (report_open(opened, gro_name_))
            report_written(false, gro_name_);
        return XtcFile::Outcome::Failed;
    }
    return XtcFile::Outcome::Written;
}

XtcFile::Outcome OutputFiles::abandon(const std::string& name, bool outputs_untouched)
{
    xtc_.close();
    std::ostringstream left;
    const bool removed = replacement_.discard(left);
    std::cout << "Error: writing " << name << " failed";
    if (removed)
        std::cout << "; the unfinished file was removed" << (outputs_untouched ? " and no output was changed" : "");
    else if (outputs_untouched)
        std::cout << "; no output was changed";
    std::cout << "\n" << left.str();
    return XtcFile::Outcome::Failed;
}

bool OutputFiles::close()
{
    return report_written(xtc_.close(), xtc_.name());
}

} // namespace beadcast
