// The duskfall program run headless with hostile files where it looks for save games: a slot file of 64 MiB that is
// no save, a previous quick save whose backup slot cannot be written or that is no save to keep, a large file named on
// the command line, a save's header followed by a gigabyte wherever it is chosen. What the program reads is counted
// (the kernel's count of the bytes a process read, the opens of the save folder's files, its memory peak), never
// timed.

#include "tests/support/FolderWatch.h"
#include "tests/support/ProgramSession.h"

#include "G_Image.h"
#include "O_MemoryFile.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kFolderLarge = 64u << 20;

// Bytes the process has read so far, as the kernel counts them; -1 when they cannot be read.
long long folderBytesReadBy(pid_t process)
{
    std::ifstream io("/proc/" + std::to_string(process) + "/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    return -1;
}

std::string folderFileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A save's header chunk as the game writes it (the save version, the description, the thumbnail of the settings'
// 128 x 96 in one colour), and nothing after it: what the menu shows of a slot, a save to its probe.
std::string folderSaveHeader(const std::string& description, unsigned char red)
{
    G_Image thumbnail(128, 96);
    for (int y = 0; y < 96; ++y) {
        for (int x = 0; x < 128; ++x) {
            unsigned char* pixel = thumbnail.getPixel(x, y);
            pixel[0] = pixel[1] = 0;
            pixel[2] = red;
            pixel[3] = 255;
        }
    }
    const std::vector<unsigned char> raw = thumbnail.saveBuffer(G_Image::FORMAT_RAW);
    O_MemoryFile file;
    file.createChunk(1, 1);
    file << 48 << std::os(description.c_str()) << static_cast<int>(raw.size());
    file.write(raw.data(), static_cast<unsigned>(raw.size()));
    file.closeChunk();
    return std::string(reinterpret_cast<const char*>(file.getData()), file.getSize());
}

void writeFolderFile(const fs::path& file, const std::string& bytes, std::uintmax_t size = 0)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    if (size > bytes.size()) {
        fs::resize_file(file, size); // zeros, which take no room on disk
    }
}

// The profile an earlier run left, naming the last saved game.
void writeFolderLastSavedGame(const ProgramSession& session, const fs::path& save)
{
    writeFolderFile(session.profile().path() / "Orrery Entertainment" / "Duskfall.ini",
                    "[\"Save Game\"]\n\"Last Saved Game Filename\" = \"" + save.string() + "\"\n");
}

// Mean absolute channel difference of two 640 x 480 shots.
double folderShotDifference(const G_Image& a, const G_Image& b)
{
    double sum = 0.0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const unsigned char* p = a.getPixel(x, y);
            const unsigned char* q = b.getPixel(x, y);
            sum += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]);
        }
    }
    return sum / (3.0 * 640.0 * 480.0);
}

// What one run of the menu saw and read.
struct FolderMenuRun
{
    std::vector<std::unique_ptr<G_Image>> shots;
    long long bytesRead = -1; // up to the last shot and a little after
    int opens = 0;            // of slot 3's file, over the whole run
};

// The load page's first two lines show slots 3 and 4: slot 3 holds that many zeros (no file for none), slot 4 a save
// with a red thumbnail, and the profile names slot 3's file as the last saved game. The menu is played at the keys:
// from the root page (Resume and Save game greyed) down to Load game and into its page, on its first line for a
// hundred frames, then down to the second. The shots: the root page, the load page as it opens and a hundred frames
// on, the second line selected.
FolderMenuRun runFolderLoadPage(std::uintmax_t zeros)
{
    const ProgramSession session;
    const fs::path saves = session.documents() / "Duskfall Savegames";
    fs::create_directories(saves);
    if (zeros > 0) {
        writeFolderFile(saves / "savegame003.dfs", "", zeros);
    }
    writeFolderFile(saves / "savegame004.dfs", folderSaveHeader("Docks, by the crates", 250));
    writeFolderLastSavedGame(session, saves / "savegame003.dfs");
    // The closes stand between two opens of one file, which the kernel would otherwise report as one.
    FolderWatch watch(saves, IN_OPEN | IN_CLOSE);
    EXPECT_TRUE(watch.watching());
    const std::string events = keyTap(60, "0x28", 2) + keyTap(70, "0x0D", 2) + keyTap(230, "0x28", 2);
    ProgramRun run(
        session, {"-nodialog"},
        session.environment("", {session.documentsVariable(), "DUSKFALL_INPUT_EVENTS=" + events,
                                 "DUSKFALL_SCREENSHOT_FRAMES=50,120,220,260", "DUSKFALL_FRAME_SECONDS=0.02"}));
    FolderMenuRun result;
    EXPECT_TRUE(run.started());
    // The program stays on the page until it is ended: what it read is taken while it runs.
    if (!run.started() || !run.waitUntil([&] { return session.screenshots().size() >= 4; })) {
        ADD_FAILURE() << "the shots were not taken\n" << run.output();
        return result;
    }
    result.bytesRead = folderBytesReadBy(run.processId());
    run.signal(SIGTERM);
    EXPECT_EQ(run.exitCode(), 0) << run.output();
    for (const auto& [mask, name] : watch.take()) {
        result.opens += (mask & IN_OPEN) && name == "savegame003.dfs" ? 1 : 0;
    }
    for (const fs::path& file : session.screenshots()) {
        result.shots.push_back(std::make_unique<G_Image>(file.string().c_str()));
    }
    return result;
}

// Pixels of the red thumbnail inside the menu's ScreenShot rectangle (menu.txt: 128 x 96 at (40, 342)).
int folderRedThumbnailPixels(const G_Image& shot)
{
    int red = 0;
    for (int y = 342; y < 438; ++y) {
        for (int x = 40; x < 168; ++x) {
            const unsigned char* c = shot.getPixel(x, y);
            red += c[2] > 200 && c[1] < 60 && c[0] < 60 ? 1 : 0;
        }
    }
    return red;
}

// 64 MiB of zeros in the first load slot, named as the last saved game too: the root page and the load page look
// exactly as they do without the file (the slot empty, Resume greyed, the save in the next slot with its thumbnail),
// the file is never read whole, and it is opened a few times in the whole run, not at every frame.
TEST(ProgramSaveFolderTest, aSlotFileOf64MiBThatIsNoSaveShowsEmptyAndIsNeitherReadWholeNorAtEveryFrame)
{
    const FolderMenuRun without = runFolderLoadPage(0);
    const FolderMenuRun zeros = runFolderLoadPage(kFolderLarge);
    ASSERT_EQ(without.shots.size(), 4u);
    ASSERT_EQ(zeros.shots.size(), 4u);
    for (std::size_t shot = 0; shot < 4; ++shot) {
        EXPECT_LT(folderShotDifference(*without.shots[shot], *zeros.shots[shot]), 0.01) << "shot " << shot;
    }
    EXPECT_EQ(folderRedThumbnailPixels(*zeros.shots[2]), 0) << "slot 3 is selected and shows no thumbnail";
    EXPECT_GT(folderRedThumbnailPixels(*zeros.shots[3]), 120 * 90) << "slot 4's thumbnail";

    ASSERT_GT(without.bytesRead, 0);
    ASSERT_GT(zeros.bytesRead, 0);
    EXPECT_LT(zeros.bytesRead - without.bytesRead, static_cast<long long>(kFolderLarge / 4)) << "never read whole";
    EXPECT_GT(zeros.opens, 0) << "the file was looked at";
    EXPECT_LT(zeros.opens, 10) << "a look for each page shown, not one at every frame of some 300";
}

// A previous quick save in slot 1, then F5 in the docks, started from the menu: the previous quick save goes to the
// backup slot and the new one takes its place; with a folder in the backup slot's place the save is refused on the
// HUD, which names the folder, and the previous quick save stays in slot 1. A slot-1 file that is a save by its header
// but whose chunks do not fill it, or that is larger than any save, is not copied: the backup slot keeps the real
// quick save of the first run, and F5 saves all the same. The developer's start writes the HUD's lines to standard
// error, and shows the console, which F12 at frame 20 sends away; from the root page's New game, Enter opens its page
// on Normal, Enter again starts the docks, and the use key skips the intro.
TEST(ProgramSaveFolderTest, aQuickSaveKeepsThePreviousOneInTheBackupSlotOrIsRefusedWhenTheBackupCannotBeWritten)
{
    enum class Backup
    {
        kNone,
        kFolder,
        kRealSave, // the quick save the first row wrote
    };
    const std::string header = folderSaveHeader("The quick save before", 200);
    const struct
    {
        const char* name;
        std::string quick;   // slot 1's file
        std::uintmax_t size; // slot 1's size, zeros after the bytes; 0: the bytes alone
        Backup backup;
        const char* hud;
        bool backupKept; // slot 2 holds what it held
    } rows[] = {
        {"the backup slot free", header, 0, Backup::kNone, "HUD: Game saved", false},
        {"a folder in the backup slot's place", header, 0, Backup::kFolder, "HUD: Saving failed\n", true},
        {"a quick-save file of a header and junk", header + "junk that is no chunk", 0, Backup::kRealSave,
         "HUD: Game saved", true},
        {"a quick-save file of a header and 4 GiB", header, (std::uintmax_t(4) << 30) + 5, Backup::kRealSave,
         "HUD: Game saved", true},
    };
    std::string realSave;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const ProgramSession session;
        const fs::path saves = session.documents() / "Duskfall Savegames";
        writeFolderFile(saves / "savegame001.dfs", row.quick, row.size);
        if (row.backup == Backup::kFolder) {
            fs::create_directories(saves / "savegame002.dfs");
        } else if (row.backup == Backup::kRealSave) {
            ASSERT_FALSE(realSave.empty());
            writeFolderFile(saves / "savegame002.dfs", realSave);
        }
        const std::string events = keyTap(20, "0x7B") + keyTap(80, "0x0D", 2) + keyTap(100, "0x0D", 2) +
                                   keyTap(250, "E", 2) + keyTap(320, "0x74", 2);
        ProgramRun run(session, {"-nodialog", "-developer"},
                       session.environment("", {session.documentsVariable(), "DUSKFALL_INPUT_EVENTS=" + events,
                                                "DUSKFALL_FRAME_SECONDS=0.02", "DUSKFALL_QUIT_FRAME=400"}));
        ASSERT_TRUE(run.started());
        ASSERT_EQ(run.exitCode(), 0) << run.output();
        const std::string output = run.output();
        EXPECT_NE(output.find("Mode switch: game is the current mode"), std::string::npos) << output;
        EXPECT_NE(output.find(row.hud), std::string::npos) << output;
        if (row.backup == Backup::kFolder) {
            EXPECT_EQ(output.find("HUD: Game saved"), std::string::npos) << output;
            EXPECT_NE(output.find("HUD: savegame002.dfs is a folder, not a save file\n"), std::string::npos) << output;
            EXPECT_TRUE(folderFileBytes(saves / "savegame001.dfs") == row.quick) << "the previous quick save stays";
            continue;
        }
        ASSERT_LT(fs::file_size(saves / "savegame001.dfs"), kFolderLarge) << "replaced by the new quick save";
        const std::string written = folderFileBytes(saves / "savegame001.dfs");
        EXPECT_GT(written.size(), header.size()) << "the new save, with the game";
        EXPECT_EQ(written.compare(0, 4, header, 0, 4), 0) << "a save's header chunk";
        if (row.backupKept) {
            EXPECT_TRUE(folderFileBytes(saves / "savegame002.dfs") == realSave) << "the backup keeps its save";
        } else {
            EXPECT_TRUE(folderFileBytes(saves / "savegame002.dfs") == row.quick) << "the previous quick save is kept";
            realSave = written;
        }
    }
}

// A file named on the command line is recognised from its header: one that is no save ends the start (exit code 1)
// with the reason, a gigabyte of zeros no differently from a few bytes, never read whole (the run's memory peak stays
// that of the small file's run, give or take); one that is a save by its header and broken further in is read and
// refused into the menu, which comes up.
TEST(ProgramSaveFolderTest, aFileOnTheCommandLineIsRecognisedFromItsHeaderBeforeItIsRead)
{
    const struct
    {
        const char* name;
        std::string bytes;
        std::uintmax_t size;
        int exitCode;
        const char* fragment;
    } rows[] = {
        {"a few bytes that are no save", "no save", 0, 1, "File does not exist or it is not a valid savegame file"},
        {"a gigabyte of zeros", "", std::uintmax_t(1) << 30, 1,
         "File does not exist or it is not a valid savegame file"},
        {"a save's header with 64 MiB of zeros after it", folderSaveHeader("Docks", 10), kFolderLarge, 0,
         "Mode switch: first frame drawn in menu"},
    };
    long previousPeak = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const ProgramSession session;
        const fs::path file = session.documents() / "named.dfs";
        writeFolderFile(file, row.bytes, row.size);
        ProgramRun run(session, {"-nodialog", "-developer", file.string()},
                       session.environment("", {"DUSKFALL_FRAME_SECONDS=0.02", "DUSKFALL_QUIT_FRAME=60"}));
        ASSERT_TRUE(run.started());
        EXPECT_EQ(run.exitCode(), row.exitCode) << run.output();
        EXPECT_NE(run.output().find(row.fragment), std::string::npos) << run.output();
        EXPECT_NE(run.output().find("named.dfs"), std::string::npos) << run.output();
        // The largest resident set of the programs this process has run and waited for, in kilobytes.
        rusage children{};
        ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &children), 0);
        if (row.size == std::uintmax_t(1) << 30) {
            EXPECT_LT(children.ru_maxrss, previousPeak + 256 * 1024) << "kilobytes";
        }
        previousPeak = children.ru_maxrss;
    }
}

// The largest resident set the process has had so far, in kilobytes (its VmHWM); -1 when it cannot be read.
long peakKilobytesOf(pid_t process)
{
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// Where a file is chosen to be loaded.
enum class LoadedFrom
{
    kCommandLine,
    kLoadPage,
    kLastSavedGame,
};

// A save's header chunk followed by zeros up to size bytes (none: by "junk!"), chosen to be loaded from where: named
// on the command line, as slot 3's file on the Load page (the root page's Load game, then its first line), or as the
// last saved game the profile names (the root page's Resume, which loads it while no level runs). The refusal is
// waited for, with the reason in the program's output, then the run's memory peak taken; -1 when it never came.
long refusedLoadPeak(LoadedFrom from, std::uintmax_t size, const std::string& why)
{
    const ProgramSession session;
    const fs::path saves = session.documents() / "Duskfall Savegames";
    const fs::path file =
        from == LoadedFrom::kCommandLine ? session.documents() / "named.dfs" : saves / "savegame003.dfs";
    writeFolderFile(file, folderSaveHeader("Docks", 10) + (size == 0 ? "junk!" : ""), size);
    if (from == LoadedFrom::kLastSavedGame) {
        writeFolderLastSavedGame(session, file);
    }
    // The developer's start writes the refusal to standard error, and shows the console, which F12 at frame 20 sends
    // away; the root page's lines: New game, Resume (greyed without a last saved game), Save game (greyed), Load game.
    const std::string events = keyTap(20, "0x7B") + keyTap(60, "0x28", 2) + keyTap(70, "0x0D", 2) +
                               (from == LoadedFrom::kLoadPage ? keyTap(120, "0x0D", 2) : "");
    std::vector<std::string> arguments = {"-nodialog", "-developer"};
    if (from == LoadedFrom::kCommandLine) {
        arguments.push_back(file.string());
    }
    ProgramRun run(session, arguments,
                   session.environment("", {session.documentsVariable(), "DUSKFALL_INPUT_EVENTS=" + events,
                                            "DUSKFALL_FRAME_SECONDS=0.02"}));
    EXPECT_TRUE(run.started());
    const std::string named = file.filename().string() + ": save-game file: " + why;
    if (!run.started() || !run.waitFor(named)) {
        ADD_FAILURE() << "no refusal: " << named << "\n" << run.output();
        return -1;
    }
    const long peak = peakKilobytesOf(run.processId());
    run.signal(SIGTERM);
    EXPECT_EQ(run.exitCode(), 0) << run.output();
    EXPECT_EQ(run.output().find("HUD: Game loaded"), std::string::npos) << run.output();
    return peak;
}

// A save's header followed by a gigabyte (no disk: the file is sparse) is refused for its size before its body is
// read, wherever it is chosen: the run's memory peak stays that of a run refusing the header followed by a few bytes
// of junk, give or take far less than the gigabyte.
TEST(ProgramSaveFolderTest, aSavesHeaderFollowedByAGigabyteIsRefusedWithoutBeingReadWhole)
{
    constexpr std::uintmax_t kGigabyte = std::uintmax_t(1) << 30;
    const std::string headerBytes = std::to_string(folderSaveHeader("Docks", 10).size());
    const struct
    {
        const char* name;
        LoadedFrom from;
    } rows[] = {
        {"named on the command line", LoadedFrom::kCommandLine},
        {"chosen on the Load page", LoadedFrom::kLoadPage},
        {"the last saved game, resumed from the menu", LoadedFrom::kLastSavedGame},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const long small = refusedLoadPeak(
            row.from, 0, "5 bytes at byte " + headerBytes + " behind the last chunk, fewer than a chunk's header");
        const long large = refusedLoadPeak(row.from, kGigabyte, "1073741824 bytes, a save holds at most ");
        ASSERT_GT(small, 0);
        ASSERT_GT(large, 0);
        EXPECT_LT(large, small + 256 * 1024) << "kilobytes: the gigabyte was not read";
    }
}

} // namespace
