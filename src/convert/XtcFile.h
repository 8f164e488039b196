#pragma once

#include <string>
#include <vector>

struct XDRFILE;

// An .xtc trajectory open for writing, closed by the destructor. Every library result is
// checked: xdrfile's close does not check its final flush, so close() also confirms that the
// file on disk holds every byte written.
class XtcFile {
public:
    XtcFile() = default;
    XtcFile(const XtcFile&) = delete;
    XtcFile& operator=(const XtcFile&) = delete;
    ~XtcFile();

    bool open(const std::string& name);
    // Appends one frame; xyz holds three floats per atom. Returns false when the library fails.
    bool write(int step, float time, const float box[3][3], std::vector<float>& xyz, float precision);
    bool close();

    // Whether the compression can hold these coordinates at this precision. Frames of fewer than
    // ten atoms are stored uncompressed and always fit; larger ones fail when a scaled coordinate
    // or the spread of one axis passes the 32-bit range, which xdrfile only warns about while it
    // writes a corrupt frame.
    static bool fits(const std::vector<float>& xyz, float precision);

private:
    XDRFILE* handle_ = nullptr;
    std::string name_;
};
