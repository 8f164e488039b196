#pragma once

#include <string>

// Builds the text of a scene file in the simulation's layout: 18 header lines, the box line,
// three more lines, then the bead records.
class SceneText {
public:
    explicit SceneText(std::string box_numbers = "30.0, 30.0, 50.0")
    {
        for (int line = 1; line <= 18; ++line)
            text_ += "// header line " + std::to_string(line) + "\n";
        text_ += "box { <0,0,0> , < " + box_numbers + " > pigment { rgbt 1 } }\n";
        text_ += "// beads\n// one per record\nunion {\n";
    }

    // One 17-token record; the separator goes between records.
    SceneText& bead(const std::string& x, const std::string& y, const std::string& z, const std::string& colour,
                    const std::string& separator = "\n")
    {
        text_ += "sphere { < " + x + ", " + y + ", " + z + " > 0.35 texture { pigment {color " + colour + " } }" +
                 separator;
        return *this;
    }

    SceneText& raw(const std::string& more)
    {
        text_ += more;
        return *this;
    }

    const std::string& str() const { return text_; }

private:
    std::string text_;
};
