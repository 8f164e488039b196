/*
 * Checks how a set of new output files takes the place of earlier ones as a single step that
 * either succeeds for all names or changes none. The tests work in temporary folders: `add` hands
 * out a temporary file for an output name, bytes are written into it, and then `place` or
 * `discard` is called or the object simply goes out of scope. Results are mostly judged by
 * comparing a whole folder, names and bytes, with an expected map, so a stray temporary file or
 * backup fails a test just as a wrong byte does.
 */
#include "os/Replacement.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using beadcast::BackupPolicy;
using beadcast::Replacement;

// Every file of a folder with its bytes.
std::map<std::string, std::string> files_in(const std::filesystem::path& folder)
{
    // The map sorts by name, so comparing two of them does not depend on the unspecified order in
    // which the directory iterator yields entries.
    std::map<std::string, std::string> files;
    // Goes one level deep: a subfolder appears only as the text "(folder)", and its contents need
    // a call of their own.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = entry.is_directory() ? "(folder)" : TempDir::read(entry.path().string());
    return files;
}

void write_bytes(const std::string& path, const std::string& bytes)
{
    // The stream is a temporary that ends with this statement, which flushes and closes the file
    // before anything reads or moves it.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Adds a temporary file for each name and writes `content` into it.
void add_written(Replacement& replacement, const std::map<std::string, std::string>& content)
{
    // A map is walked in name order, so out.gro is added before out.xtc, the order in which the
    // expected messages name them.
    for (const auto& [name, bytes] : content) {
        const std::string temporary = replacement.add(name);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_FALSE(temporary.empty()) << name;
        write_bytes(temporary, bytes);
    }
}

TEST(Replacement, TemporaryFilesStandBesideTheirNamesWithTheModeOfANewFile)
{
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "results");
    // The names below are relative and resolve in the temporary folder while `inside` lives.
    // Declared after `dir`, it is also destroyed before it.
    const WorkIn inside(dir.path());
    Replacement replacement(BackupPolicy(nullptr));
    const std::string gro = replacement.add("out.gro");
    const std::string xtc = replacement.add("results/run7.xtc");
    // A dot, the name, a dot and six letters or digits. For results/run7.xtc the leading dot goes
    // before run7.xtc, not before the folder.
    EXPECT_TRUE(std::regex_match(gro, std::regex(R"(\.out\.gro\.[A-Za-z0-9]{6})"))) << gro;
    EXPECT_TRUE(std::regex_match(xtc, std::regex(R"(results/\.run7\.xtc\.[A-Za-z0-9]{6})"))) << xtc;
    // The mask can only be read by setting it, so it is put to 0 and restored at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat(gro.c_str(), &info), 0);
    // With a mask of 022 this expects 0644; the 0600 that mkstemp gives a file would fail here.
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
    EXPECT_EQ(info.st_size, 0);
    EXPECT_EQ(replacement.add("no/such/folder/out.xtc"), "");
}

TEST(Replacement, PlacesTheNewFilesAndKeepsTheEarlierOnesAsBackups)
{
    const struct {
        const char* label;
        const char* limit; // GMX_MAXBACKUP
        // A backup takes a free number: with #out.gro.1# present, the earlier out.gro becomes
        // #out.gro.2#. A name without an earlier file gets no backup, so #out.gro.4# stays as it
        // is when only the trajectory exists.
        std::map<std::string, std::string> before, after;
        std::string said;
    } cases[] = {
        {"an empty folder", nullptr, {}, {{"out.gro", "new gro"}, {"out.xtc", "new xtc"}}, ""},
        {"an earlier run",
         nullptr,
         {{"out.gro", "gro 1"}, {"out.xtc", "xtc 1"}},
         {{"out.gro", "new gro"}, {"out.xtc", "new xtc"}, {"#out.gro.1#", "gro 1"}, {"#out.xtc.1#", "xtc 1"}},
         "Backed up out.gro to #out.gro.1#\nBacked up out.xtc to #out.xtc.1#\n"},
        {"two earlier runs",
         nullptr,
         {{"out.gro", "gro 2"}, {"out.xtc", "xtc 2"}, {"#out.gro.1#", "gro 1"}, {"#out.xtc.1#", "xtc 1"}},
         {{"out.gro", "new gro"},
          {"out.xtc", "new xtc"},
          {"#out.gro.1#", "gro 1"},
          {"#out.xtc.1#", "xtc 1"},
          {"#out.gro.2#", "gro 2"},
          {"#out.xtc.2#", "xtc 2"}},
         "Backed up out.gro to #out.gro.2#\nBacked up out.xtc to #out.xtc.2#\n"},
        {"only the trajectory there",
         nullptr,
         {{"out.xtc", "xtc 1"}, {"#out.gro.4#", "gro 0"}},
         {{"out.gro", "new gro"}, {"out.xtc", "new xtc"}, {"#out.xtc.1#", "xtc 1"}, {"#out.gro.4#", "gro 0"}},
         "Backed up out.xtc to #out.xtc.1#\n"},
        {"no backups",
         "-1",
         {{"out.gro", "gro 1"}, {"out.xtc", "xtc 1"}, {"#out.xtc.1#", "xtc 0"}},
         {{"out.gro", "new gro"}, {"out.xtc", "new xtc"}, {"#out.xtc.1#", "xtc 0"}},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const WorkIn inside(dir.path());
        for (const auto& [name, bytes] : c.before)
            dir.write(name, bytes);
        Replacement replacement{BackupPolicy(c.limit)};
        add_written(replacement, {{"out.gro", "new gro"}, {"out.xtc", "new xtc"}});
        std::ostringstream said;
        EXPECT_TRUE(replacement.place(said));
        EXPECT_EQ(said.str(), c.said);
        // Equality with the whole folder also shows that no temporary file is left after placing.
        EXPECT_EQ(files_in(dir.path()), c.after);
    }
}

TEST(Replacement, KeepsBackupsInTheFolderOfTheFile)
{
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "results");
    dir.write("results/run7.xtc", "earlier");
    const WorkIn inside(dir.path());
    Replacement replacement(BackupPolicy(nullptr));
    add_written(replacement, {{"results/run7.xtc", "new"}});
    std::ostringstream said;
    EXPECT_TRUE(replacement.place(said));
    EXPECT_EQ(said.str(), "Backed up results/run7.xtc to results/#run7.xtc.1#\n");
    EXPECT_EQ(files_in(dir.path() / "results"),
              (std::map<std::string, std::string>{{"run7.xtc", "new"}, {"#run7.xtc.1#", "earlier"}}));
    // The working folder must hold nothing but the subfolder: neither the backup nor a temporary
    // file may land here.
    EXPECT_EQ(files_in(dir.path()), (std::map<std::string, std::string>{{"results", "(folder)"}}));
}

TEST(Replacement, AFailedStepPutsEveryNameBackAsItWas)
{
    // One backup of out.xtc exists and none of out.gro, so a limit of 1 lets the first file
    // through and stops the second.
    const std::map<std::string, std::string> before = {
        {"out.gro", "gro 1"}, {"out.xtc", "xtc 1"}, {"#out.xtc.1#", "xtc 0"}};
    const struct {
        const char* label;
        const char* limit;
        bool lose_the_new_trajectory; // its temporary file gone: it cannot be put in place
        std::string said;
    } cases[] = {
        // The structure file's backup is made, then the trajectory's is refused.
        {"the limit reached for the second file", "1", false,
         "Error: cannot back up out.xtc: GMX_MAXBACKUP allows 1 backup, and #out.xtc.1# is there already (remove old "
         "backups, raise GMX_MAXBACKUP, or set it to -1 to overwrite); no output was changed\n"},
        {"no number", "many", false,
         "Error: GMX_MAXBACKUP is \"many\", not a number of backups (a count, or -1 to overwrite without a backup); no "
         "output was changed\n"},
        // Both backups made and the structure file in place when the trajectory cannot follow.
        {"the second file cannot be put in place", nullptr, true, "Error: cannot put the new out.xtc in place; no output was changed\n"},
        {"the same without backups", "-1", true, "Error: cannot put the new out.xtc in place; no output was changed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const WorkIn inside(dir.path());
        for (const auto& [name, bytes] : before)
            dir.write(name, bytes);
        Replacement replacement{BackupPolicy(c.limit)};
        // The structure file is added first, so a failure at the trajectory comes when there is
        // already something to undo.
        add_written(replacement, {{"out.gro", "new gro"}});
        const std::string trajectory = replacement.add("out.xtc");
        if (c.lose_the_new_trajectory)
            ::unlink(trajectory.c_str());
        std::ostringstream said;
        EXPECT_FALSE(replacement.place(said));
        // Only the error is expected: a backup that was made and then undone is not announced.
        EXPECT_EQ(said.str(), c.said);
        // Compared while `replacement` is still alive, so `place` itself must have cleaned up.
        // With a limit of -1, out.gro must hold "gro 1" again although that setting keeps no
        // backup.
        EXPECT_EQ(files_in(dir.path()), before);
    }
}

TEST(Replacement, RemovesTheFilesItDidNotPlace)
{
    TempDir dir;
    const WorkIn inside(dir.path());
    dir.write("out.gro", "earlier");
    {
        Replacement replacement(BackupPolicy(nullptr));
        add_written(replacement, {{"out.gro", "new gro"}, {"out.xtc", "new xtc"}});
        std::ostringstream said;
        EXPECT_TRUE(replacement.discard(said));
        EXPECT_EQ(said.str(), "");
        // Checked before the block ends, so the removal is the work of `discard` and not of the
        // destructor.
        EXPECT_EQ(files_in(dir.path()), (std::map<std::string, std::string>{{"out.gro", "earlier"}}));
    }
    {
        // Neither `place` nor `discard` is called here; leaving the block destroys the object, and
        // that alone must remove the temporary file.
        Replacement replacement(BackupPolicy(nullptr));
        add_written(replacement, {{"out.xtc", "new xtc"}});
    }
    EXPECT_EQ(files_in(dir.path()), (std::map<std::string, std::string>{{"out.gro", "earlier"}}));
}

} // namespace
