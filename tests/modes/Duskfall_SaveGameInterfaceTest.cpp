/*
 * Exercises saving and loading through one Duskfall_SaveGameInterface, with real files in a
 * scratch folder and fakes in place of the game modes. The main fixture points the documents and
 * profile folders into the scratch folder before the interface is set up, and most tests then
 * write a slot or hand-build a file, call the interface, and compare the fakes' state, their
 * journal, the HUD texts and the profile entry. Hand-built files come from writeSaveFile, whose
 * arguments can make single fields lie. Tests that bound the cost of an operation read the
 * kernel's count of bytes before and after it. Later tests cover the shortening of HUD texts, the
 * choice of save folder, the thumbnail's texture size and the loading phases.
 */
#include "modes/Duskfall_SaveGameInterface.h"

#include "modes/Duskfall_HUDPrint.h"
#include "modes/LoadingScreen.h"
#include "settings/DuskfallCommandLine.h"
#include "settings/Duskfall_SaveGameConfig.h"
#include "shareddb/X_SharedDBStringTable.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/modes/FakeGame.h"
#include "tests/modes/TestReceivers.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchDir.h"

#include <afxwin.h>

#include "G_Image.h"
#include "O_File.h"
#include "O_MemoryFile.h"
#include "O_Script.h"
#include "O_System.h"
#include "P_DriverCaps.h"
#include "P_Map.h"
#include "Win32_ProfileStore.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <utility>

namespace {

using Texts = std::vector<std::string>;

// Builds the settings script that Duskfall_SaveGameConfig parses. limitedText lands between double
// quotes, so it must not hold one itself. The default size of 128 x 96 is the one the round-trip
// test measures and the oversized-thumbnail error quotes.
std::string settingsText(const std::string& limitedText, int thumbnailWidth = 128, int thumbnailHeight = 96)
{
    return "[savegame]\n{\n    SaveScreen = Pictures\\SaveScreen.tga\n    LoadHUDText = \"Game loaded\"\n"
           "    SaveHUDText = \"Game saved\"\n    SaveLimitedHUDText = \"" +
           limitedText +
           "\"\n    UnableToSaveHUDText = \"No saves left\"\n    SaveGameNotFoundHUDText = \"No saved game\"\n"
           "    CannotSaveHUDText = \"Cannot save now\"\n    SavingFailedHUDText = \"Saving failed\"\n"
           "    ScreenShotWidth = " +
           std::to_string(thumbnailWidth) + "\n    ScreenShotHeight = " + std::to_string(thumbnailHeight) + "\n}\n";
}

// A header chunk as the interface writes it, with every field chosen by the test, then the game state. The
// description's length is written as descriptionLength when that is given.
std::string writeSaveFile(const std::filesystem::path& path, unsigned chunkVersion, int saveVersion, int thumbnailCount,
                          unsigned chunkID = 1, int thumbnailSide = 4, std::optional<int> descriptionLength = {})
{
    // The picture is written whole whatever thumbnailCount says, so a test can give a count that
    // is negative, too large or too small while the chunk's other bytes stay the same. A count is
    // truthful only when it equals the size of this same encoding, which is why the tests compute
    // it with the same call.
    const std::vector<unsigned char> thumbnail = G_Image(thumbnailSide, thumbnailSide).saveBuffer(G_Image::FORMAT_RAW);
    O_MemoryFile file;
    file.createChunk(chunkID, chunkVersion);
    file << saveVersion;
    // Writing the length and the five letters separately keeps the layout of the ordinary branch,
    // so that only the claimed length differs. With 12 bytes of chunk header, 4 of save version, 4
    // of length and 5 of text, the thumbnail's count starts at byte 25, the position the error
    // texts name.
    if (descriptionLength) {
        file << *descriptionLength;
        file.write("Docks", 5);
    } else {
        file << std::os("Docks");
    }
    file << thumbnailCount;
    file.write(thumbnail.data(), static_cast<unsigned>(thumbnail.size()));
    file.closeChunk();
    file.createChunk(FakeGameMode::kStateChunk, 1);
    // The first number is the game's state: tests that load such a file expect 99 in the fake
    // afterwards. The chunk's body is two ints, 8 bytes, which the tests on chunk sizes count on.
    file << 99 << 5;
    file.closeChunk();
    // Both chunks carry the ID 0 and are told apart by their order. Each is 16 bytes, a 12-byte
    // header and one int, so the HUD's chunk starts 16 bytes before the file's end; other tests
    // use that distance to find or damage it.
    for (unsigned modeVersion : {1u, 4u}) { // the graphic novel's and the HUD's chunks
        file.createChunk(0, modeVersion);
        file << 0;
        file.closeChunk();
    }
    // The check does not stop the helper, which returns a value and so cannot use ASSERT. The path
    // comes back even after a failed write, with the failure recorded.
    EXPECT_EQ(file.save(path.string().c_str()), 1);
    return path.string();
}

// The bytes this process has read from files so far, as the kernel counts them (the count's own file included).
unsigned long long bytesReadSoFar()
{
    // Linux only. The rchar count covers what read calls deliver, including data served from the
    // page cache, so a file that was just written still counts when it is read back. A difference
    // of two counts includes a reading of this small file, so callers compare against a bound and
    // not against zero.
    std::ifstream io("/proc/self/io");
    std::string key;
    unsigned long long value = 0;
    // The lines are pairs of a key and a number, so the loop takes one pair at a time and ends at
    // the first that does not parse. Falling out of it means the count was not found, which is
    // recorded as a failure because a silent 0 would make every bound look kept.
    while (io >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    ADD_FAILURE() << "/proc/self/io has no rchar line";
    return 0;
}

std::string fileBytes(const std::filesystem::path& file)
{
    // Binary mode and stream-buffer iterators keep each byte, whitespace included. A file that
    // cannot be opened gives an empty string and no error.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DuskfallSaveGameInterfaceTest : public ::testing::Test
{
protected:
    DuskfallSaveGameInterfaceTest()
    {
        // The application's profile has to be set up before init, since the interface takes the
        // last saved game from it. The string table holds the two prefixes and no
        // previous-quick-save text; the test of the backup's description brings its own tables.
        m_app.SetRegistryKey("Orrery Entertainment");
        m_folder.write("StringTable.txt", "[QuickSaveGameDescriptionPrefix]\n{\n    String = \"Quick: \"\n}\n"
                                          "[AutoSaveGameDescriptionPrefix]\n{\n    String = \"Auto: \"\n}\n");
        m_strings = std::make_unique<X_SharedDBStringTable>((m_folder.path() / "StringTable.txt").string().c_str());
        initWith(settingsText("Game saved (%i saves left)"));
    }
    // The command line's options are static and outlive the test, so a developer option set in one
    // test would otherwise lift the save limit in the next.
    ~DuskfallSaveGameInterfaceTest() override { DuskfallCommandLine::resetOptions(); }

    // Can be called again in a test to swap the settings. Assigning m_settings destroys the old
    // object while m_saves may still point to it, so nothing may use m_saves between that line and
    // init.
    void initWith(const std::string& text)
    {
        O_Script script("globalconfig.txt", text);
        m_settings = std::make_unique<Duskfall_SaveGameConfig>(script);
        m_saves.init(m_settings.get(), m_strings.get(), &m_game, &m_novel, &m_hudMode);
    }

    std::string profileValue()
    {
        return m_app.GetProfileString("Save Game", "Last Saved Game Filename", "<none>").c_str();
    }

    // Spelled out here and not asked of the interface, so that a save in the wrong place makes the
    // tests fail. The folder need not exist: the fixture does not create it, and tests that write
    // files by hand do so themselves first.
    std::filesystem::path saveFolder() const { return m_folder.path() / "documents" / "Duskfall Savegames"; }

    // The order of these members matters. The folder comes first because both environment
    // variables take paths in it, and they are set before the application and the interface are
    // constructed. The interface comes last, so it is destroyed first, while the settings, strings
    // and fakes whose raw pointers it was given still exist.
    ScratchDir m_folder;
    ScopedEnvironment m_profileFolder{Win32_ProfileStore::kFolderVariable, (m_folder.path() / "profile").c_str()};
    ScopedEnvironment m_documents{"XDG_DOCUMENTS_DIR", (m_folder.path() / "documents").c_str()};
    CWinApp m_app{"Duskfall"};
    HudTestReceiver m_hud;
    FakeGameMode m_game;
    FakeGraphicNovelMode m_novel;
    FakeHUDMode m_hudMode;
    std::unique_ptr<X_SharedDBStringTable> m_strings;
    std::unique_ptr<Duskfall_SaveGameConfig> m_settings;
    Duskfall_SaveGameInterface m_saves;
};

TEST_F(DuskfallSaveGameInterfaceTest, aSaveRoundTripsThroughItsFileWithHeaderAndEveryModesChunk)
{
    G_Image picture(256, 192);
    picture.getPixel(0, 0)[2] = 250;
    // The picture is twice the configured size in each direction, 256 x 192 against 128 x 96, so
    // the size checked below shows that the thumbnail was scaled to the settings.
    m_saves.storeThumbnail(picture);
    m_game.state = 11;
    m_novel.state = 22;
    m_hudMode.state = 33;
    // The third argument makes a save silent. Given false, the save reports on the HUD and the
    // fake journals "save"; the in-memory copy that a load takes is journalled as "save silent".
    ASSERT_TRUE(m_saves.save(5, "Docks", false));
    const std::filesystem::path file = saveFolder() / "savegame005.dfs";
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(m_saves.getLastSavedGame(), file.string());
    EXPECT_EQ(profileValue(), file.string());
    EXPECT_EQ(m_hud.texts, Texts{"Game saved"});

    // The header is read with the memory file directly and not through the interface, so a mistake
    // made alike in writing and reading would still show. The fields must be taken in the order
    // they were written: save version, description, thumbnail size, thumbnail.
    O_MemoryFile header(file.string().c_str());
    EXPECT_EQ(header.openChunk(1), 1u);
    int version = 0;
    std::os description;
    int bytes = 0;
    header >> version >> description >> bytes;
    EXPECT_EQ(version, 48);
    // The description begins with the time of the save, which the test cannot know, so only its
    // end is looked for.
    EXPECT_NE(std::string(description.c_str()).find(" - Docks"), std::string::npos) << description.c_str();
    std::vector<unsigned char> encoded(static_cast<std::size_t>(bytes));
    header.read(encoded.data(), static_cast<unsigned>(bytes));
    G_Image thumbnail;
    thumbnail.construct(G_Image::FORMAT_RAW, encoded.data(), encoded.size());
    EXPECT_EQ(thumbnail.getWidth(), 128);
    EXPECT_EQ(thumbnail.getHeight(), 96);

    // Clearing the three states first means that the values found after the load can only have
    // come from the file.
    m_game.state = m_novel.state = m_hudMode.state = 0;
    m_hud.texts.clear();
    m_saves.loadSlot(5);
    EXPECT_EQ(m_game.state, 11);
    EXPECT_EQ(m_novel.state, 22);
    EXPECT_EQ(m_hudMode.state, 33);
    EXPECT_EQ(m_novel.loadedVersion, 1u);
    EXPECT_EQ(m_hudMode.loadedVersion, 4u);
    EXPECT_EQ(m_hud.texts, Texts{"Game loaded"});
    EXPECT_EQ(m_game.journal, (Texts{"save", "save silent", "load"})) << "the running game is kept while it loads";
}

TEST_F(DuskfallSaveGameInterfaceTest, brokenFilesAreProbedAndRefusedWithTheirReasons)
{
    struct Row
    {
        const char* name;
        // The probe depends on the chunk's ID and version and on the file's name. The fields
        // inside the chunk do not affect it, so a file can pass the probe, appear in the slot list
        // and still be refused by a load.
        unsigned chunkVersion;
        int saveVersion;
        int thumbnailCount; // bytes
        unsigned chunkID;
        bool probe;
        const char* loadError; // a fragment of the text, or "" for a load that works
        bool thumbnail;
        int thumbnailSide = 4;
        std::optional<int> descriptionLength = {};
        const char* description = "Docks"; // what the slot list shows
    };
    // The byte count of the very picture writeSaveFile embeds by default, so rows using it hold a
    // truthful thumbnail. The oversized row pairs the larger count with a side of 129, so there
    // the count is right and only the dimensions break the rule.
    const int real = static_cast<int>(G_Image(4, 4).saveBuffer(G_Image::FORMAT_RAW).size());
    const int large = static_cast<int>(G_Image(129, 129).saveBuffer(G_Image::FORMAT_RAW).size());
    // Counts are signed ints in the file, so the rows try a negative one, 1 << 30 (1073741824) and
    // the largest, 0x7fffffff (2147483647). With the last, adding any positive offset in 32 bits
    // overflows, so a check of the form offset plus count against the end would not catch it. The
    // count of 12 fits the chunk but cuts the encoded picture short.
    const Row rows[] = {
        {"a good file", 1, 48, real, 1, true, "", true},
        {"an older save version",
         1,
         47,
         real,
         1,
         true,
         "version is 47, version 48 expected",
         true,
         4,
         {},
         "Docks (old)"},
        {"a header chunk of version 2", 2, 48, real, 1, false, "", false},
        {"another first chunk", 1, 48, real, 9, false, "chunk", false},
        {"a negative thumbnail count", 1, 48, -5, 1, true, "save-game header: thumbnail of -5 bytes", false},
        {"a thumbnail count past the chunk", 1, 48, 1 << 30, 1, true, "thumbnail of 1073741824 bytes", false},
        {"a thumbnail count of 0x7fffffff", 1, 48, 0x7fffffff, 1, true, "thumbnail of 2147483647 bytes", false},
        {"a description that claims 0x7fffffff bytes", 1, 48, real, 1, true, "string of 2147483647 bytes", false, 4,
         0x7fffffff, ""},
        {"a thumbnail larger than the settings give", 1, 48, large, 1, true,
         "thumbnail of 129 x 129 pixels at byte 25, the settings give 128 x 96", false, 129},
        {"a thumbnail that is no picture", 1, 48, 12, 1, true, "the thumbnail at byte 25 is no picture", false},
    };
    // Each row gets a slot of its own, because the interface keeps what it read of a slot and
    // would answer a later row with an earlier row's entry.
    int slot = 10;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::create_directories(saveFolder());
        const std::string file =
            writeSaveFile(m_saves.getSlotFileName(slot).c_str(), row.chunkVersion, row.saveVersion, row.thumbnailCount,
                          row.chunkID, row.thumbnailSide, row.descriptionLength);
        EXPECT_EQ(m_saves.isSaveGameFile(file), row.probe);
        // A file the probe refuses is not looked up as a slot here. For the others an entry must
        // exist even when the header is damaged: what cannot be read shows as an empty description
        // or a missing thumbnail.
        if (row.probe) {
            Duskfall_SaveGameInterface::SlotEntry* entry = m_saves.getSlotEntry(slot);
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->getThumbnailMaterial() != nullptr, row.thumbnail);
            EXPECT_EQ(std::string(entry->getDescription().c_str()), row.description);
        }
        std::string error;
        // Taken again in each row, since the good file in the first row becomes the last saved
        // game and the refusals after it must leave that in place.
        const std::os before = m_saves.getLastSavedGame();
        try {
            m_saves.loadFile(file);
        } catch (O_Exception* e) {
            error = e->getErrorMessage();
        }
        // An empty fragment means no particular error is expected. For the header chunk of version
        // 2 neither branch applies, so whether it loads is left open, and the check below holds in
        // both cases: the last saved game changes exactly when no error came.
        if (*row.loadError) {
            EXPECT_NE(error.find(row.loadError), std::string::npos) << error;
            EXPECT_NE(error.find(file), std::string::npos) << "the text names the file: " << error;
        } else if (row.chunkVersion == 1) {
            EXPECT_EQ(error, "");
        }
        EXPECT_EQ(m_saves.getLastSavedGame(), error.empty() ? file : std::string(before.c_str()))
            << "only a load that succeeds changes the last saved game";
        ++slot;
    }

    // A file cut short, names without the extension or too short for it.
    const std::string whole = writeSaveFile(saveFolder() / "whole.dfs", 1, 48, real);
    std::filesystem::resize_file(whole, std::filesystem::file_size(whole) / 2);
    EXPECT_FALSE(m_saves.isSaveGameFile(whole));
    EXPECT_THROW(m_saves.loadFile(whole), O_Exception*);
    const std::string upper = writeSaveFile(saveFolder() / "savegame001.DFS", 1, 48, real);
    EXPECT_TRUE(m_saves.isSaveGameFile(upper));
    EXPECT_FALSE(m_saves.isSaveGameFile(".dfs"));
    const std::string other = writeSaveFile(saveFolder() / "savegame001.sav", 1, 48, real);
    EXPECT_FALSE(m_saves.isSaveGameFile(other));
    EXPECT_FALSE(m_saves.isSaveGameFile((saveFolder() / "missing.dfs").string()));
}

// Whether a file is a save, and what its slot shows, come from its header chunk alone: neither a file of 64 MiB that
// is no save, nor a save followed by as much, nor a header chunk claiming it all is read whole.
TEST_F(DuskfallSaveGameInterfaceTest, theProbeAndTheSlotListReadNoMoreThanAFilesHeaderChunk)
{
    // 64 << 20 is 67108864, the number the refused load at the end must quote.
    constexpr std::uintmax_t kLarge = 64u << 20;
    const int real = static_cast<int>(G_Image(4, 4).saveBuffer(G_Image::FORMAT_RAW).size());
    std::filesystem::create_directories(saveFolder());
    struct Row
    {
        const char* name;
        // Writes only the beginning of the file. The loop then grows it by kLarge with zeros, so
        // each row ends up with 64 MiB behind what was written.
        std::function<void(const std::filesystem::path&)> write;
        bool probe;
        const char* description; // what the slot list shows; null: no entry
        bool thumbnail;
    };
    const Row rows[] = {
        {"64 MiB of zeros", [](const std::filesystem::path& file) { std::ofstream{file}; }, false, nullptr, false},
        {"a save followed by 64 MiB", [&](const std::filesystem::path& file) { writeSaveFile(file, 1, 48, real); },
         true, "Docks", true},
        {"a header chunk of 64 MiB",
         [](const std::filesystem::path& file) {
             O_MemoryFile header;
             // The chunk header is written as three plain numbers, ID, version and size, because
             // createChunk and closeChunk would record the true size. As the loop adds exactly
             // kLarge bytes, the claimed size matches the file, and only a limit on the header
             // chunk itself can refuse it.
             header << 1u << 1u << static_cast<unsigned>(kLarge);
             // ASSERT works here because the lambda returns nothing, but it leaves only the
             // lambda; the loop goes on with the file as it is.
             ASSERT_EQ(header.save(file.string().c_str()), 1);
         },
         true, "", false},
    };
    int slot = 10;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::filesystem::path file = m_saves.getSlotFileName(slot).c_str();
        row.write(file);
        std::filesystem::resize_file(file, std::filesystem::file_size(file) + kLarge);
        // Both the probe and the slot lookup fall between the two counts, so together they must
        // stay under 1 MiB, a sixty-fourth of what was added to the file.
        const unsigned long long before = bytesReadSoFar();
        EXPECT_EQ(m_saves.isSaveGameFile(file.string()), row.probe);
        const Duskfall_SaveGameInterface::SlotEntry* entry = m_saves.getSlotEntry(slot);
        EXPECT_LT(bytesReadSoFar() - before, 1u << 20) << "the header alone";
        ASSERT_EQ(entry != nullptr, row.description != nullptr);
        if (entry) {
            EXPECT_EQ(std::string(entry->getDescription().c_str()), row.description);
            EXPECT_EQ(entry->getThumbnailMaterial() != nullptr, row.thumbnail);
        }
        ++slot;
    }
    try {
        // Slot 12 is the third row's file, since the slots count up from 10. Reordering the rows
        // means changing this number and the file name in the expected text.
        m_saves.loadSlot(12);
        ADD_FAILURE() << "the header chunk of 64 MiB loaded";
    } catch (Duskfall_SaveGameInterfaceException_BrokenHeader* e) {
        EXPECT_NE(std::string(e->getErrorMessage())
                      .find("savegame012.dfs: save-game header: header chunk of 67108864 "
                            "bytes at byte 0, a header holds at most"),
                  std::string::npos)
            << e->getErrorMessage();
    }
}

// A save's top-level chunks, walked by their headers alone, must fill the file, which must be no larger than any save;
// a load asks the same before it reads the file whole. The walk reads no chunk's body: a save whose game chunk holds
// 32 MiB costs it no more than a small one.
TEST_F(DuskfallSaveGameInterfaceTest, theWalkOfTheChunkHeadersChecksThatTheyFillTheFileWithoutReadingTheBodies)
{
    const int real = static_cast<int>(G_Image(4, 4).saveBuffer(G_Image::FORMAT_RAW).size());
    std::filesystem::create_directories(saveFolder());
    const std::string good = fileBytes(writeSaveFile(saveFolder() / "good.dfs", 1, 48, real));
    // Where the game chunk's header starts: behind the header chunk.
    const std::size_t game = 12 + (static_cast<unsigned char>(good[8]) | static_cast<unsigned char>(good[9]) << 8);
    const std::size_t last = good.size() - 16; // the HUD's chunk: a header and one int
    constexpr std::uintmax_t kBody = 32u << 20;
    // The empty chunks take 60000 * 12 = 720000 bytes, and the walk has to read all of those
    // headers. The number must stay low enough for that to fit under the bound of 1 MiB checked in
    // the loop.
    constexpr std::size_t kEmptyChunks = 60000;
    const auto emptyChunks = [](std::size_t count) {
        O_MemoryFile chunks;
        for (std::size_t i = 0; i < count; ++i) {
            // Three zero-bodied header numbers: ID 0, version 1, size 0.
            chunks << 0u << 1u << 0u;
        }
        // The bytes are copied with their length because they are full of zeros, and because the
        // memory file that owns them ends with this lambda.
        return std::string(reinterpret_cast<const char*>(chunks.getData()), chunks.getSize());
    };
    // Formats a chunk's ID the way the error texts show it, for example "0x0". The buffer of 16
    // has room for the longest case, "0x" with eight digits and the terminator.
    const auto hex = [](unsigned id) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%x", id);
        return std::string(text);
    };
    struct Row
    {
        const char* name;
        std::function<void(const std::filesystem::path&)> write;
        std::string why; // "" for a file whose chunks fill it
    };
    // The expected numbers follow from the layout. Cutting 3 bytes from the 16-byte last chunk
    // leaves its 12-byte header and 1 of the 4 bytes it claims. Cutting 5 bytes from the last
    // empty chunk leaves 7, too few for a header, at 59999 whole headers past the good save.
    const Row rows[] = {
        {"chunks that add up",
         [&](const std::filesystem::path& file) { std::ofstream(file, std::ios::binary) << good; }, ""},
        {"a game chunk of 32 MiB that adds up",
         [&](const std::filesystem::path& file) {
             // The header chunk is kept as it was and the game chunk's header follows with a size
             // of kBody. Growing the file by exactly that many bytes makes the chunks add up
             // again, so the row passes the walk although its body is only zeros.
             std::string bytes = good.substr(0, game);
             O_MemoryFile chunk;
             chunk << FakeGameMode::kStateChunk << 1u << static_cast<unsigned>(kBody);
             bytes.append(reinterpret_cast<const char*>(chunk.getData()), chunk.getSize());
             std::ofstream(file, std::ios::binary) << bytes;
             std::filesystem::resize_file(file, bytes.size() + kBody); // zeros, which take no room on disk
         },
         ""},
        {"a cut last chunk",
         [&](const std::filesystem::path& file) {
             std::ofstream(file, std::ios::binary) << good.substr(0, good.size() - 3);
         },
         ("save-game file: chunk 0x0 at byte " + std::to_string(last) + " holds 4 bytes, 1 follow its header")},
        {"junk after the last chunk",
         [&](const std::filesystem::path& file) { std::ofstream(file, std::ios::binary) << good << "junk!"; },
         ("save-game file: 5 bytes at byte " + std::to_string(good.size()) +
          " behind the last chunk, fewer than a chunk's header")},
        {"a chunk size past the end",
         [&](const std::filesystem::path& file) {
             std::string bytes = good;
             // Byte 11 of a chunk header is the top byte of its size. Setting it to 0x40 adds
             // 1073741824 to the 8 bytes the game chunk holds, giving the 1073741832 in the
             // expected text. What really follows that header is its 8 bytes and two chunks of 16,
             // 40 in all.
             bytes[game + 11] = 0x40; // 1 GiB and a little
             std::ofstream(file, std::ios::binary) << bytes;
         },
         ("save-game file: chunk " + hex(FakeGameMode::kStateChunk) + " at byte " + std::to_string(game) +
          " holds 1073741832 bytes, " + std::to_string(good.size() - game - 12) + " follow its header")},
        {"a file over the bound",
         [&](const std::filesystem::path& file) {
             std::ofstream(file, std::ios::binary) << good;
             // One byte over the limit, with the good chunks still in front, so the size has to be
             // what is named and not the zeros behind the last chunk.
             std::filesystem::resize_file(file, m_saves.getMaxSaveFileBytes() + 1);
         },
         "save-game file: " + std::to_string(m_saves.getMaxSaveFileBytes() + 1) + " bytes, a save holds at most " +
             std::to_string(m_saves.getMaxSaveFileBytes())},
        {"an empty file", [](const std::filesystem::path& file) { std::ofstream{file}; },
         "save-game file: empty, a save begins with its header chunk"},
        // Headers that follow each other across every stretch the walk reads at a time, some lying across two.
        {"sixty thousand empty chunks that add up",
         [&](const std::filesystem::path& file) {
             std::ofstream(file, std::ios::binary) << good << emptyChunks(kEmptyChunks);
         },
         ""},
        {"sixty thousand empty chunks, the last one cut",
         [&](const std::filesystem::path& file) {
             std::ofstream(file, std::ios::binary)
                 << good << emptyChunks(kEmptyChunks).substr(0, 12 * kEmptyChunks - 5);
         },
         ("save-game file: 7 bytes at byte " + std::to_string(good.size() + 12 * (kEmptyChunks - 1)) +
          " behind the last chunk, fewer than a chunk's header")},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        const std::filesystem::path file = saveFolder() / ("walked" + std::to_string(i) + ".dfs");
        row.write(file);
        std::string error;
        const unsigned long long before = bytesReadSoFar();
        try {
            // Only the header exception is caught. A refusal of another type would leave the test
            // and fail it.
            m_saves.checkFileLength(file.string());
        } catch (Duskfall_SaveGameInterfaceException_BrokenHeader* e) {
            error = e->getErrorMessage();
        }
        EXPECT_LT(bytesReadSoFar() - before, 1u << 20) << "the chunks' headers alone";
        if (row.why.empty()) {
            // Files whose chunks add up are not loaded here, since their bodies may be meaningless
            // to the game modes.
            EXPECT_EQ(error, "");
            continue;
        }
        EXPECT_EQ(error, file.string() + ": " + row.why);
        // A load is refused for the same reason, having read no more than the header chunk.
        const unsigned long long beforeLoad = bytesReadSoFar();
        try {
            m_saves.loadFile(file.string());
            ADD_FAILURE() << "loaded";
        } catch (O_Exception* e) {
            // An empty file only has to be refused by the load; its text is not compared with the
            // walk's.
            if (row.name != std::string("an empty file")) {
                EXPECT_EQ(std::string(e->getErrorMessage()), error);
            }
        }
        EXPECT_LT(bytesReadSoFar() - beforeLoad, 1u << 20) << "never read whole";
    }
}

// The menus ask for the slots and the last saved game every frame: each is read once, then kept until the folder is
// looked at again, which reads again what changed since (here, behind the game's back).
TEST_F(DuskfallSaveGameInterfaceTest, theSlotListKeepsWhatItReadUntilTheFolderIsLookedAtAgain)
{
    // Slot 5 is saved after slot 7, so it is the last saved game, and damaging its file later
    // affects both its entry and hasLastSavedGame.
    ASSERT_TRUE(m_saves.save(7, "Docks", true));
    ASSERT_TRUE(m_saves.save(5, "Docks", true));
    Duskfall_SaveGameInterface::SlotEntry* seventh = m_saves.getSlotEntry(7);
    ASSERT_NE(seventh, nullptr);
    ASSERT_NE(m_saves.getSlotEntry(5), nullptr);
    // Asking for an empty slot here matters too: that there is no save is an answer to be kept,
    // and slot 6 must go on giving it after a file appears there.
    EXPECT_EQ(m_saves.getSlotEntry(6), nullptr);
    EXPECT_TRUE(m_saves.hasLastSavedGame());
    const unsigned long long before = bytesReadSoFar();
    for (int frame = 0; frame < 100; ++frame) {
        (void)m_saves.getSlotEntry(5);
        (void)m_saves.getSlotEntry(6);
        (void)m_saves.getSlotEntry(7);
        (void)m_saves.hasLastSavedGame();
    }
    // Four questions in each of a hundred frames would come to far more than this if any one of
    // them read a file. The allowance of 1000 bytes is for reading the count.
    EXPECT_LT(bytesReadSoFar() - before, 1000u) << "nothing is read again but the count itself";

    // Slot 5, the last saved game, becomes no save; 6 gets one; 7 holds another save.
    std::ofstream(saveFolder() / "savegame005.dfs") << "no save";
    const int real = static_cast<int>(G_Image(4, 4).saveBuffer(G_Image::FORMAT_RAW).size());
    writeSaveFile(saveFolder() / "savegame006.dfs", 1, 48, real);
    writeSaveFile(saveFolder() / "savegame007.dfs", 1, 47, real);
    EXPECT_NE(m_saves.getSlotEntry(5), nullptr) << "kept";
    EXPECT_EQ(m_saves.getSlotEntry(6), nullptr) << "kept";
    EXPECT_TRUE(m_saves.hasLastSavedGame()) << "kept";

    m_saves.lookAtSaveFolder();
    EXPECT_EQ(m_saves.getSlotEntry(5), nullptr);
    ASSERT_NE(m_saves.getSlotEntry(6), nullptr);
    EXPECT_EQ(std::string(m_saves.getSlotEntry(6)->getDescription().c_str()), "Docks");
    // The same pointer is expected, not just an equal entry, so a menu that holds on to it sees
    // the new description through it.
    EXPECT_EQ(m_saves.getSlotEntry(7), seventh) << "a save that is still one keeps its entry, read again";
    EXPECT_EQ(std::string(seventh->getDescription().c_str()), "Docks (old)");
    EXPECT_FALSE(m_saves.hasLastSavedGame());
}

// A file whose header reads but whose game state breaks after the game has taken part of it: the running game is
// read back from memory, nothing says it loaded, and the last saved game stays the one before. Without a running
// level there is nothing to keep.
TEST_F(DuskfallSaveGameInterfaceTest, aStateThatBreaksHalfWayLeavesTheRunningGameAndTheLastSavedGameAsTheyWere)
{
    // This save, in slot 3, is the last saved game that the failed loads of slot 4 must leave in
    // place, both in the interface and in the profile.
    ASSERT_TRUE(m_saves.save(3, "Docks", true));
    const std::os last = m_saves.getLastSavedGame();
    std::filesystem::create_directories(saveFolder());
    const std::string broken = writeSaveFile(saveFolder() / "savegame004.dfs", 1, 48,
                                             int(G_Image(4, 4).saveBuffer(G_Image::FORMAT_RAW).size()));
    // The game state's chunk cut after its first number: the fake reads that much before it fails.
    {
        O_MemoryFile file(broken.c_str());
        O_MemoryFile cut;
        // Skipping the header chunk leaves the position at its end, so the bytes up to there are
        // exactly the good header. The new game chunk after it holds 4 bytes where the fake
        // expects two ints. Its recorded size is true, so the chunks fill the file and the failure
        // comes from the game's reader.
        file.openChunk(1);
        file.skipChunk();
        cut.write(file.getData(), file.getPosition());
        cut.createChunk(FakeGameMode::kStateChunk, 1);
        cut << 99;
        cut.closeChunk();
        ASSERT_EQ(cut.save(broken.c_str()), 1);
    }
    for (const bool running : {true, false}) {
        SCOPED_TRACE(running);
        // With a level running, the state goes from 7 to 99 as the file is read and back to 7 from
        // the copy in memory. Without one no copy is taken, so the 99 stays.
        m_game.levelRunning = running;
        m_game.state = 7;
        m_novel.state = 8;
        m_hudMode.state = 9;
        m_game.journal.clear();
        m_hud.texts.clear();
        EXPECT_THROW(m_saves.loadSlot(4), O_Exception*);
        EXPECT_EQ(m_game.state, running ? 7 : 99) << "the running game read back; none to keep without a level";
        EXPECT_EQ(m_novel.state, 8);
        EXPECT_EQ(m_hudMode.state, 9);
        // The fake notes a load once it has read its chunk whole: only the running game's read-back.
        const Texts journal = running ? Texts{"save silent", "load"} : Texts{};
        EXPECT_EQ(m_game.journal, journal);
        EXPECT_TRUE(m_hud.texts.empty()) << "nothing says the game loaded";
        EXPECT_EQ(m_saves.getLastSavedGame(), last);
        EXPECT_EQ(profileValue(), std::string(last.c_str()));
    }
}

// A file whose game state reads whole and whose last chunk, the HUD's, is refused: over a running level the level
// is read back as it was; with none before it (a save named on the command line), the level the file started goes
// with the refusal, so that the refused file's world never plays. Either way the refusal is the file's.
TEST_F(DuskfallSaveGameInterfaceTest, aStateRefusedInItsLastChunkLeavesALevelOnlyWhereOneRanBefore)
{
    std::filesystem::create_directories(saveFolder());
    const std::string refused = writeSaveFile(saveFolder() / "savegame004.dfs", 1, 48,
                                              int(G_Image(4, 4).saveBuffer(G_Image::FORMAT_RAW).size()));
    {
        std::string bytes = fileBytes(refused);
        // This byte is the lowest of the chunk's ID, so the ID turns from 0 into 5 while sizes and
        // positions stay right. The walk therefore passes and the game's own chunk is read whole
        // before the refusal.
        bytes[bytes.size() - 16] = 5; // the HUD's chunk: a header and one int; the HUD reads chunk 0
        std::ofstream(refused, std::ios::binary) << bytes;
    }
    struct Row
    {
        const char* name;
        bool running;
        Texts journal;
        int state;
    };
    // Over a running level the journal shows the copy being taken, the file's game chunk loading,
    // and the copy loading back, which returns the state to 7. Without a level the file's load is
    // followed by the level being ended, and the state of 99 it brought is left in the fake.
    const Row rows[] = {
        {"over a running level", true, {"save silent", "load", "load"}, 7},
        {"with no level before it", false, {"load", "end level"}, 99},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_game.levelRunning = row.running;
        m_game.state = 7;
        m_game.journal.clear();
        std::string why;
        try {
            m_saves.loadFile(refused);
            ADD_FAILURE() << "loaded";
        } catch (O_Exception* e) {
            why = e->getErrorMessage();
        }
        // Searching backwards from position 0 can only match at the start, so this asks whether
        // the text begins with the file's name.
        EXPECT_EQ(why.rfind(refused + ": ", 0), 0u) << why;
        EXPECT_EQ(m_game.journal, row.journal);
        EXPECT_EQ(m_game.levelRunning, row.running);
        EXPECT_EQ(m_game.state, row.state);
    }
}

// What the player reads of a refusal: the file and the innermost reader's cause first, the file not named again; the
// chunks the cause was found in follow where asked. The save folder never shows.
TEST_F(DuskfallSaveGameInterfaceTest, aRefusalReadsAsTheFileAndItsCauseWithTheChunksItWasFoundInAfter)
{
    // The file need not exist: the descriptions are made from the exception and the name that are
    // passed in.
    const std::string slot = m_saves.getSlotFileName(4).c_str();
    const std::string inner = slot + ": AI movement target chunk: target at byte 55160 names \"Xlayer\", which the "
                                     "level lacks";
    struct Row
    {
        const char* name;
        std::string fileName;
        // Throws the refusal as a reader would. Exceptions travel as pointers, and a wrapping one
        // carries the text of the one it was raised from, so the layers can be taken apart again.
        std::function<void()> raise;
        std::string lead;
        std::string chain; // what follows the lead where the chain is asked for
    };
    // In the nested case each layer begins with the full path and ends with the text of the layer
    // inside it. The lead takes the innermost cause. The chain lists the chunks from the outermost
    // inward, each without the path and without the repeated cause. A file outside the save folder
    // keeps its whole path, and a text that names no file gets the name passed in.
    const Row rows[] = {
        {"the file's own reader", slot,
         [&] {
             O_Exception::raise<Duskfall_SaveGameInterfaceException_BrokenHeader>(
                 "%s: runtime-object chunk at byte 812: placement at byte 830 holds nan", slot.c_str());
         },
         "savegame004.dfs cannot be loaded: runtime-object chunk at byte 812: placement at byte 830 holds nan", ""},
        {"a cause two chunks deep", slot,
         [&] {
             try {
                 try {
                     O_Exception::raiseText<O_MemoryFileException_WrongChunk>(inner.c_str());
                 } catch (O_Exception* e) {
                     O_Exception::raiseWrapping<O_MemoryFileException_WrongChunk>(
                         *e, "%s: Duskfall_AIMovementTarget chunk at byte 55147, version 1, cannot be read: %s",
                         slot.c_str(), e->getErrorMessage());
                 }
             } catch (O_Exception* e) {
                 O_Exception::raiseWrapping<O_MemoryFileException_WrongChunk>(
                     *e, "%s: Duskfall_ArtificialPlayerInput chunk at byte 55135, version 1, cannot be read: %s",
                     slot.c_str(), e->getErrorMessage());
             }
         },
         "savegame004.dfs cannot be loaded: AI movement target chunk: target at byte 55160 names \"Xlayer\", which "
         "the level lacks",
         " - in Duskfall_ArtificialPlayerInput chunk at byte 55135, version 1, cannot be read: "
         "Duskfall_AIMovementTarget chunk at byte 55147, version 1, cannot be read"},
        {"a file outside the save folder", "/elsewhere/forged.dfs",
         [] {
             O_Exception::raise<O_MemoryFileException_WrongChunk>(
                 "/elsewhere/forged.dfs: HUD chunk: visibility at byte 7 holds 1e+30, expected 0 to 1");
         },
         "/elsewhere/forged.dfs cannot be loaded: HUD chunk: visibility at byte 7 holds 1e+30, expected 0 to 1", ""},
        {"a refusal that names no file", slot,
         [] { O_Exception::raiseText<O_MemoryException_Allocation>("Out of system memory resources"); },
         "savegame004.dfs cannot be loaded: Out of system memory resources", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            row.raise();
            ADD_FAILURE() << "not raised";
        } catch (O_Exception* e) {
            EXPECT_EQ(std::string(m_saves.describeRefusal(row.fileName.c_str(), *e, false).c_str()), row.lead);
            EXPECT_EQ(std::string(m_saves.describeRefusal(row.fileName.c_str(), *e, true).c_str()),
                      row.lead + row.chain);
            // The menu gets the same two parts separately, so the lead must equal the short
            // description and the two joined must equal the long one.
            const Duskfall_SaveGameInterface::LoadRefusal menu = m_saves.describeLoadRefusal(row.fileName.c_str(), *e);
            EXPECT_EQ(menu.what, row.lead) << "the menu's two parts";
            EXPECT_EQ(menu.where, row.chain);
        }
    }
}

// What the base library's output receives while it lives (standard error, unless a test takes it), with verbose
// output ceased as the program ceases it without the developer option.
class RefusalReportCapture
{
public:
    // The ceased state is noted before the body changes it, so the destructor can put back what
    // the surrounding program had.
    RefusalReportCapture() : m_wasCeased(Sys.isVerboseCeased())
    {
        // The buffer is shared by all captures, so it is emptied before the callback is installed.
        // Two captures must not be alive at once, since the second would wipe what the first had
        // received.
        text().clear();
        // The callback is a plain function pointer, so the lambda can capture nothing and has to
        // reach the buffer through a static function.
        m_previous = Sys.setVerboseCallback([](const char* t) { text() += t; });
        Sys.ceaseVerbose(1);
    }
    ~RefusalReportCapture()
    {
        Sys.ceaseVerbose(m_wasCeased ? 1 : 0);
        Sys.setVerboseCallback(m_previous);
    }
    // A copy would restore the callback and the ceased state a second time, at a moment when
    // others may be in place.
    RefusalReportCapture(const RefusalReportCapture&) = delete;
    RefusalReportCapture& operator=(const RefusalReportCapture&) = delete;

    // Empties the buffer as it returns it, so a later call gives only what arrived since.
    std::string take() { return std::exchange(text(), {}); }

private:
    static std::string& text()
    {
        static std::string captured;
        return captured;
    }
    bool m_wasCeased;
    O_System::VerboseCallback m_previous = nullptr;
};

// A refused load reaches standard error whole and once, verbose output ceased or not: the refusal's text, which names
// the file and the chunks before what is wrong (the file put before a text that does not name it, the cause after a
// text cut before it); a file that is no save, with what is wrong with it. Without a file there is nothing to report.
TEST_F(DuskfallSaveGameInterfaceTest, aRefusedLoadIsReportedWholeOnStandardErrorWithVerboseOutputCeased)
{
    const std::string slot = m_saves.getSlotFileName(4).c_str();
    // A cause a little shorter than an exception's text can be, so that the chunks before it push its end out.
    const std::string named =
        slot + ": Duskfall_AIMovementTarget chunk: room at byte 60 names \"\", which the level lacks";
    // The letters go in just before the closing quote, which makes the name long and the whole
    // text exactly kMaxText - 21 characters. The count is unsigned, so the text without them must
    // already be shorter than that, the scratch folder's path included.
    const std::string lacks = std::string(named).insert(named.size() - std::strlen("\", which the level lacks"),
                                                        O_Exception::kMaxText - 21 - named.size(), 'R');
    const std::string outer =
        slot + ": Duskfall_ArtificialPlayerInput chunk at byte 55135, version 1, cannot be read: ";
    const struct
    {
        const char* name;
        std::function<void()> raise;
        std::string reported;
    } refusals[] = {
        {"the file's own reader",
         [&] {
             O_Exception::raise<Duskfall_SaveGameInterfaceException_BrokenHeader>(
                 "%s: runtime-object chunk at byte 812: placement at byte 830 holds nan", slot.c_str());
         },
         slot + ": runtime-object chunk at byte 812: placement at byte 830 holds nan\n"},
        {"another save version",
         [&] {
             O_Exception::raise<Duskfall_SaveGameInterfaceException_OldVersion>(
                 "Save game \"%s\" version is 47, version 48 expected", slot.c_str());
         },
         "Save game \"" + slot + "\" version is 47, version 48 expected\n"},
        {"a refusal that names no file",
         [] { O_Exception::raiseText<O_MemoryException_Allocation>("Out of system memory resources"); },
         slot + ": Out of system memory resources\n"},
        {"a text cut before its cause",
         [&] {
             try {
                 O_Exception::raiseText<O_MemoryFileException_WrongChunk>(lacks.c_str());
             } catch (O_Exception* e) {
                 O_Exception::raiseWrapping<O_MemoryFileException_WrongChunk>(*e, "%s%s", outer.c_str(),
                                                                              e->getErrorMessage());
             }
         },
         (outer + lacks).substr(0, O_Exception::kMaxText - 1) + " ... " + lacks + "\n"},
    };
    for (const auto& row : refusals) {
        SCOPED_TRACE(row.name);
        // Declared inside the loop so that each row starts with an empty buffer and the callback
        // is restored before the next one is made.
        RefusalReportCapture capture;
        try {
            row.raise();
            ADD_FAILURE() << "not raised";
        } catch (O_Exception* e) {
            m_saves.reportRefusal(slot.c_str(), *e);
        }
        EXPECT_EQ(capture.take(), row.reported);
    }

    // A folder with a valid save name, a file too short to hold a chunk and a good save under a
    // wrong extension each fail a different check, so each has a reason of its own.
    std::filesystem::create_directories(saveFolder() / "savegame005.dfs");
    std::ofstream(saveFolder() / "savegame006.dfs") << "no chunk";
    const std::string other = writeSaveFile(saveFolder() / "savegame007.sav", 1, 48,
                                            int(G_Image(4, 4).saveBuffer(G_Image::FORMAT_RAW).size()));
    const struct
    {
        const char* name;
        std::string fileName;
        std::string reported; // after the file's name
    } noSaves[] = {
        {"a missing file", (saveFolder() / "savegame009.dfs").string(), ": no save game to load: no such file\n"},
        {"a folder", (saveFolder() / "savegame005.dfs").string(),
         ": no save game to load: a folder, not a save file\n"},
        {"a file of another name", other, ": no save game to load: a save file's name ends in \".dfs\"\n"},
        {"a file that holds no save", (saveFolder() / "savegame006.dfs").string(),
         ": no save game to load: it does not begin with a save's header chunk\n"},
    };
    for (const auto& row : noSaves) {
        SCOPED_TRACE(row.name);
        RefusalReportCapture capture;
        m_hud.texts.clear();
        // This check answers with false and messages where a load would throw. The reason goes to
        // the output under the full path, while the HUD gets the general text from the settings,
        // possibly followed by a second line.
        EXPECT_FALSE(m_saves.checkSaveFile(row.fileName.c_str()));
        EXPECT_EQ(capture.take(), row.fileName + row.reported);
        ASSERT_FALSE(m_hud.texts.empty());
        EXPECT_EQ(m_hud.texts[0], "No saved game") << "the HUD's text is the settings' own";
    }
    RefusalReportCapture capture;
    m_saves.clearLastSavedGame();
    // The constant stands in for a slot number and means the last saved game. It was just cleared,
    // so there is no file name that a report could give.
    EXPECT_FALSE(m_saves.checkSlot(Duskfall_SaveGameInterface::kLastSavedGame));
    EXPECT_EQ(capture.take(), "") << "no last saved game, no file refused";
}

TEST_F(DuskfallSaveGameInterfaceTest, aSecondQuickSaveKeepsTheFirstInTheBackupSlot)
{
    m_game.state = 1;
    ASSERT_TRUE(m_saves.save(m_saves.getQuickSaveSlot(), "Docks", false));
    m_game.state = 2;
    ASSERT_TRUE(m_saves.save(m_saves.getQuickSaveSlot(), "Docks", false));
    // The backup is loaded first, and the different states tell the two files apart: 1 belongs to
    // the earlier save and 2 to the later one.
    m_saves.loadSlot(m_saves.getQuickSaveBackupSlot());
    EXPECT_EQ(m_game.state, 1);
    m_saves.loadSlot(m_saves.getQuickSaveSlot());
    EXPECT_EQ(m_game.state, 2);

    ASSERT_TRUE(m_saves.save(m_saves.getAutoSaveSlot(), "Docks", true));
    ASSERT_TRUE(m_saves.save(4, "Docks", true));
    // The numbers used here are those of the automatic save, 0, the quick save, 1, and its backup,
    // 2. The backup keeps the quick-save prefix because the description is part of the file that
    // was moved aside.
    const std::string quick = m_saves.getSlotEntry(1)->getDescription().c_str();
    const std::string backup = m_saves.getSlotEntry(2)->getDescription().c_str();
    const std::string automatic = m_saves.getSlotEntry(0)->getDescription().c_str();
    const std::string plain = m_saves.getSlotEntry(4)->getDescription().c_str();
    EXPECT_EQ(quick.rfind("Quick: ", 0), 0u) << quick;
    EXPECT_EQ(backup.rfind("Quick: ", 0), 0u) << backup;
    EXPECT_EQ(automatic.rfind("Auto: ", 0), 0u) << automatic;
    // The date and time differ from run to run, so only the length is compared: 16 characters of
    // time, 3 of separator and 5 of "Docks" make 24. A prefix added to an ordinary slot would make
    // it longer.
    EXPECT_EQ(plain.size(), std::string("Mon Jan 01 12:00 - Docks").size()) << plain;
}

// The backup slot's save is a copy of the quick save before the last and says "Quick: " as the quick save does: the
// menu is given it under the previous quick save's prefix, in place of the quick-save prefix or, where the save
// has another, before it; a string table without the text leaves it as saved. Other slots show theirs as saved.
TEST_F(DuskfallSaveGameInterfaceTest, theBackupSlotIsDescribedUnderThePreviousQuickSavesPrefix)
{
    ASSERT_TRUE(m_saves.save(m_saves.getQuickSaveSlot(), "Docks", true));
    ASSERT_TRUE(m_saves.save(m_saves.getQuickSaveSlot(), "Docks", true));
    ASSERT_TRUE(m_saves.save(4, "Docks", true));
    const std::string saved = m_saves.getSlotEntry(2)->getDescription().c_str();
    ASSERT_EQ(saved.rfind("Quick: ", 0), 0u) << saved;
    // What is left after "Quick: " is the time and the name, the part that has to survive the
    // change of prefix.
    const std::string stamp = saved.substr(std::string("Quick: ").size());
    struct Row
    {
        const char* name;
        const char* strings;
        std::string backup;
    };
    // With the prefix "Quick: " the saved text "Quick: <time> - Docks" becomes "Before: <time> -
    // Docks". When the table says "Q: " the saved text does not start with it, so nothing is
    // removed and the result is "Before: Quick: <time> - Docks".
    const Row rows[] = {
        {"the prefix replaced",
         "[QuickSaveGameDescriptionPrefix]\n{\nString = \"Quick: \"\n}\n"
         "[PreviousQuickSaveGameDescriptionPrefix]\n{\nString = \"Before: \"\n}\n",
         "Before: " + stamp},
        {"another quick-save prefix",
         "[QuickSaveGameDescriptionPrefix]\n{\nString = \"Q: \"\n}\n"
         "[PreviousQuickSaveGameDescriptionPrefix]\n{\nString = \"Before: \"\n}\n",
         "Before: " + saved},
        {"no previous quick-save prefix", "[QuickSaveGameDescriptionPrefix]\n{\nString = \"Quick: \"\n}\n", saved},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_folder.write("Strings.txt", row.strings);
        // Replacing the table frees the one the interface was given, so initWith has to follow
        // before m_saves is used again.
        m_strings = std::make_unique<X_SharedDBStringTable>((m_folder.path() / "Strings.txt").string().c_str());
        initWith(settingsText("Game saved (%i saves left)"));
        EXPECT_EQ(m_saves.getSlotDescription(2), row.backup);
        EXPECT_EQ(m_saves.getSlotDescription(1), saved) << "the quick save as saved";
        EXPECT_EQ(m_saves.getSlotDescription(4), m_saves.getSlotEntry(4)->getDescription());
        EXPECT_EQ(m_saves.getSlotDescription(5), "") << "no save";
    }
}

// A folder where the backup goes: the previous quick save cannot be kept there, so the new one is refused as a
// failed write is, and the previous one stays in its slot.
TEST_F(DuskfallSaveGameInterfaceTest, aQuickSaveWhoseBackupCannotBeWrittenIsRefusedAndThePreviousOneStays)
{
    m_game.savesLeft = 3;
    m_game.state = 1;
    ASSERT_TRUE(m_saves.save(m_saves.getQuickSaveSlot(), "Docks", false));
    const std::filesystem::path quick = saveFolder() / "savegame001.dfs";
    const std::string previous = fileBytes(quick);
    std::filesystem::create_directory(saveFolder() / "savegame002.dfs");
    // A silent save in another slot makes the last saved game differ from the quick save. Without
    // it, a refused quick save that wrongly recorded itself would leave the same name and go
    // unnoticed. Being silent, it also leaves the save count at 2.
    ASSERT_TRUE(m_saves.save(4, "Docks", true));
    const std::os last = m_saves.getLastSavedGame();

    m_game.state = 2;
    m_hud.texts.clear();
    EXPECT_FALSE(m_saves.save(m_saves.getQuickSaveSlot(), "Docks", false));
    EXPECT_EQ(m_hud.texts, (Texts{"Saving failed", "savegame002.dfs is a folder, not a save file"}));
    // The first save took the count from 3 to 2. The refused one must end at 2 as well, whether or
    // not it was counted down in between.
    EXPECT_EQ(m_game.savesLeft, 2) << "the refused save gave its count back";
    EXPECT_EQ(m_saves.getLastSavedGame(), last);
    EXPECT_EQ(profileValue(), std::string(last.c_str()));
    EXPECT_EQ(fileBytes(quick), previous);
    m_saves.loadSlot(m_saves.getQuickSaveSlot());
    EXPECT_EQ(m_game.state, 1);
}

// A quick-save file that is a save by its header but whose chunks do not fill it, or that is larger than any save
// (4 GiB and more, past what a memory file holds), is no quick save to keep: the backup slot keeps the good save it
// holds, and the new quick save replaces the file. A folder in a slot's place is named on the HUD.
TEST_F(DuskfallSaveGameInterfaceTest, aQuickSaveFileThatFailsTheWalkNeverReplacesTheBackupNorStopsTheQuickSave)
{
    const std::filesystem::path quick = saveFolder() / "savegame001.dfs";
    const std::filesystem::path backup = saveFolder() / "savegame002.dfs";
    const struct
    {
        const char* name;
        // The large size is 4294967301. Held in 32 bits it would wrap to 5 and look like a tiny
        // file, so it also tests that sizes are compared in 64 bits.
        std::uintmax_t size; // the quick-save file's, a save's header followed by zeros; 0: by junk
    } rows[] = {{"a header followed by junk", 0}, {"a header followed by 4 GiB", (std::uintmax_t(4) << 30) + 5}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(saveFolder());
        m_game.state = 7;
        ASSERT_TRUE(m_saves.save(m_saves.getQuickSaveSlot(), "Docks", false));
        // Moving the quick save gives a good backup and leaves the quick slot free for the damaged
        // file. Saving twice would produce a backup too, but with a good quick save beside it.
        std::filesystem::rename(quick, backup);
        const std::string good = fileBytes(backup);
        // Cuts out the header chunk by its own size: 12 bytes of chunk header and the length from
        // bytes 8 and 9, low byte first.
        const std::string header =
            good.substr(0, 12 + (static_cast<unsigned char>(good[8]) | static_cast<unsigned char>(good[9]) << 8));
        std::ofstream(quick, std::ios::binary) << header << (row.size == 0 ? "junk that is no chunk" : "");
        if (row.size > 0) {
            // The file is extended without writing any data, so the 4 GiB are zeros that a file
            // system with sparse files does not store.
            std::filesystem::resize_file(quick, row.size);
        }
        ASSERT_TRUE(m_saves.isSaveGameFile(quick.string())) << "a save by its header";

        m_game.state = 8;
        m_hud.texts.clear();
        const unsigned long long before = bytesReadSoFar();
        EXPECT_TRUE(m_saves.save(m_saves.getQuickSaveSlot(), "Docks", false));
        EXPECT_LT(bytesReadSoFar() - before, 1u << 20) << "the quick-save file is not read";
        EXPECT_EQ(m_hud.texts, Texts{"Game saved"});
        // Compared inside EXPECT_TRUE so that a failure does not print two binary files.
        EXPECT_TRUE(fileBytes(backup) == good) << "the backup keeps its save";
        m_saves.loadSlot(m_saves.getQuickSaveSlot());
        EXPECT_EQ(m_game.state, 8);
    }

    // Folders in the quick save's and in a slot's place: the save and the load name them.
    std::filesystem::remove_all(saveFolder());
    std::filesystem::create_directories(quick);
    std::filesystem::create_directories(saveFolder() / "savegame004.dfs");
    m_hud.texts.clear();
    // Here the folder stands in the quick save's own place, where the earlier test had it in the
    // backup's. The save must fail and name it, and the slot check after it adds its own two
    // lines.
    EXPECT_FALSE(m_saves.save(m_saves.getQuickSaveSlot(), "Docks", false));
    EXPECT_FALSE(m_saves.checkSlot(4));
    EXPECT_EQ(m_hud.texts, (Texts{"Saving failed", "savegame001.dfs is a folder, not a save file", "No saved game",
                                  "savegame004.dfs is a folder, not a save file"}));
}

TEST_F(DuskfallSaveGameInterfaceTest, limitedSavesAreCountedInTheFileAndOnlyBySavesThatAreNotSilent)
{
    m_game.savesLeft = 3;
    // The count goes down before the file is written, so the file holds 2 and the text says 2.
    // Writing first would let a player regain a save by loading.
    ASSERT_TRUE(m_saves.save(5, "Docks", false));
    EXPECT_EQ(m_game.savesLeft, 2);
    EXPECT_EQ(m_hud.texts, Texts{"Game saved (2 saves left)"});
    m_hud.texts.clear();
    ASSERT_TRUE(m_saves.save(6, "Docks", true));
    EXPECT_EQ(m_game.savesLeft, 2) << "a silent save uses up nothing";
    EXPECT_EQ(m_hud.texts, Texts{}) << "and says nothing";
    m_game.savesLeft = 0;
    m_saves.loadSlot(5);
    EXPECT_EQ(m_game.savesLeft, 2) << "the file holds the count after this save";

    // Unlimited saves are marked by a constant in the same field, so counting down must skip it,
    // and the plain text is used in place of the one with a count.
    m_game.savesLeft = Duskfall_GameModeInterface::kUnlimitedSaves;
    m_hud.texts.clear();
    ASSERT_TRUE(m_saves.save(5, "Docks", false));
    EXPECT_EQ(m_game.savesLeft, Duskfall_GameModeInterface::kUnlimitedSaves);
    EXPECT_EQ(m_hud.texts, Texts{"Game saved"});
}

TEST_F(DuskfallSaveGameInterfaceTest, theLimitedSaveTextIsAFormatOnlyWhenItTakesExactlyOneCount)
{
    struct Row
    {
        const char* text;
        const char* shown;
    };
    // Each save starts with 3 and shows 2. A text is formatted only if its single conversion takes
    // an int, with "%%" allowed beside it, as in "%d%% used". Formatting "%s left %i" would treat
    // the count as a pointer, and "%i of %i" would read an argument that was not passed, so both
    // are shown as written.
    const Row rows[] = {
        {"%i left", "2 left"},    {"%d%% used", "2% used"}, {"%s left %i", "%s left %i"},
        {"%i of %i", "%i of %i"}, {"no count", "no count"}, {"He said 'fine'", "He said 'fine'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        initWith(settingsText(row.text));
        m_game.savesLeft = 3;
        m_hud.texts.clear();
        ASSERT_TRUE(m_saves.save(5, "Docks", false));
        EXPECT_EQ(m_hud.texts, Texts{row.shown});
    }
}

TEST_F(DuskfallSaveGameInterfaceTest, hudTextsCannotBreakOutOfTheirMessage)
{
    // The text travels inside a quoted message, so a double quote in it could end the string early
    // and let the rest be taken as commands. Double quotes therefore arrive as single ones.
    printOnHUD("Say \"hi\"); X_ModeSwitch->S_Quit( ", "test");
    printOnHUD(std::string(400, 'x').c_str(), "test");
    ASSERT_EQ(m_hud.texts.size(), 2u);
    EXPECT_EQ(m_hud.texts[0], "Say 'hi'); X_ModeSwitch->S_Quit( ");
    // 84 + 3 + 168 is 255. Of the 252 characters left beside the dots, the first third is kept
    // from the beginning and the rest from the end.
    EXPECT_EQ(m_hud.texts[1], std::string(84, 'x') + "..." + std::string(168, 'x'));
}

// A text longer than the HUD's message keeps its end, where the game says what is wrong: long quoted names give way
// first, then the middle; "..." marks each place that was shortened.
TEST(DuskfallHUDPrintTest, aTextTooLongForTheHUDKeepsItsEndAndMarksWhereItWasShortened)
{
    const std::string lead =
        "savegame003.dfs cannot be loaded: Duskfall_AIMovementTarget chunk: room at byte 60 names ";
    const std::string lacks = ", which the level lacks";
    const std::string room(300, 'R');
    const std::string words = "the chunk of the guard's input, the chunk of its target, the chunk of its room, ";
    struct Row
    {
        const char* name;
        std::string text;
        // The most characters the result may have, dots included. A text of exactly this length is
        // left alone.
        std::size_t most;
        std::string shown;
    };
    // In the long-name row the lead takes 89 characters, the ending 23, and the quotes and dots 5,
    // so 138 of the name's 300 letters remain. With two names, the 40-letter one stays whole and
    // the other drops from 60 to 36, which gives exactly 100. Where the middle goes, cutting after
    // spaces can leave a result under the limit: the sixth row gives 117 of 120.
    const Row rows[] = {
        {"a text that fits", lead + "\"Bx\"" + lacks, 255, lead + "\"Bx\"" + lacks},
        {"exactly as long as the room", std::string(255, 'a'), 255, std::string(255, 'a')},
        {"a long name keeps what the room leaves of its beginning", lead + '"' + room + '"' + lacks, 255,
         lead + '"' + std::string(255 - lead.size() - lacks.size() - 5, 'R') + "...\"" + lacks},
        {"of two long names the longer gives way first",
         "\"" + std::string(40, 'a') + "\" and \"" + std::string(60, 'b') + "\" are missing", 100,
         "\"" + std::string(40, 'a') + "\" and \"" + std::string(36, 'b') + "...\" are missing"},
        {"names give way down to their first 16 characters, then the middle", lead + '"' + room + '"' + lacks, 100,
         "savegame003.dfs cannot be ...room at byte 60 names \"" + std::string(16, 'R') + "...\"" + lacks},
        {"without a name the middle goes, cut after spaces",
         "savegame003.dfs cannot be loaded: " + words + words + words + "which the level lacks", 120,
         "savegame003.dfs cannot be loaded: the ...input, the chunk of its target, the chunk of its room, which the "
         "level lacks"},
        {"an unclosed quote is no name", "\"" + std::string(300, 'q'), 20, "\"qqqq...qqqqqqqqqqqq"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The function is pure, so these cases need no game, settings or receiver.
        const std::string shown = shortenForHUD(row.text, row.most);
        EXPECT_EQ(shown, row.shown);
        EXPECT_LE(shown.size(), row.most);
    }
}

TEST_F(DuskfallSaveGameInterfaceTest, aFailedSaveKeepsTheSaveCountAndTheLastSavedGame)
{
    m_game.savesLeft = 3;
    ASSERT_TRUE(m_saves.save(5, "Docks", false));
    const std::os previous = m_saves.getLastSavedGame();
    std::filesystem::remove_all(saveFolder());
    // A file of the folder's name keeps the folder from being created, so the save fails before
    // any slot file exists.
    std::ofstream(saveFolder()) << "a file where the folder should be";
    m_hud.texts.clear();
    EXPECT_FALSE(m_saves.save(6, "Docks", false));
    EXPECT_EQ(m_hud.texts, Texts{"Saving failed"});
    EXPECT_EQ(m_game.savesLeft, 2) << "the failed save gave its count back";
    EXPECT_EQ(m_saves.getLastSavedGame(), previous);
    EXPECT_EQ(profileValue(), std::string(previous.c_str()));

    m_hud.texts.clear();
    // The texts were cleared just before, so this message has to come from the silent save.
    EXPECT_FALSE(m_saves.save(6, "Docks", true));
    EXPECT_EQ(m_hud.texts, Texts{"Saving failed"}) << "silent saves report failures too";
}

TEST_F(DuskfallSaveGameInterfaceTest, aWriteThatFailsHalfwayLeavesThePreviousSaveLoadable)
{
    m_game.state = 1;
    ASSERT_TRUE(m_saves.save(3, "Docks", false));
    const auto size = std::filesystem::file_size(saveFolder() / "savegame003.dfs");

    // The system refuses to let any file grow past a few hundred bytes: the write stops in the middle.
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Passing the limit raises SIGXFSZ, whose default action ends the process. Ignored, it lets
    // the write return an error that the save can handle.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    // Only the soft limit is lowered, since an ordinary process could not raise the hard one
    // again. The limit must be smaller than the save file, or the write would simply succeed.
    limited.rlim_cur = 300;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    m_game.state = 2;
    const bool saved = m_saves.save(3, "Docks", false);
    // The limit and the handler apply to the whole process, so they are restored before anything
    // is checked. No ASSERT may stand between setting and restoring them, since it would leave the
    // test with the limit in force.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(std::filesystem::file_size(saveFolder() / "savegame003.dfs"), size);
    m_game.state = 0;
    m_saves.loadSlot(3);
    EXPECT_EQ(m_game.state, 1);
    // The state shows that the old save survived. Counting the files shows that the new data's
    // temporary file was removed as well.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(saveFolder())) {
        files += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(files, 1) << "no part of the failed write is left behind";
}

TEST_F(DuskfallSaveGameInterfaceTest, savingNeedsAMomentThatAllowsItAndASaveLeft)
{
    m_game.savingPossible = false;
    EXPECT_FALSE(m_saves.canSave(5));
    m_game.savingPossible = true;
    m_game.savesLeft = 0;
    EXPECT_FALSE(m_saves.canSave(5));
    EXPECT_EQ(m_hud.texts, (Texts{"Cannot save now", "No saves left"}));
    DuskfallCommandLine line;
    // The developer option lifts the limit on the number of saves, so a save is allowed with none
    // left. After the reset, one remaining save is enough again.
    line.ParseParam("developer", TRUE, FALSE);
    EXPECT_TRUE(m_saves.canSave(5));
    m_game.savesLeft = 1;
    DuskfallCommandLine::resetOptions();
    EXPECT_TRUE(m_saves.canSave(5));
}

TEST_F(DuskfallSaveGameInterfaceTest, theLastSavedGameSurvivesInTheProfileUntilCleared)
{
    ASSERT_TRUE(m_saves.save(5, "Docks", true));
    // Shutting down and starting again with the same profile stands for a restart of the game. The
    // name can then only come from the profile.
    m_saves.deinit();
    initWith(settingsText("%i"));
    EXPECT_TRUE(m_saves.hasLastSavedGame());
    EXPECT_TRUE(m_saves.checkSlot(Duskfall_SaveGameInterface::kLastSavedGame));
    m_saves.clearLastSavedGame();
    EXPECT_EQ(profileValue(), "");
    m_hud.texts.clear();
    EXPECT_FALSE(m_saves.checkSlot(Duskfall_SaveGameInterface::kLastSavedGame));
    EXPECT_EQ(m_hud.texts, Texts{"No saved game"});
}

TEST(DuskfallSaveGameFolderTest, theDocumentsFolderHoldsTheSavesAndTheCurrentFolderIsTheFallback)
{
    const ScratchDir folder;
    const std::filesystem::path home = folder.path() / "home";
    // With the documents variable unset, the path has to come from this file, and its $HOME has to
    // be expanded to the scratch home.
    folder.write("home/config/user-dirs.dirs", "# written by xdg-user-dirs\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    // A save killed before its rename left its temporary; start-up clears it and nothing else.
    folder.write("home/Papers/Duskfall Savegames/.savegame001.dfs.Ab12Cd", "half a save");
    folder.write("home/Papers/Duskfall Savegames/savegame001.dfs", "a save");
    const ScopedEnvironment documents("XDG_DOCUMENTS_DIR", nullptr);
    const ScopedEnvironment homeVariable("HOME", home.c_str());
    const ScopedEnvironment config("XDG_CONFIG_HOME", (home / "config").c_str());
    O_Script script("globalconfig.txt", settingsText("%i"));
    const Duskfall_SaveGameConfig settings(script);
    FakeGameMode game;
    Duskfall_SaveGameInterface saves;
    // The string table and two of the modes are null here: finding the folder and clearing
    // temporaries has to work without them.
    saves.init(&settings, nullptr, &game, nullptr, nullptr);
    EXPECT_EQ(saves.getSaveFolder(), (home / "Papers" / "Duskfall Savegames").string());
    EXPECT_FALSE(std::filesystem::exists(home / "Papers/Duskfall Savegames/.savegame001.dfs.Ab12Cd"));
    EXPECT_TRUE(std::filesystem::exists(home / "Papers/Duskfall Savegames/savegame001.dfs"));

    // Each new variable scope removes one more source and init looks again: first the
    // configuration file goes, leaving the home folder, then the home folder goes, leaving the
    // current one. The scopes end in reverse order, so each restores the value the one before had
    // set.
    const ScopedEnvironment noConfig("XDG_CONFIG_HOME", (folder.path() / "nowhere").c_str());
    saves.init(&settings, nullptr, &game, nullptr, nullptr);
    EXPECT_EQ(saves.getSaveFolder(), (home / "Duskfall Savegames").string()) << "the home folder";

    const ScopedEnvironment noHome("HOME", nullptr);
    saves.init(&settings, nullptr, &game, nullptr, nullptr);
    EXPECT_EQ(saves.getSaveFolder(), File.getCurrentDirectory() + "/savegames");
}

class DuskfallSaveGameThumbnailTest : public ::testing::Test
{
protected:
    DuskfallSaveGameThumbnailTest() { setLoadingScreenClock(&m_frameSteps); }
    ~DuskfallSaveGameThumbnailTest() override
    {
        // The loading screen is ended while its clock still exists, and the clock is taken away
        // after that. Both happen before the member itself is destroyed.
        endLoadingScreen();
        setLoadingScreenClock(nullptr);
        RecordingConfig::reset();
    }

    SteppingClock m_frameSteps{0.02}; // every phase comes a display refresh after the one before
};

TEST_F(DuskfallSaveGameThumbnailTest, theThumbnailTextureFollowsTheDriversLimitsWhereItHasAny)
{
    struct Row
    {
        const char* name;
        int width;
        int height;
        // The driver's limits as reported for both width and height. A zero in any of them, the
        // ratio included, means that there is no such limit.
        unsigned maxSize;
        unsigned minSize;
        unsigned ratio;
        bool square;
        int textureWidth;
        int textureHeight;
    };
    // Sides grow to the next power of two, so 100 x 75 needs 128 x 128. For 200 x 20 that would be
    // 256 x 32, a ratio of 8; a limit of 4 raises the height to 64, and a square-only driver
    // raises it to 256.
    const Row rows[] = {
        {"no limits", 100, 75, 8192, 1, 0, false, 128, 128},
        {"a limit of 0 is none", 100, 75, 0, 0, 0, false, 128, 128},
        {"at least 256", 100, 75, 8192, 256, 0, false, 256, 256},
        {"a long picture within the aspect ratio", 200, 20, 8192, 1, 4, false, 256, 64},
        {"square only", 200, 20, 8192, 1, 0, true, 256, 256},
    };
    const ScratchDir folder;
    const ScopedEnvironment documents("XDG_DOCUMENTS_DIR", folder.path().c_str());
    FakeGameMode game;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        O_Script script("globalconfig.txt", settingsText("%i", row.width, row.height));
        const Duskfall_SaveGameConfig settings(script);
        RecordingConfig::reset();
        // The row is captured by value because the stored function belongs to the shared
        // configuration and can outlive this pass of the loop. It fills in the defaults first and
        // then overrides only the texture limits.
        RecordingConfig::current().capabilities = [row](P_DriverCaps& caps, const RecordingLevel& level) {
            RecordingConfig::defaultCapabilities(caps, level);
            caps.m_maxTextureWidth = caps.m_maxTextureHeight = row.maxSize;
            caps.m_minTextureWidth = caps.m_minTextureHeight = row.minSize;
            caps.m_maxAspectRatio = row.ratio;
            caps.m_squareOnly = row.square;
        };
        // Created after the capabilities are set, and before the interface, so that the interface
        // and its textures are destroyed while the engine still exists.
        RecordingEngine engine;
        Duskfall_SaveGameInterface saves;
        saves.init(&settings, nullptr, &game, nullptr, nullptr);
        ASSERT_TRUE(saves.save(7, "Docks", true));
        Duskfall_SaveGameInterface::SlotEntry* entry = saves.getSlotEntry(7);
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(entry->getThumbnailMap(), nullptr);
        // The scale is the share of the texture that the picture covers, for example 100 / 128 =
        // 0.78125 across and 75 / 128 = 0.5859375 down in the first row.
        EXPECT_FLOAT_EQ(entry->getHorizontalScale(), float(row.width) / float(row.textureWidth));
        EXPECT_FLOAT_EQ(entry->getVerticalScale(), float(row.height) / float(row.textureHeight));
    }
}

TEST_F(DuskfallSaveGameThumbnailTest, aSaveThatIsNotSilentReportsItsThreePhases)
{
    const ScratchDir folder;
    const ScopedEnvironment documents("XDG_DOCUMENTS_DIR", folder.path().c_str());
    G_Image(640, 480).save((folder.path() / "saving.tga").string().c_str());
    RecordingEngine engine;
    O_Script script("globalconfig.txt", settingsText("%i"));
    const Duskfall_SaveGameConfig settings(script);
    FakeGameMode game;
    Duskfall_SaveGameInterface saves;
    saves.init(&settings, nullptr, &game, nullptr, nullptr);
    // The save reports the first three names; the entry with the null name ends the table.
    const LoadingPhase phases[] = {
        {"DF_SGI_SAVE1", 1.0f}, {"DF_SGI_SAVE2", 1.0f}, {"DF_SGI_SAVE3", 1.0f}, {"DONE", 0.0f}, {nullptr, 0.0f}};
    // Kept in a variable because the table stores only a pointer to the characters.
    const std::string picture = (folder.path() / "saving.tga").string();
    LoadingPhaseTable table{picture.c_str(), phases};
    beginLoadingScreen(&table);
    // Beginning the loading screen may itself swap buffers, so the count is taken afterwards. The
    // silent save must add nothing to it, and the other save one swap for each of its three
    // phases.
    const int begun = RecordingLog::instance().count("DRV_swapBuffer");
    ASSERT_TRUE(saves.save(7, "Docks", true));
    EXPECT_EQ(RecordingLog::instance().count("DRV_swapBuffer"), begun);
    ASSERT_TRUE(saves.save(7, "Docks", false));
    EXPECT_EQ(RecordingLog::instance().count("DRV_swapBuffer"), begun + 3);
}

} // namespace
