#include "convert/OutputFiles.h"

#include "convert/GroFile.h"
#include "scene/ReadPovFile.h"

#include <iostream>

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

} // namespace

OutputFiles::OutputFiles(const std::string& base) : gro_name_(base + ".gro"), xtc_name_(base + ".xtc") {}

bool OutputFiles::open()
{
    return report_open(gro_.open(gro_name_), gro_name_) && report_open(xtc_.open(xtc_name_), xtc_name_);
}

XtcFile::Frame OutputFiles::append(const ReadPovFile& scene, int step, float time)
{
    matrix box;
    XtcFile::box_of(scene.Box, box);
    const XtcFile::Frame frame = xtc_.write(step, time, box, scene.X, scene.Y, scene.Z);
    if (!report_written(frame != XtcFile::Frame::Failed, xtc_name_))
        return frame;
    if (frame == XtcFile::Frame::Written && !has_structure_) {
        has_structure_ = true;
        structure_beads_ = scene.X.size();
        if (!report_written(GroFile::write(gro_.get(), scene) && gro_.close(), gro_name_))
            return XtcFile::Frame::Failed;
    }
    return frame;
}

bool OutputFiles::close()
{
    return report_written(gro_.close(), gro_name_) && report_written(xtc_.close(), xtc_name_);
}

} // namespace beadcast
