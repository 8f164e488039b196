#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class Argument;
class Nfunction;
class ReadPovFile;
class XtcFile;

// The converter: the constructor turns the numbered scene series that the option record names
// into base name + ".xtc" (every frame) and base name + ".gro" (the first frame converted).
// Coordinates and box go out in the units of the scene files, unscaled.
class Beadcast {
public:
    explicit Beadcast(const Argument* options);
    virtual ~Beadcast() = default;

    int Status = 1; // 1 when the run did all it was asked, 0 when it reported an error

    // Atom name of a bead type index.
    static const char* Givename(int type);
    // The mean of the values, each divided by the count before it is added; 0 when empty.
    static double vectorcm(std::vector<double> values);

    // The input file name of a frame: "tarsel." + run + ".con." + (frame * jump) in "%g" form +
    // "000.pov". When no such file exists and the plain digits of frame * jump read differently,
    // the name with the plain digits is taken if that file exists.
    static std::string SceneName(Nfunction& convert, const std::string& run, std::int64_t frame, std::int64_t jump);

    // Writes the structure file of one scene; false when a write fails.
    static bool WriteSnapshot(std::FILE* file, const ReadPovFile& scene);

    enum class FrameResult { Written, TooLarge, Failed };
    // Appends one frame: x, y and z of bead i become its float triple in xyz, which is reused
    // from frame to frame.
    static FrameResult write_a_plot_frame(const std::vector<double>& x, const std::vector<double>& y,
                                          const std::vector<double>& z, XtcFile& xtc, int step, float time,
                                          const float box[3][3], float precision, std::vector<float>& xyz);
};
