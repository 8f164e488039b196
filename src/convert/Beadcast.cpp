#include "convert/Beadcast.h"

#include "app/Argument.h"
#include "convert/OutputFiles.h"
#include "convert/StopSignals.h"
#include "scene/ReadPovFile.h"
#include "util/Nfunction.h"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <iostream>

#include <sys/stat.h>

using beadcast::OutputFiles;
using beadcast::StopSignals;
using beadcast::XtcFile;

namespace {

bool file_exists(const std::string& name)
{
    struct stat info {};
    return ::stat(name.c_str(), &info) == 0;
}

// Appends the scene as the next frame, or says why the frame is skipped. Viewers refuse a
// trajectory frame whose atom count differs from the structure file's. False when the run cannot
// go on, the error said.
bool convert_frame(const ReadPovFile& scene, std::int64_t frame, int& step, OutputFiles& outputs)
{
    std::string skipped;
    if (scene.Box.empty()) {
        skipped = "no scene was read";
    } else if (outputs.has_structure() && scene.X.size() != outputs.structure_beads()) {
        skipped = std::to_string(scene.X.size()) + " beads, but the structure file has " +
                  std::to_string(outputs.structure_beads());
    } else {
        switch (outputs.append(scene, step, static_cast<float>(frame))) {
        case XtcFile::Frame::Failed:
            return false;
        case XtcFile::Frame::TooLarge:
            skipped = "a coordinate is too large for the xtc file";
            break;
        case XtcFile::Frame::Written:
            ++step;
            return true;
        }
    }
    std::cout << "Frame " << frame << " skipped: " << skipped << "\n";
    return true;
}

} // namespace

Beadcast::Beadcast(const Argument* options)
{
    std::cout << "\n"
              << "------------- Beadcast is running: Which mean your inputs were ok, but let see if its make "
                 "sense too  -------------"
              << "\n";

    Nfunction convert;
    const int first_frame = convert.String_to_Int(options->FirstFrame);
    const int last_frame = convert.String_to_Int(options->LastFrame);
    const int jump = convert.String_to_Int(options->Jump);
    const std::string run_id = options->RunID;

    const std::int64_t frames = first_frame <= last_frame ? std::int64_t{last_frame} - first_frame + 1 : 0;

    OutputFiles outputs(options->OutputName);
    // Both files are created with the first frame written, and only then: a run that converts
    // nothing leaves those of an earlier run alone. An empty range gives two empty files.
    if (!outputs.check() || (frames == 0 && !outputs.open())) {
        Status = 0;
        return;
    }
    const StopSignals signals;
    ReadPovFile::Workspace workspace;
    int step = 0;
    int stop = 0; // the signal that ends the run early
    std::int64_t frame = first_frame;
    std::int64_t stopped_at = 0; // the last frame worked on when it does
    for (; frame <= last_frame; ++frame) {
        if ((stop = StopSignals::received())) {
            stopped_at = frame - 1;
            break;
        }
        std::cout << "Frame: " << frame << "\n";
        const std::string scene_name = SceneName(convert, run_id, frame, jump);
        // The progress reaches a pipe or a file as each frame starts; when it cannot, nobody is
        // reading any more, and the run stops as if told to. A write that waited for a slow reader
        // is ended by a stop signal, which then stops the run.
        if (!(std::cout << scene_name << "\n" << std::flush)) {
            stop = StopSignals::received() ? StopSignals::received() : SIGPIPE;
            stopped_at = frame;
            std::cout.clear();
            std::clearerr(stdout);
            break;
        }
        ReadPovFile scene(scene_name, workspace);
        // A stop signal gives up a scene whose opening or reading waits.
        if (scene.Box.empty() && (stop = StopSignals::received())) {
            stopped_at = frame;
            break;
        }
        if (!convert_frame(scene, frame, step, outputs)) {
            Status = 0;
            return;
        }
        // The next scene fills this one's memory.
        workspace.Recycle(scene);
    }
    Signal = stop;
    if (!outputs.close()) {
        Status = 0;
        return;
    }
    if (stop)
        std::cout << "Interrupted at frame " << stopped_at << "\n";
    if (stop || step != frames) {
        std::cout << "Converted " << step << " of " << frames << " frames\n" << std::flush;
        Status = 0;
    }
}

std::string Beadcast::SceneName(Nfunction& convert, const std::string& run, std::int64_t frame, std::int64_t jump)
{
    const std::int64_t number = frame * jump;
    const std::string general = convert.Int_to_String(static_cast<double>(number));
    std::string name = "tarsel." + run + ".con." + general + "000.pov";

    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    const std::string plain(digits, end);
    if (plain != general && !file_exists(name)) {
        std::string plain_name = "tarsel." + run + ".con." + plain + "000.pov";
        if (file_exists(plain_name))
            return plain_name;
    }
    return name;
}

const char* Beadcast::Givename(int type)
{
    static const char* const names[] = {"C", "O", "N", "C1", "C2", "P"};
    return static_cast<unsigned>(type) > 5 ? "Na" : names[type];
}

double Beadcast::vectorcm(std::vector<double> values)
{
    double mean = 0.0;
    for (const double value : values)
        mean += value / static_cast<double>(values.size());
    return mean;
}

Beadcast::FrameResult Beadcast::write_a_plot_frame(std::vector<double> x, std::vector<double> y,
                                                   std::vector<double> z, XDRFILE* xd, int& step, float& time,
                                                   matrix& box, float& precision)
{
    std::vector<float> xyz(3 * x.size());
    XtcFile::to_floats(x, y, z, xyz.data());
    return XtcFile::write(xd, step, time, box, xyz.data(), x.size(), precision);
}
