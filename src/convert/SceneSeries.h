#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Nfunction;

namespace beadcast {

// One series of scenes that a folder holds, found by the names the converter reads: "tarsel." RUN
// ".con." NUMBER "000.pov", NUMBER being frame x jump in "%g" form or in plain digits, the name
// plain or with ".gz" or ".zst" appended. It says which -b, -e and -j read it: a run that finds
// no scene tells the user what is there instead.
class SceneSeries {
public:
    std::string run;            // the run identifier, as -id takes it
    std::size_t scenes = 0;     // scenes of distinct numbers
    std::string first_name;     // the scene of the smallest number, as the converter reads it
    std::string last_name;      // the scene of the largest number
    // -b, -e and -j that read every scene of the series; `reachable` is false when no 32-bit
    // values of them can, for numbers that large.
    bool reachable = false;
    std::int64_t first = 0, last = 0, jump = 0;

    // Every series that `folder` holds, ordered by run identifier: those that are numbers first, in
    // their order, then the others as text. `error` is the system's error number when the folder
    // could not be listed whole, 0 when it was.
    static std::vector<SceneSeries> in_folder(const std::string& folder, Nfunction& convert, int& error);

    // The jump that fits numbers frame x jump of which those in `rounded` were written in "%g"
    // form, six significant digits, and the others in full; the frame of each number, in the order
    // given (`exact` first). The largest that divides every number written in full and gives each
    // rounded one a frame whose product is written as it is; 0 when no 32-bit jump and frames do.
    static std::int64_t fitting_jump(const std::vector<std::int64_t>& exact, const std::vector<std::int64_t>& rounded,
                                     Nfunction& convert, std::vector<std::int64_t>& frames);
};

} // namespace beadcast
