/*
 * Checks how a GMX_MAXBACKUP value becomes a limit and how that limit, with the files already in a
 * folder, decides the next backup name. The value is handed in as a string, so the tests never
 * touch the environment. A caller gets either a name, a refusal text, or neither, which means
 * overwriting without a backup. The folder tests create real files in a temporary directory.
 */
#include "os/BackupPolicy.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

namespace {

using beadcast::BackupPolicy;

TEST(BackupPolicy, ReadsGmxMaxbackupAsGromacsUsersWriteIt)
{
    // A null pointer gives the default of 99, other negative numbers count as -1, and leading
    // zeros do not make the value octal: 000123 is 123.
    const struct {
        const char* value; // null: not set
        long limit;        // -1: no backups
    } cases[] = {
        {nullptr, 99}, {"99", 99}, {"5", 5}, {"1", 1}, {"0", 0}, {"-1", -1}, {"-7", -1}, {"000123", 123},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(not set)");
        const BackupPolicy policy(c.value);
        EXPECT_EQ(policy.fault(), "");
        EXPECT_EQ(policy.limit(), c.limit);
        // A limit of 0 still counts as keeping backups. It allows none, so next_backup refuses,
        // whereas -1 lets the file be overwritten.
        EXPECT_EQ(policy.keeps_backups(), c.limit >= 0);
    }
}

TEST(BackupPolicy, SaysWhenTheValueIsNoNumber)
{
    // GROMACS itself reads each of these as some number; a slip must not decide over an output.
    for (const char* value : {"", "abc", "5x", " 5", "5 ", "1.5", "+3", "--1", "1e3", "99999999999999999999"}) {
        SCOPED_TRACE(value);
        const BackupPolicy policy(value);
        EXPECT_EQ(policy.fault(), "Error: GMX_MAXBACKUP is \"" + std::string(value) +
                                      "\", not a number of backups (a count, or -1 to overwrite without a backup)");
        // An unreadable value blocks the backup: the fault is passed on as the refusal and no name
        // is offered. The twenty nines are digits only but exceed a 64-bit long, so overflow is
        // treated like any other slip.
        EXPECT_EQ(policy.next_backup("out.xtc").refusal, policy.fault());
        EXPECT_EQ(policy.next_backup("out.xtc").name, "");
    }
}

TEST(BackupPolicy, NamesBackupsInTheFolderOfTheFile)
{
    // The folder part is kept as written, "./" included, and the marks go around the file name
    // alone. The split is at the last slash, so the dot in a.b does no harm.
    EXPECT_EQ(BackupPolicy::backup_name("out.xtc", 1), "#out.xtc.1#");
    EXPECT_EQ(BackupPolicy::backup_name("results/run7.gro", 12), "results/#run7.gro.12#");
    EXPECT_EQ(BackupPolicy::backup_name("/data/a.b/run.xtc", 3), "/data/a.b/#run.xtc.3#");
    EXPECT_EQ(BackupPolicy::backup_name("./out.xtc", 2), "./#out.xtc.2#");
}

TEST(BackupPolicy, TheNextBackupTakesTheNumberAfterTheHighest)
{
    // At most one of backup and refusal is filled. Both are empty in the -1 case, so an empty name
    // alone does not tell a caller whether to overwrite or to stop; the refusal has to be looked
    // at too.
    const struct {
        const char* label;
        std::vector<std::string> there; // files in the folder beside out.xtc
        const char* limit;
        std::string backup;  // the name it takes, or
        std::string refusal; // why it cannot
    } cases[] = {
        {"no backup yet", {}, nullptr, "#out.xtc.1#", ""},
        {"two", {"#out.xtc.1#", "#out.xtc.2#"}, nullptr, "#out.xtc.3#", ""},
        // The newest always has the highest number, also after older ones were removed.
        {"a gap", {"#out.xtc.2#", "#out.xtc.7#"}, nullptr, "#out.xtc.8#", ""},
        {"others' backups and look-alikes",
         {"#out.gro.5#", "#out.xtc.x#", "#out.xtc.#", "#out.xtc.3", "out.xtc.4#", "#out.xtc.-6#", "#out.xtc.2#~",
          "#xout.xtc.9#", "#out.xtc.1.2#"},
         nullptr, "#out.xtc.1#", ""},
        {"the last one allowed", {"#out.xtc.4#"}, "5", "#out.xtc.5#", ""},
        {"the limit reached", {"#out.xtc.5#"}, "5", "",
         "Error: cannot back up out.xtc: GMX_MAXBACKUP allows 5 backups, and #out.xtc.5# is there already (remove "
         "old backups, raise GMX_MAXBACKUP, or set it to -1 to overwrite)"},
        {"one allowed, one there", {"#out.xtc.1#"}, "1", "",
         "Error: cannot back up out.xtc: GMX_MAXBACKUP allows 1 backup, and #out.xtc.1# is there already (remove "
         "old backups, raise GMX_MAXBACKUP, or set it to -1 to overwrite)"},
        {"99 by default", {"#out.xtc.99#"}, nullptr, "",
         "Error: cannot back up out.xtc: GMX_MAXBACKUP allows 99 backups, and #out.xtc.99# is there already (remove "
         "old backups, raise GMX_MAXBACKUP, or set it to -1 to overwrite)"},
        {"a number of too many digits", {"#out.xtc.123456789012345678901234#"}, nullptr, "",
         "Error: cannot back up out.xtc: GMX_MAXBACKUP allows 99 backups, and #out.xtc.123456789012345678901234# is "
         "there already (remove old backups, raise GMX_MAXBACKUP, or set it to -1 to overwrite)"},
        {"none allowed", {}, "0", "",
         "Error: cannot back up out.xtc: GMX_MAXBACKUP is 0, which allows no backup (raise it, or set it to -1 to "
         "overwrite)"},
        {"no backups: overwrite", {"#out.xtc.1#"}, "-1", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        // The bare name out.xtc is looked up in the working directory, which this moves into the
        // folder of the case. It is declared after dir and therefore destroyed before it.
        const WorkIn inside(dir.path());
        for (const std::string& name : c.there)
            dir.write(name, "earlier");
        // The limit is compared with the highest number, not with how many backups exist: a lone
        // #out.xtc.5# already exhausts a limit of 5.
        const BackupPolicy::Backup backup = BackupPolicy(c.limit).next_backup("out.xtc");
        EXPECT_EQ(backup.name, c.backup);
        EXPECT_EQ(backup.refusal, c.refusal);
    }
}

TEST(BackupPolicy, LooksInTheFolderOfTheFile)
{
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "results");
    // A decoy with a higher number one folder up. Searching there would give 4 instead of 2 for
    // results/run7.xtc.
    dir.write("#run7.xtc.4#", "not in the folder of the file");
    dir.write("results/#run7.xtc.2#", "earlier");
    const std::string path = dir.file("results/run7.xtc");
    EXPECT_EQ(BackupPolicy::highest_backup(path), 2);
    EXPECT_EQ(BackupPolicy(nullptr).next_backup(path).name, dir.file("results/#run7.xtc.3#"));

    // From here on relative paths are used, and the backup name keeps the form of the path it was
    // asked for. The bare run7.xtc now belongs to the upper folder, where the decoy's 4 leads to
    // 5.
    const WorkIn inside(dir.path());
    EXPECT_EQ(BackupPolicy(nullptr).next_backup("results/run7.xtc").name, "results/#run7.xtc.3#");
    EXPECT_EQ(BackupPolicy(nullptr).next_backup("run7.xtc").name, "#run7.xtc.5#");
}

TEST(BackupPolicy, AFolderThatCannotBeReadGivesNoNumber)
{
    // Here -1 is a signal and not a number to count on from: adding one would name a backup 0.
    // next_backup has to turn it into a refusal instead.
    EXPECT_EQ(BackupPolicy::highest_backup("no/such/folder/out.xtc"), -1);
    EXPECT_EQ(BackupPolicy(nullptr).next_backup("no/such/folder/out.xtc").refusal,
              "Error: cannot read the folder of no/such/folder/out.xtc to number its backup");
}

} // namespace
