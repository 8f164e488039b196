#include "os/Replacement.h"

#include "os/FileDescriptor.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <random>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace beadcast {
namespace {

// Whether there is a file of the name, when the system can tell: only "no such file" means none.
enum class Found { Yes, No, Unknown };
Found look_for(const std::string& name)
{
    struct stat info {};
    if (::lstat(name.c_str(), &info) == 0)
        return Found::Yes;
    return errno == ENOENT ? Found::No : Found::Unknown;
}

// A name ".NAME.XXXXXX" in the folder of `name`, another at each call.
std::string name_beside(const std::string& name)
{
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Names that differ from run to run; one that is taken all the same is tried again.
    static std::minstd_rand pick(static_cast<std::uint_fast32_t>(::getpid()) * 2654435761u +
                                 static_cast<std::uint_fast32_t>(std::time(nullptr)));
    const auto slash = name.rfind('/');
    std::string candidate = name.substr(0, slash == std::string::npos ? 0 : slash + 1) + "." +
                            name.substr(slash == std::string::npos ? 0 : slash + 1) + ".";
    for (int letter = 0; letter < 6; ++letter)
        candidate += letters[pick() % (sizeof letters - 1)];
    return candidate;
}

// Tries names beside `name` with `take` until one is not taken (`take` fails with EEXIST);
// returns the name taken, or "" when `take` fails otherwise.
template <typename Take> std::string take_beside(const std::string& name, Take take)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = name_beside(name);
        if (take(candidate))
            return candidate;
        if (errno != EEXIST)
            break;
    }
    return {};
}

// Creates an empty file ".NAME.XXXXXX" in the folder of `name`, with the permissions a new
// output gets (0666 less the umask, as fopen gives), and returns its name; "" when none can be.
std::string create_beside(const std::string& name)
{
    return take_beside(name, [](const std::string& candidate) {
        return FileDescriptor(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)).get() >= 0;
    });
}

// Renames without replacing a file that is there, where the file system allows it; where it
// cannot say (an older kernel, a file system without the flag), after looking first. A name that
// is taken fails with EEXIST.
bool rename_without_replacing(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    switch (look_for(to)) {
    case Found::No:
        return std::rename(from.c_str(), to.c_str()) == 0;
    case Found::Yes:
        errno = EEXIST;
        return false;
    default:
        return false;
    }
}

// Moves the file `name` to a name ".NAME.XXXXXX" of its own beside it, and returns that name; ""
// when it cannot be moved. No file is replaced on the way: on ext4, a rename over a file makes the
// file renamed go to the disk at once (the safeguard for files replaced by a rename), which for an
// output about to be removed is writing of no use.
std::string move_beside(const std::string& name)
{
    return take_beside(name, [&](const std::string& candidate) { return rename_without_replacing(name, candidate); });
}

} // namespace

Replacement::~Replacement()
{
    for (const Entry& entry : entries_)
        if (!entry.placed && !entry.temporary.empty())
            ::unlink(entry.temporary.c_str());
}

std::string Replacement::add(const std::string& name)
{
    std::string temporary = create_beside(name);
    if (!temporary.empty()) {
        Entry entry;
        entry.name = name;
        entry.temporary = temporary;
        entries_.push_back(std::move(entry));
    }
    return temporary;
}

bool Replacement::place(std::ostream& out)
{
    for (Entry& entry : entries_) {
        const Found earlier = look_for(entry.name);
        if (earlier == Found::Unknown)
            return fail(out, "Error: cannot tell whether " + entry.name + " is there");
        if (earlier == Found::No)
            continue;
        if (policy_.keeps_backups()) {
            const BackupPolicy::Backup backup = policy_.next_backup(entry.name);
            if (!backup.refusal.empty())
                return fail(out, backup.refusal);
            entry.aside = backup.name;
            if (!rename_without_replacing(entry.name, entry.aside))
                return fail(out, "Error: cannot back up " + entry.name + " to " + entry.aside);
        } else {
            // Kept under a name of our own until every new file is in place, so that a failure
            // before then can still put it back.
            entry.aside = move_beside(entry.name);
            if (entry.aside.empty())
                return fail(out, "Error: cannot replace " + entry.name);
        }
        entry.moved_aside = true;
    }
    // Nothing that came in the meantime is replaced either.
    for (Entry& entry : entries_) {
        if (!rename_without_replacing(entry.temporary, entry.name))
            return fail(out, "Error: cannot put the new " + entry.name + " in place");
        entry.placed = true;
    }
    for (const Entry& entry : entries_) {
        if (!entry.moved_aside)
            continue;
        if (policy_.keeps_backups())
            out << "Backed up " << entry.name << " to " << entry.aside << "\n";
        else if (::unlink(entry.aside.c_str()) != 0)
            out << "The earlier " << entry.name << " could not be removed and stays as " << entry.aside << "\n";
    }
    return true;
}

bool Replacement::fail(std::ostream& out, const std::string& reason)
{
    std::ostringstream left;
    out << reason << (undo(left) ? "; no output was changed\n" : "\n") << left.str();
    return false;
}

bool Replacement::undo(std::ostream& out)
{
    bool restored = true;
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
        if (entry->placed && std::rename(entry->name.c_str(), entry->temporary.c_str()) == 0)
            entry->placed = false;
        if (entry->moved_aside) {
            // Over the new file, if that could not be moved back; never over a file that came in
            // the meantime, which is someone else's.
            const bool back = entry->placed ? std::rename(entry->aside.c_str(), entry->name.c_str()) == 0
                                            : rename_without_replacing(entry->aside, entry->name);
            if (back) {
                entry->moved_aside = false;
                if (entry->placed)
                    entry->temporary.clear(); // the new file is gone under the earlier one
                entry->placed = false;
            } else {
                out << "Error: the earlier " << entry->name << " could not be put back and stays as "
                    << entry->aside << "\n";
                restored = false;
            }
        }
        // A new file must not stay beside the other's earlier one, nor alone in a failed run.
        if (entry->placed) {
            if (::unlink(entry->name.c_str()) == 0) {
                entry->placed = false;
                entry->temporary.clear();
            } else {
                out << "Error: the unfinished " << entry->name << " could not be removed\n";
                restored = false;
            }
        }
    }
    return discard(out) && restored;
}

bool Replacement::discard(std::ostream& out)
{
    bool removed = true;
    for (Entry& entry : entries_) {
        if (entry.placed || entry.temporary.empty())
            continue;
        if (::unlink(entry.temporary.c_str()) != 0 && errno != ENOENT) {
            out << "Error: the unfinished file " << entry.temporary << " could not be removed\n";
            removed = false;
        }
        entry.temporary.clear();
    }
    return removed;
}

} // namespace beadcast
