#include "winreg.h"

#include "Win32_ProfileBatch.h"
#include "Win32_ProfileStore.h"

#include "O_System.h"

#include "tests/support/FileReplacementCounter.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {
class Win32RegistryTest : public ::testing::Test
{
protected:
    HKEY open(const char* subKey)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        return key;
    }

    ScratchDir m_dir;
    ScopedEnvironment m_env{Win32_ProfileStore::kFolderVariable, m_dir.path().c_str()};
};

LONG setString(HKEY key, const char* name, const char* text)
{
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>(std::strlen(text) + 1));
}

LONG setNumber(HKEY key, const char* name, DWORD n)
{
    return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), sizeof n);
}

TEST_F(Win32RegistryTest, valuesPersistInOnePrivateFilePerApplication)
{
    HKEY video = open("Software\\Orrery Entertainment\\Duskfall\\Video Settings");
    ASSERT_EQ(setString(video, "Driver", "OpenGL"), ERROR_SUCCESS);
    ASSERT_EQ(setNumber(video, "Display Width", 1024), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(video), ERROR_SUCCESS);

    const std::filesystem::path file = m_dir.path() / "Orrery Entertainment" / "Duskfall.ini";
    EXPECT_EQ(m_dir.read("Orrery Entertainment/Duskfall.ini"),
              "[\"Video Settings\"]\n\"Driver\" = \"OpenGL\"\n\"Display Width\" = 1024\n");
    struct stat st
    {
    };
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(file.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(file.parent_path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1) << "no temporary file is left beside the profile";

    // A fresh handle spelled in another case reads the same values from disk.
    HKEY again = open("SOFTWARE\\orrery entertainment\\DUSKFALL\\video settings");
    DWORD type = 0;
    DWORD number = 0;
    DWORD size = sizeof number;
    ASSERT_EQ(RegQueryValueExA(again, "display WIDTH", nullptr, &type, reinterpret_cast<BYTE*>(&number), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(number, 1024u);
    char text[16] = {};
    size = sizeof text;
    ASSERT_EQ(RegQueryValueExA(again, "DRIVER", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_STREQ(text, "OpenGL");
    EXPECT_EQ(size, 7u) << "the terminator counts";
    RegCloseKey(again);
    EXPECT_FALSE(std::filesystem::exists(m_dir.path() / "orrery entertainment"))
        << "an existing folder is found whatever its case";
}

TEST_F(Win32RegistryTest, queriesAnswerSizesAndMissingValuesAsWindowsDoes)
{
    HKEY key = open("Software\\Co\\App\\Section");
    ASSERT_EQ(setString(key, "Name", "twelve chars"), ERROR_SUCCESS);

    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 13u);
    char small[4] = {'x', 'x', 'x', 'x'};
    size = sizeof small;
    EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 13u);
    EXPECT_EQ(small[0], 'x') << "nothing is written into a buffer that is too small";
    EXPECT_EQ(RegQueryValueExA(key, "Other", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);

    HKEY fresh = open("Software\\Nobody\\Nothing\\Section");
    EXPECT_EQ(RegQueryValueExA(fresh, "Name", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(fresh);
    EXPECT_FALSE(std::filesystem::exists(m_dir.path() / "Nobody")) << "creating and reading a key writes nothing";
    EXPECT_EQ(RegCloseKey(fresh), ERROR_INVALID_HANDLE);
}

TEST_F(Win32RegistryTest, keysOutsideAnApplicationHoldNoValues)
{
    HKEY company = open("Software\\Co");
    EXPECT_EQ(setNumber(company, "Value", 1), ERROR_ACCESS_DENIED);
    HKEY below = nullptr;
    EXPECT_EQ(RegCreateKeyExA(company, "App\\Deeper\\Still", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &below, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(setNumber(below, "Value", 7), ERROR_SUCCESS);
    EXPECT_NE(m_dir.read("Co/App.ini").find("[\"Deeper\\\\Still\"]"), std::string::npos)
        << "a deeper key is a section named by its path";
    RegCloseKey(below);
    RegCloseKey(company);

    HKEY escaping = nullptr;
    for (const char* bad : {"Software\\..\\App\\S", "Software\\Co\\a/b\\S", "Other\\Co\\App\\S"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, bad, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &escaping, nullptr),
                  ERROR_ACCESS_DENIED);
    }
}

TEST_F(Win32RegistryTest, aFailedWriteIsReportedAndLeavesNoTrace)
{
    // A folder standing where the file should be cannot be replaced by a file.
    std::filesystem::create_directories(m_dir.path() / "Co" / "App.ini");
    HKEY key = open("Software\\Co\\App\\S");
    EXPECT_NE(setNumber(key, "Value", 1), ERROR_SUCCESS);
    RegCloseKey(key);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(m_dir.path() / "Co")) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

std::vector<std::string>* g_reports = nullptr;
void captureReport(const char* text)
{
    g_reports->push_back(text);
}

DWORD queryNumber(HKEY key, const char* name, LONG* result)
{
    DWORD type = 0, number = 0, size = sizeof number;
    *result = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&number), &size);
    return number;
}

// Outside hands reach the profile: a line written badly, a FIFO put in the file's place, the temporaries of
// writes killed before their rename.
TEST_F(Win32RegistryTest, aDamagedProfileIsReadSafelyAndReportedOnce)
{
    std::vector<std::string> reports;
    g_reports = &reports;
    const O_System::VerboseCallback previous = Sys.setVerboseCallback(captureReport);

    m_dir.write("Co/App.ini", "[\"S\"]\n\"Bits\" = 32\n\"Width\" = wide\n\"Height\" = 480\n");
    m_dir.write("Co/App.ini.Ab12Cd", "half a write");
    m_dir.write("Co/App.ini.bak", "the user's own");
    m_dir.write("Co/Other.ini.Ab12Cd", "another application's");
    HKEY key = open("Software\\Co\\App\\S");
    LONG result = 0;
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_EQ(queryNumber(key, "Bits", &result), 32u);
        EXPECT_EQ(queryNumber(key, "Height", &result), 480u) << "only the bad line is lost";
        EXPECT_EQ(queryNumber(key, "Width", &result), 0u);
        EXPECT_EQ(result, ERROR_FILE_NOT_FOUND);
    }
    EXPECT_EQ(std::count_if(reports.begin(), reports.end(),
                            [](const std::string& r) { return r.find("App.ini:3: unreadable") != std::string::npos; }),
              1)
        << "one report for the line, not one per query";
    EXPECT_FALSE(std::filesystem::exists(m_dir.path() / "Co/App.ini.Ab12Cd")) << "swept at the first load";
    EXPECT_TRUE(std::filesystem::exists(m_dir.path() / "Co/App.ini.bak"));
    EXPECT_TRUE(std::filesystem::exists(m_dir.path() / "Co/Other.ini.Ab12Cd"));

    m_dir.write("Co/App.ini.Zz98yX", "killed again");
    ASSERT_EQ(setNumber(key, "Bits", 16), ERROR_SUCCESS);
    EXPECT_FALSE(std::filesystem::exists(m_dir.path() / "Co/App.ini.Zz98yX")) << "swept when the next write starts";
    EXPECT_NE(m_dir.read("Co/App.ini").find("\"Width\" = wide"), std::string::npos) << "the bad line is kept";

    std::filesystem::remove(m_dir.path() / "Co/App.ini");
    ASSERT_EQ(::mkfifo((m_dir.path() / "Co/App.ini").c_str(), 0600), 0);
    reports.clear();
    queryNumber(key, "Bits", &result);
    EXPECT_EQ(result, ERROR_READ_FAULT) << "refused, not blocked in open";
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("App.ini: cannot read the profile: not a regular file"), std::string::npos) << reports[0];
    RegCloseKey(key);

    Sys.setVerboseCallback(previous);
    g_reports = nullptr;
}

// Counts how often each file of one folder is opened. Each open comes with its close, so no two events in a row are
// alike and the kernel merges none of them.
class FileOpenCounter
{
public:
    explicit FileOpenCounter(const std::filesystem::path& folder)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          m_watch(inotify_add_watch(m_fd, folder.c_str(), IN_OPEN | IN_CLOSE_NOWRITE))
    {}
    ~FileOpenCounter() { ::close(m_fd); }
    FileOpenCounter(const FileOpenCounter&) = delete;
    FileOpenCounter& operator=(const FileOpenCounter&) = delete;

    bool watching() const { return m_fd >= 0 && m_watch >= 0; }

    // Opens of the named file since the last call.
    int take(const std::string& name)
    {
        int opens = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if ((event->mask & IN_OPEN) && event->len && name == event->name) {
                    ++opens;
                }
                at += sizeof(inotify_event) + event->len;
            }
        }
        return opens;
    }

private:
    int m_fd;
    int m_watch;
};

// Another process sets a value the way the program does, replacing the file whole: the store's own load and save,
// around this process's registry.
void setNumberAsAnotherProcess(const std::filesystem::path& file, const char* name, DWORD n)
{
    std::optional<Win32_ProfileFile> contents = Win32_ProfileStore::load(file);
    ASSERT_TRUE(contents);
    contents->set("S", name, n);
    ASSERT_TRUE(Win32_ProfileStore::save(file, *contents));
}

// A file written as a hand or another tool writes it: in place, its modification time that many seconds back.
void writeInPlace(const ScratchDir& dir, const char* relative, const std::string& text, int secondsAgo)
{
    const std::filesystem::path file = dir.write(relative, text);
    if (secondsAgo > 0) {
        std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() -
                                                   std::chrono::seconds(secondsAgo));
    }
}

TEST_F(Win32RegistryTest, aFileIsParsedOnceAndReadAgainWhenItChangesOnDisk)
{
    const std::filesystem::path file = m_dir.path() / "Co" / "App.ini";
    writeInPlace(m_dir, "Co/App.ini", "[\"S\"]\n\"Value\" = 1\n", 3600);
    FileOpenCounter opens(m_dir.path() / "Co");
    ASSERT_TRUE(opens.watching());
    HKEY key = open("Software\\Co\\App\\S");
    LONG result = 0;
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(queryNumber(key, "Value", &result), 1u);
    }
    EXPECT_EQ(opens.take("App.ini"), 1) << "a hundred queries, one read";

    setNumberAsAnotherProcess(file, "Value", 2);
    EXPECT_EQ(queryNumber(key, "Value", &result), 2u) << "a replaced file is read again at the next call";
    writeInPlace(m_dir, "Co/App.ini", "[\"S\"]\n\"Value\" = 3\n", 1800);
    EXPECT_EQ(queryNumber(key, "Value", &result), 3u) << "as is one written in place at another time";
    // Two writes of one size in place, one right after the other: the file clock may give both the same time.
    writeInPlace(m_dir, "Co/App.ini", "[\"S\"]\n\"Value\" = 4\n", 0);
    EXPECT_EQ(queryNumber(key, "Value", &result), 4u);
    writeInPlace(m_dir, "Co/App.ini", "[\"S\"]\n\"Value\" = 5\n", 0);
    EXPECT_EQ(queryNumber(key, "Value", &result), 5u) << "a change within the file clock's tick is not missed";

    {
        const Win32_ProfileBatch batch;
        EXPECT_EQ(queryNumber(key, "Value", &result), 5u);
        setNumberAsAnotherProcess(file, "Value", 6);
        EXPECT_EQ(queryNumber(key, "Value", &result), 5u) << "a batch looks at the disk once";
    }
    EXPECT_EQ(queryNumber(key, "Value", &result), 6u) << "the next look sees the other process's value";

    writeInPlace(m_dir, "Co/App.ini", "[\"S\"]\n\"Value\" = 7\n\"Other\" = 8\n", 600);
    opens.take("App.ini");
    ASSERT_EQ(setNumber(key, "Value", 9), ERROR_SUCCESS);
    EXPECT_EQ(queryNumber(key, "Other", &result), 8u) << "a write starts from what lies on disk";
    EXPECT_EQ(m_dir.read("Co/App.ini"), "[\"S\"]\n\"Value\" = 9\n\"Other\" = 8\n");
    RegCloseKey(key);
}

// A folder where the file should be: reported once however often the program asks, every query and write refused
// (the program then runs on its defaults), and read once a file takes its place.
TEST_F(Win32RegistryTest, aFolderInThePlaceOfTheFileIsReportedOnceAndRefused)
{
    std::vector<std::string> reports;
    g_reports = &reports;
    const O_System::VerboseCallback previous = Sys.setVerboseCallback(captureReport);
    std::filesystem::create_directories(m_dir.path() / "Co" / "App.ini");
    HKEY key = open("Software\\Co\\App\\S");
    LONG result = 0;
    for (int i = 0; i < 50; ++i) {
        queryNumber(key, "Value", &result);
        ASSERT_EQ(result, ERROR_READ_FAULT);
        ASSERT_NE(setNumber(key, "Value", 1), ERROR_SUCCESS);
        const Win32_ProfileBatch batch;
        queryNumber(key, "Value", &result);
        ASSERT_EQ(result, ERROR_READ_FAULT);
    }
    Sys.setVerboseCallback(previous);
    g_reports = nullptr;
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("App.ini: cannot read the profile: not a regular file"), std::string::npos) << reports[0];

    std::filesystem::remove(m_dir.path() / "Co" / "App.ini");
    m_dir.write("Co/App.ini", "[\"S\"]\n\"Value\" = 4\n");
    EXPECT_EQ(queryNumber(key, "Value", &result), 4u);
    RegCloseKey(key);
}

using Counts = std::map<std::string, int>;

TEST_F(Win32RegistryTest, aBatchHoldsItsWritesAndReplacesEachChangedFileOnceWhenItEnds)
{
    m_dir.write("Co/App.ini", "[\"S\"]\n\"Kept\" = 5\n");
    m_dir.write("Co/Other.ini", "");
    FileReplacementCounter replacements(m_dir.path() / "Co");
    ASSERT_TRUE(replacements.watching());
    LONG result = 0;
    {
        Win32_ProfileBatch batch;
        HKEY bindings = open("Software\\Co\\App\\S");
        for (DWORD i = 0; i < 200; ++i) {
            ASSERT_EQ(setNumber(bindings, ("Value " + std::to_string(i)).c_str(), i * 3), ERROR_SUCCESS);
        }
        RegCloseKey(bindings);
        {
            Win32_ProfileBatch inner;
            HKEY other = open("Software\\Co\\APP\\Second Section");
            ASSERT_EQ(setString(other, "Name", "held"), ERROR_SUCCESS);
            RegCloseKey(other);
            EXPECT_TRUE(inner.end());
        }
        EXPECT_EQ(replacements.take(), Counts{}) << "nothing reaches the disk while the outermost batch is open";
        EXPECT_EQ(m_dir.read("Co/App.ini"), "[\"S\"]\n\"Kept\" = 5\n");

        HKEY again = open("Software\\co\\app\\s");
        EXPECT_EQ(queryNumber(again, "value 199", &result), 597u) << "a query answers what the batch holds";
        EXPECT_EQ(queryNumber(again, "Kept", &result), 5u);
        RegCloseKey(again);
        EXPECT_TRUE(batch.end());
        EXPECT_TRUE(batch.end()) << "a second end writes nothing more";
    }
    EXPECT_FALSE(Win32_ProfileBatch::isOpen());
    EXPECT_EQ(replacements.take(), (Counts{{"App.ini", 1}})) << "one file written once; the one only read is not";

    // Reopened outside any batch, the values come from the file.
    HKEY reopened = open("Software\\Co\\App\\S");
    for (DWORD i : {0u, 57u, 199u}) {
        EXPECT_EQ(queryNumber(reopened, ("Value " + std::to_string(i)).c_str(), &result), i * 3);
        EXPECT_EQ(result, ERROR_SUCCESS);
    }
    EXPECT_EQ(queryNumber(reopened, "Kept", &result), 5u);
    RegCloseKey(reopened);
    EXPECT_NE(m_dir.read("Co/App.ini").find("[\"Second Section\"]\n\"Name\" = \"held\""), std::string::npos);

    // Without a batch every write is on disk when it returns.
    HKEY plain = open("Software\\Co\\App\\S");
    ASSERT_EQ(setNumber(plain, "Kept", 6), ERROR_SUCCESS);
    ASSERT_EQ(setNumber(plain, "Kept", 7), ERROR_SUCCESS);
    RegCloseKey(plain);
    EXPECT_EQ(replacements.take(), (Counts{{"App.ini", 2}}));
}

TEST_F(Win32RegistryTest, aBatchThatCannotWriteAFileReportsItKeepsTheOldFileAndWritesTheOthers)
{
    std::vector<std::string> reports;
    g_reports = &reports;
    const O_System::VerboseCallback previousCallback = Sys.setVerboseCallback(captureReport);
    const std::string old = "[\"S\"]\n\"Value\" = 1\n";
    m_dir.write("Co/App.ini", old);

    bool written = true;
    {
        Win32_ProfileBatch batch;
        HKEY big = open("Software\\Co\\App\\S");
        HKEY small = open("Software\\Co\\Small\\S");
        for (DWORD i = 0; i < 40; ++i) {
            ASSERT_EQ(setNumber(big, ("A long value name, number " + std::to_string(i)).c_str(), i), ERROR_SUCCESS);
        }
        ASSERT_EQ(setNumber(small, "V", 2), ERROR_SUCCESS);
        RegCloseKey(big);
        RegCloseKey(small);

        // The disk takes no file past a few hundred bytes (a full disk; a folder's permissions would not stop the
        // superuser the tests may run as): the large profile's write stops in the middle.
        rlimit previous{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = previous;
        limited.rlim_cur = 300;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        written = batch.end();
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
    Sys.setVerboseCallback(previousCallback);
    g_reports = nullptr;

    EXPECT_FALSE(written);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("App.ini: cannot write the profile"), std::string::npos) << reports[0];
    EXPECT_EQ(m_dir.read("Co/App.ini"), old);
    EXPECT_EQ(m_dir.read("Co/Small.ini"), "[\"S\"]\n\"V\" = 2\n");
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(m_dir.path() / "Co")) {
        ++entries;
    }
    EXPECT_EQ(entries, 2) << "no temporary is left behind";

    HKEY key = open("Software\\Co\\App\\S");
    LONG result = 0;
    EXPECT_EQ(queryNumber(key, "A long value name, number 3", &result), 0u);
    EXPECT_EQ(result, ERROR_FILE_NOT_FOUND) << "the batch let go of what it could not write";
    RegCloseKey(key);
}

// What a batch holds when the process ends inside it: exit() still writes it, a kill loses it whole.
TEST_F(Win32RegistryTest, aProcessEndingInsideABatchLeavesAWholeProfile)
{
    const std::string old = "[\"S\"]\n\"Value\" = 1\n";
    const struct
    {
        const char* name;
        bool killed;
        const char* expected;
    } cases[] = {
        {"exit", false, "[\"S\"]\n\"Value\" = 2\n\"Other\" = 3\n"},
        {"killed", true, old.c_str()},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        m_dir.write("Co/App.ini", old);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Never ended, like a batch on the stack of a function that calls exit().
            alignas(Win32_ProfileBatch) static unsigned char storage[sizeof(Win32_ProfileBatch)];
            new (storage) Win32_ProfileBatch;
            HKEY key = nullptr;
            RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Co\\App\\S", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr);
            setNumber(key, "Value", 2);
            setNumber(key, "Other", 3);
            if (row.killed) {
                std::raise(SIGKILL);
            }
            std::exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_EQ(m_dir.read("Co/App.ini"), row.expected);
        int entries = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(m_dir.path() / "Co")) {
            ++entries;
        }
        EXPECT_EQ(entries, 1);
    }
}

struct FolderCase
{
    const char* name;
    const char* profileDir;
    const char* xdg;
    const char* expected; // relative to HOME when it starts without '/'
};

const FolderCase kFolders[] = {
    {"test folder wins", "/tmp/profiles", "/xdg", "/tmp/profiles"},
    {"XDG when set", nullptr, "/xdg/config", "/xdg/config"},
    {"relative XDG is ignored", nullptr, "relative/config", ".config"},
    {"empty test folder is ignored", "", nullptr, ".config"},
};

TEST(Win32ProfileStoreTest, folderFollowsTheEnvironment)
{
    const ScopedEnvironment home{"HOME", "/home/player"};
    for (const FolderCase& row : kFolders) {
        SCOPED_TRACE(row.name);
        const ScopedEnvironment dir{Win32_ProfileStore::kFolderVariable, row.profileDir};
        const ScopedEnvironment xdg{"XDG_CONFIG_HOME", row.xdg};
        const std::filesystem::path expected = row.expected[0] == '/'
                                                   ? std::filesystem::path(row.expected)
                                                   : "/home/player" / std::filesystem::path(row.expected);
        EXPECT_EQ(Win32_ProfileStore::folder(), expected);
    }
}
} // namespace
