#include "os/BackupPolicy.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <dirent.h>

namespace beadcast {
namespace {

// The folder part of a path, as typed and with its last slash ("" for the working directory),
// and the file's own name.
std::string_view folder_of(std::string_view path)
{
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash + 1);
}

std::string_view name_of(std::string_view path)
{
    return path.substr(folder_of(path).size());
}

// The number N of a folder entry #NAME.N#, N decimal digits; 0 for any other entry, LONG_MAX for
// a number too long for a long.
long backup_number(std::string_view entry, std::string_view name)
{
    if (entry.size() < name.size() + 4 || entry.front() != '#' || entry.back() != '#' ||
        entry.substr(1, name.size()) != name || entry[name.size() + 1] != '.')
        return 0;
    const std::string_view digits = entry.substr(name.size() + 2, entry.size() - name.size() - 3);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return 0;
    long number = 0;
    if (std::from_chars(digits.data(), digits.data() + digits.size(), number).ec != std::errc{})
        return LONG_MAX;
    return number;
}

// The highest backup beside the path: its number, and the entry's name as the folder spells it.
struct Highest {
    long number = 0; // -1: the folder cannot be read
    std::string entry;
};

Highest find_highest(const std::string& path)
{
    const std::string folder(folder_of(path));
    const std::string_view name = name_of(path);
    Highest highest;
    DIR* const entries = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!entries) {
        highest.number = -1;
        return highest;
    }
    for (;;) {
        errno = 0;
        const dirent* const entry = ::readdir(entries);
        if (!entry)
            break;
        const long number = backup_number(entry->d_name, name);
        if (number > highest.number) {
            highest.number = number;
            highest.entry = entry->d_name;
        }
    }
    // A listing cut short could hide the highest backup.
    if (errno != 0)
        highest.number = -1;
    ::closedir(entries);
    return highest;
}

std::string count_of(long backups)
{
    return std::to_string(backups) + (backups == 1 ? " backup" : " backups");
}

} // namespace

BackupPolicy BackupPolicy::from_environment()
{
    return BackupPolicy(std::getenv("GMX_MAXBACKUP"));
}

BackupPolicy::BackupPolicy(const char* value)
{
    if (!value)
        return;
    // The whole value must be one decimal integer: GROMACS would read "5x" as 5 and "abc" as 0,
    // a slip that here could cost an output.
    const char* const end = value + std::strlen(value);
    long number = 0;
    const auto [stop, error] = std::from_chars(value, end, number);
    if (value == end || stop != end || error != std::errc{}) {
        fault_ = "Error: GMX_MAXBACKUP is \"" + std::string(value) +
                 "\", not a number of backups (a count, or -1 to overwrite without a backup)";
        return;
    }
    limit_ = number < 0 ? -1 : number;
}

BackupPolicy::Backup BackupPolicy::next_backup(const std::string& path) const
{
    Backup backup;
    if (!fault_.empty()) {
        backup.refusal = fault_;
        return backup;
    }
    if (!keeps_backups())
        return backup;
    const Highest highest = find_highest(path);
    if (highest.number < 0) {
        backup.refusal = "Error: cannot read the folder of " + path + " to number its backup";
    } else if (limit_ == 0) {
        backup.refusal = "Error: cannot back up " + path +
                         ": GMX_MAXBACKUP is 0, which allows no backup (raise it, or set it to -1 to overwrite)";
    } else if (highest.number >= limit_) {
        backup.refusal = "Error: cannot back up " + path + ": GMX_MAXBACKUP allows " + count_of(limit_) + ", and " +
                         std::string(folder_of(path)) + highest.entry +
                         " is there already (remove old backups, raise GMX_MAXBACKUP, or set it to -1 to overwrite)";
    } else {
        backup.name = backup_name(path, highest.number + 1);
    }
    return backup;
}

std::string BackupPolicy::backup_name(const std::string& path, long number)
{
    return std::string(folder_of(path)) + "#" + std::string(name_of(path)) + "." + std::to_string(number) + "#";
}

long BackupPolicy::highest_backup(const std::string& path)
{
    return find_highest(path).number;
}

} // namespace beadcast
