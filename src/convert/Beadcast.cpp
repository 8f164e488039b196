#include "convert/Beadcast.h"

#include "app/Argument.h"
#include "convert/FrameRules.h"
#include "convert/OutputFiles.h"
#include "convert/StopSignals.h"
#include "scene/ReadPovFile.h"
#include "scene/SceneFormat.h"
#include "util/Nfunction.h"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <iostream>

#include <sys/stat.h>

using beadcast::Frame;
using beadcast::FrameRules;
using beadcast::OutputFiles;
using beadcast::StopSignals;
using beadcast::XtcFile;

namespace {

bool file_exists(const std::string& name)
{
    struct stat info {};
    return ::stat(name.c_str(), &info) == 0;
}

// Whether the range holds a frame; says so when it does not. A reversed range is a slip of the
// command line, and must not cost the outputs of an earlier run.
bool holds_a_frame(int first, int last)
{
    if (first > last)
        std::cout << "No frame to convert: the first frame " << first << " comes after the last frame " << last
                  << "\n";
    return first <= last;
}

// Prints the frame's two progress lines, which reach a pipe or a file as the frame starts. When
// they cannot, nobody is reading any more, and the run stops as if told to: the signal that stops
// it, SIGPIPE, or the stop signal that ended a write waiting for a slow reader; 0 while it goes on.
int announce(std::int64_t frame, const std::string& scene_name)
{
    if (std::cout << "Frame: " << frame << "\n" << scene_name << "\n" << std::flush)
        return 0;
    // The closing lines must still be printed.
    std::cout.clear();
    std::clearerr(stdout);
    const int stop = StopSignals::received();
    return stop ? stop : SIGPIPE;
}

// Appends the frame to the trajectory, or says why it is skipped. False when the run cannot go on,
// the error said.
bool convert_frame(const Frame& frame, std::int64_t number, int& step, FrameRules& rules, OutputFiles& outputs)
{
    const std::string refusal = rules.refusal(frame);
    if (!refusal.empty()) {
        std::cout << "Frame " << number << " skipped: " << refusal << "\n";
        return true;
    }
    if (!outputs.append(frame, step, static_cast<float>(number)))
        return false;
    rules.joined(frame);
    ++step;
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

    OutputFiles outputs(options->OutputName);
    // Both files are created with the first frame written, and only then: a run that converts
    // nothing leaves those of an earlier run alone.
    if (!holds_a_frame(first_frame, last_frame) || !outputs.check()) {
        Status = 0;
        return;
    }
    const std::int64_t frames = std::int64_t{last_frame} - first_frame + 1;
    const StopSignals signals;
    ReadPovFile::Workspace workspace;
    FrameRules rules;
    int step = 0;
    int stop = 0; // the signal that ends the run early
    std::int64_t frame = first_frame;
    std::int64_t stopped_at = 0; // the last frame worked on when it does
    for (; frame <= last_frame; ++frame) {
        if ((stop = StopSignals::received())) {
            stopped_at = frame - 1;
            break;
        }
        const std::string scene_name = SceneName(convert, run_id, frame, jump);
        if ((stop = announce(frame, scene_name))) {
            stopped_at = frame;
            break;
        }
        Frame scene = ReadPovFile(scene_name, workspace).TakeFrame();
        // A stop signal gives up a scene whose opening or reading waits.
        if (!scene.read && (stop = StopSignals::received())) {
            stopped_at = frame;
            break;
        }
        if (!convert_frame(scene, frame, step, rules, outputs)) {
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
    return beadcast::atom_name(type);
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
