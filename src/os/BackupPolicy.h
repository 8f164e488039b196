#pragma once

#include <string>

namespace beadcast {

// How an output that is about to be replaced is kept, as GROMACS keeps its own: renamed to
// #NAME.N# in its folder, the newest with the highest N, at most GMX_MAXBACKUP of them (99 when the
// variable is not set); a negative GMX_MAXBACKUP keeps none, and the output is overwritten.
class BackupPolicy {
public:
    static constexpr long default_limit = 99;

    // GMX_MAXBACKUP as the environment holds it now.
    static BackupPolicy from_environment();
    // The variable's value, or null when it is not set.
    explicit BackupPolicy(const char* value);

    // Why the value cannot be used, in the program's words; empty when it can.
    const std::string& fault() const { return fault_; }
    bool keeps_backups() const { return limit_ >= 0; }
    long limit() const { return limit_; }

    // The backup that the file at `path` would take now: its name, or why it cannot be made (the
    // limit reached, the folder unreadable, the value of GMX_MAXBACKUP), as a message that names
    // the file and, where it decides, GMX_MAXBACKUP.
    struct Backup {
        std::string name;
        std::string refusal;
    };
    Backup next_backup(const std::string& path) const;

    // #NAME.N# in the folder of `path`, which keeps its own spelling ("out.xtc" gives "#out.xtc.1#",
    // "results/run7.xtc" gives "results/#run7.xtc.1#").
    static std::string backup_name(const std::string& path, long number);
    // The highest N of the backups #NAME.N# beside `path`: 0 when there is none, -1 when the folder
    // cannot be read, and a number beyond any limit for a backup whose number has too many digits.
    static long highest_backup(const std::string& path);

private:
    long limit_ = default_limit;
    std::string fault_;
};

} // namespace beadcast
