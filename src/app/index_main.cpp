// beadcast-index: a GROMACS index file of the bead types of a structure file that beadcast wrote,
// one group per type present, for the GROMACS tools (gmx make_ndx -n, gmx select -n, -n of any
// analysis) that cannot tell the types apart by residue or atom names. The index goes to standard
// output, or with -o to a file, which is written whole or not at all and backed up as GROMACS backs
// up its own; messages go to standard error, so that they never end up in the index.

#include "index/TypeGroups.h"
#include "os/BackupPolicy.h"
#include "os/CFile.h"
#include "os/Replacement.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

#include <sys/stat.h>

using beadcast::BackupPolicy;
using beadcast::CFile;
using beadcast::Replacement;
using beadcast::TypeGroups;

namespace {

const char* const usage = "usage: beadcast-index OUT.gro [-o FILE]\n";

const char* const help_text =
    "usage: beadcast-index OUT.gro [-o FILE]\n"
    "Writes a GROMACS index file with one group per bead type in OUT.gro, a structure file that\n"
    "beadcast wrote: each group named by the type's colour word (Red, Orange, ..., unknown-colour for\n"
    "any other word) and holding the 1-based positions of its beads in OUT.gro.\n"
    "  -o FILE    write the index to FILE (an earlier FILE is kept as #FILE.N#, under GMX_MAXBACKUP)\n"
    "             instead of to standard output\n"
    "  -h, --help this text\n"
    "Exit status: 0 when the index was written, 1 when it could not be, 2 for a wrong command line.\n";

enum Exit { written = 0, failed = 1, wrong_command_line = 2 };

// The whole file, or false after a message.
bool read_whole(const std::string& name, std::string& text)
{
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (!file) {
        std::cerr << "beadcast-index: cannot open " << name << ": " << std::strerror(errno) << "\n";
        return false;
    }
    char block[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0)
        text.append(block, got);
    const int error = std::ferror(file) ? errno : 0;
    std::fclose(file);
    if (error) {
        std::cerr << "beadcast-index: cannot read " << name << ": " << std::strerror(error) << "\n";
        return false;
    }
    return true;
}

bool write_all(std::FILE* file, const std::string& text)
{
    return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

// Writes the index to `name`: a plain file (or none yet) under a temporary name beside it, renamed
// into place when whole, after the earlier file was backed up; anything else (a device, a pipe)
// in place.
bool write_index_file(const std::string& name, const std::string& index)
{
    struct stat info {};
    if (::stat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        CFile out;
        if (!out.open(name)) {
            std::cerr << "beadcast-index: cannot open " << name << " for writing: " << std::strerror(errno) << "\n";
            return false;
        }
        if (!write_all(out.get(), index) || !out.close()) {
            std::cerr << "beadcast-index: writing " << name << " failed\n";
            return false;
        }
        return true;
    }
    const BackupPolicy policy = BackupPolicy::from_environment();
    if (!policy.fault().empty()) {
        std::cerr << "beadcast-index: " << policy.fault() << "\n";
        return false;
    }
    Replacement replacement(policy);
    const std::string temporary = replacement.add(name);
    if (temporary.empty()) {
        std::cerr << "beadcast-index: cannot open " << name << " for writing: " << std::strerror(errno) << "\n";
        return false;
    }
    CFile out;
    if (!out.open(temporary, CFile::Mode::Append) || !write_all(out.get(), index) || !out.close()) {
        std::cerr << "beadcast-index: writing " << name << " failed; nothing was changed\n";
        replacement.discard(std::cerr);
        return false;
    }
    return replacement.place(std::cerr);
}

} // namespace

int main(int argc, char* argv[])
{
    std::string input, output;
    bool to_file = false;
    for (int at = 1; at < argc; ++at) {
        const std::string_view word = argv[at];
        if (word == "-h" || word == "--help") {
            std::cout << help_text << std::flush;
            return std::cout ? written : failed;
        }
        if (word == "-o") {
            if (at + 1 == argc || to_file) {
                std::cerr << "beadcast-index: " << (to_file ? "-o is given twice" : "-o needs a file name") << "\n"
                          << usage;
                return wrong_command_line;
            }
            output = argv[++at];
            to_file = true;
        } else if (word.size() > 1 && word[0] == '-') {
            std::cerr << "beadcast-index: unknown option " << word << "\n" << usage;
            return wrong_command_line;
        } else if (!input.empty()) {
            std::cerr << "beadcast-index: one structure file only, not " << input << " and " << word << "\n" << usage;
            return wrong_command_line;
        } else {
            input = word;
        }
    }
    if (input.empty()) {
        std::cerr << "beadcast-index: no structure file given\n" << usage;
        return wrong_command_line;
    }

    std::string text;
    if (!read_whole(input, text))
        return failed;
    TypeGroups groups;
    if (!groups.read(text)) {
        std::cerr << "beadcast-index: " << input << " is not a structure file written by beadcast: " << groups.fault()
                  << "\n";
        return failed;
    }
    const std::string index = groups.index_file();
    if (to_file)
        return write_index_file(output, index) ? written : failed;
    if (!write_all(stdout, index) || std::fflush(stdout) != 0) {
        std::cerr << "beadcast-index: writing the index to standard output failed: " << std::strerror(errno) << "\n";
        return failed;
    }
    return written;
}
