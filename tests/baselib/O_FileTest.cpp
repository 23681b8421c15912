/*
 * Checks how O_File turns paths written the Windows way into files on a case-sensitive disk, and
 * how it searches, loads, saves and copies them. Each test works on a fresh scratch tree that
 * serves as content root, and compares results with what std::filesystem sees there. Failed reads
 * are expected to throw pointers to exception classes, while failed saves and copies return 0 and
 * leave the target as it was. O_FileStream and O_FileDirectoryChange work through the global File
 * object instead of the fixture's own, so their tests depend on the current directory of the
 * process or on full paths.
 */
#include "O_File.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <cerrno>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Each test gets its own O_File with the scratch tree as content root, and its current directory back.
class OFileTest : public ::testing::Test
{
protected:
    OFileTest()
        : m_tree{"Data/Levels/Demo.lvl", "Data/Sounds/shot.wav", "Data/GUARD.TXT",           "Data/armor.txt",
                 "Data/Bonus.Txt",       "Data/notes.text",      "Data/Folder.txt/inner.txt"},
          m_previous(std::filesystem::current_path())
    {
        m_files.setContentRoot(root().c_str());
    }
    // The body runs before the members are destroyed, so the process has left the scratch tree by
    // the time m_tree goes away.
    ~OFileTest() override { std::filesystem::current_path(m_previous); }

    // Made canonical because the temporary folder may itself be reached through a link, and the
    // tests compare these strings exactly.
    std::string root() const { return std::filesystem::canonical(m_tree.path()).string(); }
    std::vector<std::string> find(const char* pattern)
    {
        std::vector<std::string> names;
        // findFirst starts the search and findNext continues it, with null as the end; the state
        // lives in m_files, so two searches on one object cannot be interleaved.
        for (const char* n = m_files.findFirst(pattern); n; n = m_files.findNext()) {
            names.emplace_back(n);
        }
        return names;
    }

    ScratchDir m_tree;
    std::filesystem::path m_previous;
    O_File m_files;
};

TEST_F(OFileTest, contentPathsResolveInAnySpelling)
{
    struct Spelling
    {
        const char* name;
        const char* asWritten;
        const char* onDisk;
    };
    // Content files spell paths the Windows way; each row must still find the file on disk.
    constexpr Spelling kSpellings[] = {
        {"backslashes", "\\Data\\Levels\\Demo.lvl", "/Data/Levels/Demo.lvl"},
        {"any letter case", "\\DATA/sounds/SHOT.wav", "/Data/Sounds/shot.wav"},
        {"dot segments", "\\data/levels/../Sounds/./shot.WAV", "/Data/Sounds/shot.wav"},
        {"missing tail kept as written", "\\data\\Saves\\Slot1.dfs", "/Data/Saves/Slot1.dfs"},
    };
    // Moving away from the tree shows that a leading backslash means the content root and not the
    // current directory.
    std::filesystem::current_path("/");
    for (const Spelling& row : kSpellings) {
        SCOPED_TRACE(row.name);
        // Parts that exist come back in their spelling on disk, and the first missing part and
        // what follows stay as written: "\data\Saves" becomes "/Data/Saves" since only Data
        // exists.
        EXPECT_EQ(m_files.getFullPathName(row.asWritten), root() + row.onDisk);
    }
    EXPECT_TRUE(m_files.exists("\\data\\LEVELS\\demo.LVL"));
    EXPECT_TRUE(m_files.isDirectory("\\DATA\\levels"));
    EXPECT_FALSE(m_files.isDirectory("\\DATA\\levels\\demo.lvl"));
    EXPECT_FALSE(m_files.exists("\\data\\levels\\none.lvl"));

    m_files.changeDirectory("\\DATA");
    EXPECT_EQ(m_files.getCurrentDirectory(), root() + "/Data");
    EXPECT_EQ(m_files.where("levels\\DEMO.lvl"), O_File::kWorkingTree) << "relative to the current directory";
    EXPECT_EQ(m_files.where(""), O_File::kNowhere);
}

TEST_F(OFileTest, aStepBackLeavesTheNameBeforeItEvenWhenThatNameIsALink)
{
    // Following the link first and then stepping back would end in Data, while removing the name
    // before the step ends in the content root.
    std::filesystem::create_directory_symlink(m_tree.path() / "Data/Levels", m_tree.path() / "Link");
    EXPECT_TRUE(m_files.exists("\\Link\\Demo.lvl"));
    // Back from "Link" is the content root, not the folder the link leads out of (which holds GUARD.TXT).
    EXPECT_FALSE(m_files.exists("\\Link\\..\\GUARD.TXT"));
    EXPECT_TRUE(m_files.exists("\\Link\\..\\Data\\GUARD.TXT"));
    EXPECT_EQ(m_files.getFullPathName("\\Link\\..\\Data\\GUARD.TXT"), root() + "/Data/GUARD.TXT");
    EXPECT_FALSE(m_files.exists("\\Data\\GUARD.TXT\\inner.txt")) << "a file is no folder";
}

TEST_F(OFileTest, findMatchesAnyCaseSortedAndSkipsFolders)
{
    m_files.changeDirectory("\\data");
    // The order ignores case: by byte value "Bonus.Txt" and "GUARD.TXT" would come before
    // "armor.txt". Folder.txt matches the pattern but is a directory, so it is left out.
    EXPECT_EQ(find("*.txt"), (std::vector<std::string>{"armor.txt", "Bonus.Txt", "GUARD.TXT"}));
    EXPECT_EQ(find("\\DATA\\?UARD.*"), (std::vector<std::string>{"GUARD.TXT"}));
    // The four are the three .txt files and notes.text; Levels, Sounds and Folder.txt are
    // directories.
    EXPECT_EQ(find("*.*").size(), 4u);
    EXPECT_TRUE(find("*.none").empty());
    EXPECT_EQ(m_files.findNext(), nullptr) << "stays at the end";
}

TEST_F(OFileTest, filesMadeByOtherMeansAreFoundAfterAMiss)
{
    // The miss has to come first, so that a directory listing remembered from it would be caught
    // when the file then appears, and again when it is removed.
    EXPECT_FALSE(m_files.exists("\\data\\LATE.txt"));
    m_tree.write("Data/late.TXT", "x");
    EXPECT_TRUE(m_files.exists("\\data\\LATE.txt"));
    std::filesystem::remove(m_tree.path() / "Data/late.TXT");
    EXPECT_FALSE(m_files.exists("\\data\\LATE.txt"));
}

TEST_F(OFileTest, loadSizeAndSaveWholeFiles)
{
    ASSERT_EQ(m_files.save("\\data\\levels\\DEMO.LVL", "level", 5), 1);
    EXPECT_EQ(m_tree.read("Data/Levels/Demo.lvl"), "level") << "an existing file is replaced in its own spelling";
    EXPECT_EQ(m_files.size("\\Data\\Levels\\demo.lvl"), 5u);
    unsigned size = 0;
    // The buffer belongs to the caller and goes back through free. The size of 5 does not count
    // the terminator added after the data.
    char* data = static_cast<char*>(m_files.load("\\Data\\Levels\\demo.lvl", &size));
    EXPECT_EQ(size, 5u);
    EXPECT_STREQ(data, "level") << "terminated for text";
    m_files.free(data);
    m_tree.write("Data/empty.ini", "");
    data = static_cast<char*>(m_files.load("\\data\\empty.ini", &size));
    EXPECT_EQ(size, 0u);
    EXPECT_STREQ(data, "") << "an empty file is an empty text";
    m_files.free(data);

    EXPECT_EQ(m_files.save("\\nowhere\\x.dat", "x", 1), 0);
    EXPECT_EQ(m_files.save("\\data\\levels", "x", 1), 0) << "a folder is never replaced by a file";
    std::size_t entries = 0;
    // Counts hidden names as well, so a temporary starting with a dot would show up beside
    // Demo.lvl.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(m_tree.path() / "Data/Levels")) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u) << "no temporary left behind";

    EXPECT_THROW(m_files.load("\\data\\none.dat"), O_FileException_NotFound*);
    EXPECT_THROW(m_files.size("\\data\\none.dat"), O_FileException_NotFound*);
}

// A FIFO in a file's place would block the open for good; a loop or a locked file is no "file not found".
TEST_F(OFileTest, whatCannotBeReadIsRefusedWithItsReason)
{
    ASSERT_EQ(::mkfifo((m_tree.path() / "Data/pipe.txt").c_str(), 0600), 0);
    // The link names itself, so following it never reaches a file and the system reports ELOOP.
    std::filesystem::create_symlink("loop.txt", m_tree.path() / "Data/loop.txt");
    m_tree.write("Data/locked.txt", "secret");
    std::filesystem::permissions(m_tree.path() / "Data/locked.txt", std::filesystem::perms::none);
    std::filesystem::current_path(m_tree.path()); // the stream reads through the global File
    struct Row
    {
        const char* name;
        const char* reason;
    };
    const Row rows[] = {
        {"data\\pipe.txt", "not a regular file"},
        {"data\\loop.txt", std::strerror(ELOOP)},
        {"data\\locked.txt", ::geteuid() == 0 ? nullptr : std::strerror(EACCES)}, // root reads it anyway
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (!row.reason) {
            continue;
        }
        // A whole load and a stream must refuse the file alike, with the same class and with both
        // the name as written and the reason in the text.
        for (const bool stream : {false, true}) {
            try {
                if (stream) {
                    O_FileStream opened(row.name, 0);
                } else {
                    m_files.load(row.name);
                }
                ADD_FAILURE() << "no exception";
            } catch (O_FileException_ReadFailed* e) {
                const std::string text = e->getErrorMessage();
                // The name is searched for in the caller's spelling, backslashes included, not as
                // the resolved path.
                EXPECT_NE(text.find(row.name), std::string::npos) << text;
                EXPECT_NE(text.find(row.reason), std::string::npos) << text;
            }
        }
    }
}

// A kill between a save's write and its rename leaves the temporary; the next save of that file and the
// start-up sweep of the folder remove such leftovers, and only those: the temporary of a writer that still runs
// (another process saving the same file) is a save in progress, and stays.
TEST_F(OFileTest, temporariesOfInterruptedSavesAreRemoved)
{
    // A process that has ended, for the number in a killed save's temporary.
    const pid_t ended = fork();
    if (ended == 0) {
        // _exit ends the child without running the exit handlers or flushing the output buffers it
        // inherited from the test process.
        _exit(0);
    }
    ASSERT_GT(ended, 0);
    // Waiting also reaps the child. Until then its process number still exists, and the temporary
    // would look like that of a running writer.
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    const std::string killed = "Data/Levels/.Demo.lvl." + std::to_string(ended) + ".x1Y2z3";
    // The parent of the test process is still running, so its number stands for another process in
    // the middle of a save.
    const std::string running = "Data/Levels/.Demo.lvl." + std::to_string(getppid()) + ".Ab12Cd";
    // A temporary is a dot, the file's name, a process number and six letters or digits. The form
    // without a number counts as a leftover too.
    const std::string stale[] = {"Data/Levels/.Demo.lvl.Ab12Cd", "Data/Levels/.Demo.lvl.zz99ZZ", killed};
    const char* const other = "Data/Levels/.Slot2.dfs.Q1w2E3";
    // Each name misses the pattern in one way: no leading dot, five characters at the end, no file
    // name, a dash in the ending, or a writer that still runs.
    const std::string kept[] = {"Data/Levels/Demo.lvl.Ab12Cd", "Data/Levels/.Demo.lvl.Ab12C", "Data/Levels/.Ab12Cd",
                                "Data/Levels/.Demo.lvl.Ab-2Cd", running};
    for (const std::string& name : stale) {
        m_tree.write(name, "half");
    }
    m_tree.write(other, "half");
    for (const std::string& name : kept) {
        m_tree.write(name, "mine");
    }
    ASSERT_EQ(m_files.save("\\data\\levels\\demo.lvl", "level", 5), 1);
    for (const std::string& name : stale) {
        EXPECT_FALSE(std::filesystem::exists(m_tree.path() / name)) << name;
    }
    EXPECT_TRUE(std::filesystem::exists(m_tree.path() / other)) << "another file's temporary waits for the sweep";

    // Only the temporary of Slot2.dfs is left to remove, since the save above has already cleared
    // those of Demo.lvl.
    EXPECT_EQ(m_files.removeStaleTemporaries("\\DATA\\levels"), 1);
    EXPECT_FALSE(std::filesystem::exists(m_tree.path() / other));
    for (const std::string& name : kept) {
        EXPECT_EQ(m_tree.read(name), "mine") << "not a temporary of ours: " << name;
    }
    EXPECT_EQ(m_tree.read("Data/Levels/Demo.lvl"), "level");
    EXPECT_EQ(m_files.removeStaleTemporaries("\\data\\none"), 0);
}

TEST_F(OFileTest, theSecondRootIsSearchedAfterTheWorkingTree)
{
    // Demo.lvl exists in both trees, which shows the order of the search; Extra.lvl and Cd.txt
    // exist only here.
    const ScratchDir disc{"DATA/Levels/Extra.lvl", "DATA/Levels/Demo.lvl", "DATA/Cd.txt"};
    EXPECT_FALSE(m_files.setSecondaryArchiveSearchPath((disc.path() / "missing").c_str()));
    ASSERT_TRUE(m_files.setSecondaryArchiveSearchPath(disc.path().c_str()));
    m_files.changeDirectory("\\Data\\Levels");
    EXPECT_EQ(m_files.where("demo.lvl"), O_File::kWorkingTree);
    EXPECT_EQ(m_files.where("EXTRA.lvl"), O_File::kSecondRoot);
    EXPECT_EQ(m_files.where("none.lvl"), O_File::kNowhere);
    EXPECT_EQ(m_files.getFullPathName("extra.lvl"),
              std::filesystem::canonical(disc.path()).string() + "/DATA/Levels/Extra.lvl");
    // A wildcard search merges both roots into one sorted list, with Cd.txt from the second root
    // between names of the first.
    EXPECT_EQ(find("..\\*.TXT"), (std::vector<std::string>{"armor.txt", "Bonus.Txt", "Cd.txt", "GUARD.TXT"}));

    // Turning archive handling off takes the second root out of the search without clearing its
    // path here.
    m_files.setArchiveHandling(false);
    EXPECT_FALSE(m_files.getArchiveHandling());
    EXPECT_EQ(m_files.where("extra.lvl"), O_File::kNowhere);
}

TEST_F(OFileTest, directoryChangesAreUndoneOnEveryExit)
{
    const std::string start = File.getCurrentDirectory();
    const std::string levels = root() + "/data/levels";
    {
        O_FileDirectoryChange change(levels.c_str());
        EXPECT_EQ(File.getCurrentDirectory(), root() + "/Data/Levels");
    }
    EXPECT_EQ(File.getCurrentDirectory(), start);
    try {
        O_FileDirectoryChange change(levels.c_str());
        // The constructor throws, so this object has no destructor call. The one before it is
        // complete, and unwinding the block destroys it, which brings back the starting directory.
        O_FileDirectoryChange missing("no such folder");
        ADD_FAILURE() << "changed into a missing folder";
    } catch (O_FileException_NotFound* e) {
        EXPECT_STREQ(e->getErrorMessage(), "no such folder: no such directory");
    }
    EXPECT_EQ(File.getCurrentDirectory(), start);
}

TEST_F(OFileTest, tmpNameGivesTheFirstUnusedName)
{
    m_tree.write("screenshots/shot0000.tga", "");
    // Differs from the pattern in case but still counts as used, so the first free number is 2.
    m_tree.write("screenshots/SHOT0001.TGA", "");
    EXPECT_EQ(m_files.tmpName("\\screenshots\\shot%04i.tga"), root() + "/screenshots/shot0002.tga");
    // A doubled percent sign becomes a single one in the name, and counting starts at 0.
    EXPECT_EQ(m_files.tmpName("\\screenshots\\100%%_%d.tga"), root() + "/screenshots/100%_0.tga");
    // A pattern needs exactly one integer conversion; these have none, one of the wrong kind, and
    // two.
    for (const char* bad : {"\\shot.tga", "\\shot%s.tga", "\\%d_%d.tga"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(m_files.tmpName(bad), O_FileException_BadPattern*);
    }
}

TEST_F(OFileTest, pathAndFileNameParts)
{
    // Backslashes come back as slashes, and the folder keeps its final slash so that a file name
    // can be appended directly.
    EXPECT_EQ(m_files.getPath("C:\\game\\data\\guard.kf"), "C:/game/data/");
    EXPECT_EQ(m_files.getFilename("C:\\game\\data\\guard.kf"), "guard.kf");
    EXPECT_EQ(m_files.getPath("guard.kf"), "");
    EXPECT_EQ(m_files.getFilename("guard.kf"), "guard.kf");
}

TEST_F(OFileTest, aStreamReadsTheStartOfAFile)
{
    // The length is given because the text holds zero bytes; without it the string would end after
    // the first byte, 0x7B, which is the 123 expected below.
    m_tree.write("Data/net.ai", std::string("\x7B\x00\x00\x00rest", 8));
    std::filesystem::current_path(m_tree.path() / "Data");
    O_FileStream stream("NET.AI", 65536);
    char head[128];
    EXPECT_EQ(stream.read(head, sizeof head), 8u) << "a shorter file gives what it has";
    EXPECT_EQ(head[0], 123);
    EXPECT_THROW(O_FileStream("none.ai", 65536), O_FileException_NotFound*);

    // A seek moves where reading goes on; past the end, nothing is left to read.
    O_FileStream again("net.ai", 0);
    again.seek(4);
    EXPECT_EQ(again.read(head, sizeof head), 4u);
    EXPECT_EQ(std::string(head, 4), "rest");
    again.seek(0);
    EXPECT_EQ(again.read(head, 1), 1u);
    EXPECT_EQ(head[0], 123);
    again.seek(100);
    EXPECT_EQ(again.read(head, sizeof head), 0u);
}

// A copy is written as a save is, over several of its pieces: the target has the source's bytes, or stays as it was
// when the source cannot be read or a folder stands in the target's place, and no temporary is left.
TEST_F(OFileTest, aCopyReplacesItsTargetAsASaveDoes)
{
    // About 200 KB with 7 odd bytes at the end, so the copy needs several pieces and the last one
    // is not full.
    std::string bytes(200 * 1024 + 7, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The term i * 7 alone repeats every 256 bytes. Adding i / 4096 shifts each 4096-byte
        // block by one, so byte 4096 is 1 where byte 0 is 0, and a piece written twice or in the
        // wrong place is noticed.
        bytes[i] = static_cast<char>(i * 7 + i / 4096);
    }
    m_tree.write("Data/from.dat", bytes);
    m_tree.write("Data/to.dat", "before");
    const std::string from = (m_tree.path() / "Data/from.dat").string();
    ASSERT_EQ(m_files.copy(from.c_str(), "\\data\\TO.dat"), 1);
    // Compared inside EXPECT_TRUE so that a failure does not print both large strings.
    EXPECT_TRUE(m_tree.read("Data/to.dat") == bytes);

    m_tree.write("Data/to.dat", "before");
    // A missing source is reported by returning 0, not by the exception that load throws, and the
    // target keeps its old bytes.
    EXPECT_EQ(m_files.copy((m_tree.path() / "Data/none.dat").string().c_str(), "\\data\\to.dat"), 0);
    EXPECT_EQ(m_tree.read("Data/to.dat"), "before");
    EXPECT_EQ(m_files.copy(from.c_str(), "\\data\\levels"), 0) << "a folder is never replaced by a file";
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(m_tree.path() / "Data")) {
        ++entries;
    }
    // Seven entries come from the fixture, namely Levels, Sounds, Folder.txt and four files;
    // from.dat and to.dat make nine.
    EXPECT_EQ(entries, 9u) << "the tree's own entries and the two files, no temporary";
}
} // namespace
