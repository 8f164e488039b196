#pragma once

#include "convert/XtcFile.h"

#include <cstdint>
#include <string>
#include <vector>

#include <xdrfile.h>

class Argument;
class Nfunction;

// The converter as the class that runs in its constructor: a thin driver over the scene reader, the
// rules of a run and the two output files. The constructor turns the numbered scene series that the option record names
// into base name + ".xtc" (every frame) and base name + ".gro" (the first frame converted).
// Coordinates and box go out in the units of the scene files, unscaled.
class Beadcast {
public:
    explicit Beadcast(const Argument* options);
    virtual ~Beadcast() = default;

    int Status = 1; // 1 when the run did all it was asked, 0 when it reported an error
    // The signal that stopped the run after a whole frame (SIGPIPE when standard output could no
    // longer be written), 0 when none did.
    int Signal = 0;

    // Atom name of a bead type index.
    static const char* Givename(int type);
    // The mean of the values, each divided by the count before it is added; 0 when empty.
    static double vectorcm(std::vector<double> values);

    // The input file name of a frame: "tarsel." + run + ".con." + (frame * jump) in "%g" form +
    // "000.pov". When no such file exists and the plain digits of frame * jump read differently,
    // the name with the plain digits is taken if that file exists. When neither exists, the first
    // of these that is a regular file: the first name + ".gz", + ".zst", the plain-digit one + ".gz",
    // + ".zst". Otherwise the first name.
    static std::string SceneName(Nfunction& convert, const std::string& run, std::int64_t frame, std::int64_t jump);

    using FrameResult = beadcast::XtcFile::Outcome;
    // Appends one frame to the trajectory, through the trajectory's own writer: bead i at x[i], y[i]
    // and z[i], converted to floats. A frame that the format cannot hold is left out and reported
    // as TooLarge; y or z shorter than x leaves it out as Failed.
    static FrameResult write_a_plot_frame(std::vector<double> x, std::vector<double> y, std::vector<double> z,
                                          XDRFILE* xd, int& step, float& time, matrix& box, float& precision);
};
