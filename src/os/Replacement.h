#pragma once

#include "os/BackupPolicy.h"

#include <ostream>
#include <string>
#include <vector>

namespace beadcast {

// Files written under temporary names beside the names they are for, and put in place together
// once whole, so that each name holds either what it held before or a whole new file. An earlier
// file of a name is kept as its backup when the files are put in place (or removed, when the policy
// keeps none); when any step fails, every name is put back as it was. Temporary files that are not
// put in place are removed, at the latest by the destructor.
class Replacement {
public:
    explicit Replacement(BackupPolicy policy) : policy_(std::move(policy)) {}
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    ~Replacement();

    // Creates an empty file beside `name`, under a name of its own (".NAME.XXXXXX"), for the
    // caller to write and place() to put in place of `name`; returns that name, or "" when no file
    // can be created there.
    std::string add(const std::string& name);

    // Keeps each earlier file of the names as its backup (or removes it), then puts every file
    // added in its place, and says "Backed up NAME to BACKUP" for each backup made. False, after a
    // message that names the file, when a step fails: then every earlier file is back under its
    // name ("no output was changed"), except one that could not be moved back, which the message
    // names where it stays.
    bool place(std::ostream& out);

    // Removes the files added and not put in place. False, after a message naming the file left
    // behind, when one cannot be removed.
    bool discard(std::ostream& out);

private:
    struct Entry {
        std::string name, temporary;
        std::string aside; // where the earlier file went: its backup, or a name of our own
        bool moved_aside = false;
        bool placed = false;
    };
    // Says why a step failed, puts everything back and says whether it could; false.
    bool fail(std::ostream& out, const std::string& reason);
    // Moves every step done back; false when something could not be put back, after saying where
    // it stays.
    bool undo(std::ostream& out);

    BackupPolicy policy_;
    std::vector<Entry> entries_;
};

} // namespace beadcast
