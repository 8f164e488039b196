#include "convert/Beadcast.h"

#include "app/Argument.h"
#include "convert/FrameRules.h"
#include "convert/OutputFiles.h"
#include "convert/SceneSeries.h"
#include "frame/BeadTypes.h"
#include "frame/Frame.h"
#include "frame/ReadOutcome.h"
#include "os/StopSignals.h"
#include "scene/SceneReader.h"
#include "util/Nfunction.h"

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iostream>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

using beadcast::Frame;
using beadcast::FrameRules;
using beadcast::OutputFiles;
using beadcast::ReadOutcome;
using beadcast::SceneSeries;
using beadcast::SceneReader;
using beadcast::StopSignals;
using beadcast::XtcFile;

namespace {

bool file_exists(const std::string& name)
{
    struct stat info {};
    return ::stat(name.c_str(), &info) == 0;
}

// A scene kept compressed is a regular file: a pipe is read only as a plain scene.
bool regular_file_exists(const std::string& name)
{
    struct stat info {};
    return ::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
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

// What became of one frame of the range.
enum class Step { Joined, Skipped, Failed };

// Appends the frame to the trajectory, or says why it is skipped. Failed when the run cannot go
// on, the error said.
Step convert_frame(ReadOutcome outcome, const Frame& frame, const SceneReader& reader, std::int64_t number, int step,
                   FrameRules& rules, OutputFiles& outputs)
{
    std::string refusal = rules.refusal(outcome, frame, reader.damage());
    if (refusal.empty()) {
        try {
            switch (outputs.append(frame, step, static_cast<float>(number))) {
            case XtcFile::Outcome::Written:
                rules.joined(frame);
                return Step::Joined;
            case XtcFile::Outcome::TooLarge:
                refusal = FrameRules::too_large;
                break;
            case XtcFile::Outcome::Failed:
                return Step::Failed;
            }
        } catch (const std::bad_alloc&) {
            // Nothing was written: the run goes on without the frame.
            refusal = "not enough memory for " + outputs.trajectory_name();
        }
    }
    std::cout << "Frame " << number << " skipped: " << refusal << "\n";
    return Step::Skipped;
}

// How a run over the frame range ended.
struct RunEnd {
    bool failed = false; // an error, said, ended it
    int signal = 0;      // the signal that stopped it early, 0 when none did
    std::int64_t last_frame = 0; // the last frame worked on, when one did
    int converted = 0;   // frames in the trajectory
    bool found_scene = false; // a frame's name was a scene, whatever became of it
    std::string first_name;   // the name of the range's first scene
};

// The run's steps for every frame of the range: name the scene, announce it, read it, let the
// rules decide, append it. One reader and one frame serve the whole range, so that every scene
// fills the memory of the one before.
RunEnd convert_range(const std::string& run_id, int first_frame, int last_frame, int jump, OutputFiles& outputs)
{
    Nfunction convert;
    SceneReader reader;
    Frame frame;
    FrameRules rules;
    RunEnd end;
    for (std::int64_t number = first_frame; number <= last_frame; ++number) {
        if ((end.signal = StopSignals::received())) {
            end.last_frame = number - 1;
            return end;
        }
        const std::string scene_name = Beadcast::SceneName(convert, run_id, number, jump);
        if (number == first_frame)
            end.first_name = scene_name;
        end.last_frame = number;
        if ((end.signal = announce(number, scene_name)))
            return end;
        const ReadOutcome outcome = reader.read(scene_name, frame);
        if (outcome == ReadOutcome::Stopped) {
            end.signal = StopSignals::received();
            return end;
        }
        end.found_scene = end.found_scene || outcome != ReadOutcome::NoScene;
        switch (convert_frame(outcome, frame, reader, number, end.converted, rules, outputs)) {
        case Step::Joined:
            ++end.converted;
            break;
        case Step::Skipped:
            break;
        case Step::Failed:
            end.failed = true;
            return end;
        }
    }
    return end;
}

// A word as a shell takes it back: quoted unless it is made of characters that no shell reads
// as anything but themselves.
std::string shell_word(const std::string& word)
{
    const bool plain = !word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                               "0123456789_-+=.,/:@%") == std::string::npos;
    if (plain)
        return word;
    std::string quoted = "'";
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The folders right inside `folder` that hold scenes, as a run started one folder too high finds
// them: a few, of the first folders looked into.
void say_which_folders_hold_scenes(const std::string& folder, const std::string& absolute)
{
    constexpr int most_examined = 100;
    constexpr int most_listed = 5;
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        return;
    std::vector<std::string> inside;
    for (const dirent* entry; static_cast<int>(inside.size()) < most_examined && (entry = ::readdir(listing));) {
        struct stat info {};
        const std::string name = entry->d_name;
        if (name.front() != '.' && ::stat((folder + "/" + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            inside.push_back(name);
    }
    ::closedir(listing);
    std::sort(inside.begin(), inside.end());
    Nfunction convert;
    int listed = 0;
    for (const std::string& name : inside) {
        int error = 0;
        const std::vector<SceneSeries> found = SceneSeries::in_folder(folder + "/" + name, convert, error);
        if (found.empty())
            continue;
        if (++listed > most_listed)
            break;
        std::cout << "Its folder " << name << " holds scenes of " << (found.size() == 1 ? "run " : "runs ");
        for (std::size_t i = 0; i < found.size() && i < 5; ++i)
            std::cout << (i ? ", " : "") << shell_word(found[i].run);
        std::cout << (found.size() > 5 ? ", ..." : "") << ": run the conversion from there, after cd "
                  << shell_word((absolute == "/" ? "" : absolute) + "/" + name) << "\n";
    }
}

// The folder made absolute, as it stands; a folder that does not exist (a run identifier with a
// slash in it) is named from the working folder.
std::string absolute_folder(const std::string& folder)
{
    std::string absolute = folder;
    if (char* resolved = ::realpath(folder.c_str(), nullptr)) {
        absolute = resolved;
        std::free(resolved);
    } else if (folder.front() != '/') {
        if (char* working = ::getcwd(nullptr, 0)) {
            absolute = std::string(working) + "/" + folder;
            std::free(working);
        }
    }
    return absolute;
}

// One series of scenes a folder holds: its run, scenes and frames, and the command that converts
// every scene of it.
void say_series(const SceneSeries& series, const Argument& options)
{
    const std::string run = shell_word(series.run);
    std::cout << "  run " << run << ": " << series.scenes << (series.scenes == 1 ? " scene" : " scenes");
    if (series.reachable) {
        const std::int64_t frames = series.last - series.first + 1;
        if (frames == 1)
            std::cout << ", frame " << series.first;
        else
            std::cout << (static_cast<std::int64_t>(series.scenes) == frames ? ", frames " : " in frames ")
                      << series.first << " to " << series.last;
        std::cout << " with jump " << series.jump;
    }
    std::cout << ", " << series.first_name;
    if (series.scenes > 1)
        std::cout << " to " << series.last_name;
    std::cout << "\n";
    if (series.reachable)
        std::cout << "    convert it with: " << shell_word(options.ProgramName) << " -o "
                  << shell_word(options.OutputName) << " -id " << run << " -b " << series.first << " -e "
                  << series.last << " -j " << series.jump << "\n";
    else
        std::cout << "    its numbers lie beyond the frames and jumps that -b, -e and -j can give\n";
}

// After a run that found no scene at all: the folder it looked in, made absolute, and the series
// of scenes that folder holds, each with the command that converts every scene of it.
void say_where_it_looked(const Argument& options, const std::string& first_scene)
{
    constexpr std::size_t most_listed = 20;
    const std::size_t slash = first_scene.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : slash == 0 ? "/" : first_scene.substr(0, slash);
    const std::string absolute = absolute_folder(folder);
    std::cout << "No scene was found in " << absolute << "\n";
    Nfunction convert;
    int error = 0;
    const std::vector<SceneSeries> found = SceneSeries::in_folder(folder, convert, error);
    if (error) {
        std::cout << "It could not be listed" << (found.empty() ? "" : " whole") << ": " << std::strerror(error)
                  << "\n";
        if (found.empty())
            return;
    }
    if (found.empty()) {
        std::cout << "It holds no scene: no file named tarsel.RUN.con.NUMBER000.pov, nor one with .gz or .zst "
                     "after that name\n";
        say_which_folders_hold_scenes(folder, absolute);
        return;
    }
    std::cout << "It holds " << (found.size() == 1 ? "one series" : std::to_string(found.size()) + " series")
              << " of scenes:\n";
    for (std::size_t i = 0; i < found.size() && i < most_listed; ++i)
        say_series(found[i], options);
    if (found.size() > most_listed)
        std::cout << "  and " << found.size() - most_listed << " more\n";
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

    OutputFiles outputs(options->OutputName);
    // Both files are created with the first frame written, and only then: a run that converts
    // nothing leaves those of an earlier run alone.
    if (!holds_a_frame(first_frame, last_frame) || !outputs.check()) {
        Status = 0;
        return;
    }
    const std::int64_t frames = std::int64_t{last_frame} - first_frame + 1;
    const StopSignals signals;
    const RunEnd end = convert_range(options->RunID, first_frame, last_frame, jump, outputs);
    if (end.failed) {
        Status = 0;
        return;
    }
    Signal = end.signal;
    if (!outputs.close()) {
        Status = 0;
        return;
    }
    if (end.signal)
        std::cout << "Interrupted at frame " << end.last_frame << "\n";
    if (end.signal || end.converted != frames) {
        std::cout << "Converted " << end.converted << " of " << frames << " frames\n" << std::flush;
        Status = 0;
    }
    if (!end.signal && !end.found_scene) {
        say_where_it_looked(*options, end.first_name);
        std::cout << std::flush;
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
    if (file_exists(name))
        return name;
    const std::string plain_name = "tarsel." + run + ".con." + plain + "000.pov";
    if (plain != general && file_exists(plain_name))
        return plain_name;
    // A plain scene always wins over a compressed one, and gzip over zstd.
    for (const std::string* base : std::initializer_list<const std::string*>{&name, &plain_name}) {
        if (base == &plain_name && plain == general)
            break;
        for (const char* compressed : {".gz", ".zst"})
            if (regular_file_exists(*base + compressed))
                return *base + compressed;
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
    // One bead for each x; the y and z columns must hold as many, and what they hold beyond is left.
    if (y.size() < x.size() || z.size() < x.size())
        return FrameResult::Failed;
    Frame frame;
    frame.x = std::move(x);
    frame.y = std::move(y);
    frame.z = std::move(z);
    frame.y.resize(frame.beads());
    frame.z.resize(frame.beads());
    return XtcFile::write(xd, frame, step, time, box, precision);
}
