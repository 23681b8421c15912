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
#include "P_DriverCaps.h"
#include "P_Map.h"
#include "Win32_ProfileStore.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <sys/resource.h>

namespace {

using Texts = std::vector<std::string>;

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
    const std::vector<unsigned char> thumbnail = G_Image(thumbnailSide, thumbnailSide).saveBuffer(G_Image::FORMAT_RAW);
    O_MemoryFile file;
    file.createChunk(chunkID, chunkVersion);
    file << saveVersion;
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
    file << 99 << 5;
    file.closeChunk();
    for (unsigned modeVersion : {1u, 4u}) { // the graphic novel's and the HUD's chunks
        file.createChunk(0, modeVersion);
        file << 0;
        file.closeChunk();
    }
    EXPECT_EQ(file.save(path.string().c_str()), 1);
    return path.string();
}

class DuskfallSaveGameInterfaceTest : public ::testing::Test
{
protected:
    DuskfallSaveGameInterfaceTest()
    {
        m_app.SetRegistryKey("Orrery Entertainment");
        m_folder.write("StringTable.txt", "[QuickSaveGameDescriptionPrefix]\n{\n    String = \"Quick: \"\n}\n"
                                          "[AutoSaveGameDescriptionPrefix]\n{\n    String = \"Auto: \"\n}\n");
        m_strings = std::make_unique<X_SharedDBStringTable>((m_folder.path() / "StringTable.txt").string().c_str());
        initWith(settingsText("Game saved (%i saves left)"));
    }
    ~DuskfallSaveGameInterfaceTest() override { DuskfallCommandLine::resetOptions(); }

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

    std::filesystem::path saveFolder() const { return m_folder.path() / "documents" / "Duskfall Savegames"; }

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
    m_saves.storeThumbnail(picture);
    m_game.state = 11;
    m_novel.state = 22;
    m_hudMode.state = 33;
    ASSERT_TRUE(m_saves.save(5, "Docks", false));
    const std::filesystem::path file = saveFolder() / "savegame005.dfs";
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(m_saves.getLastSavedGame(), file.string());
    EXPECT_EQ(profileValue(), file.string());
    EXPECT_EQ(m_hud.texts, Texts{"Game saved"});

    O_MemoryFile header(file.string().c_str());
    EXPECT_EQ(header.openChunk(1), 1u);
    int version = 0;
    std::os description;
    int bytes = 0;
    header >> version >> description >> bytes;
    EXPECT_EQ(version, 48);
    EXPECT_NE(std::string(description.c_str()).find(" - Docks"), std::string::npos) << description.c_str();
    std::vector<unsigned char> encoded(static_cast<std::size_t>(bytes));
    header.read(encoded.data(), static_cast<unsigned>(bytes));
    G_Image thumbnail;
    thumbnail.construct(G_Image::FORMAT_RAW, encoded.data(), encoded.size());
    EXPECT_EQ(thumbnail.getWidth(), 128);
    EXPECT_EQ(thumbnail.getHeight(), 96);

    m_game.state = m_novel.state = m_hudMode.state = 0;
    m_hud.texts.clear();
    m_saves.loadSlot(5);
    EXPECT_EQ(m_game.state, 11);
    EXPECT_EQ(m_novel.state, 22);
    EXPECT_EQ(m_hudMode.state, 33);
    EXPECT_EQ(m_novel.loadedVersion, 1u);
    EXPECT_EQ(m_hudMode.loadedVersion, 4u);
    EXPECT_EQ(m_hud.texts, Texts{"Game loaded"});
    EXPECT_EQ(m_game.journal, (Texts{"save", "load"}));
}

TEST_F(DuskfallSaveGameInterfaceTest, brokenFilesAreProbedAndRefusedWithTheirReasons)
{
    struct Row
    {
        const char* name;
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
    const int real = static_cast<int>(G_Image(4, 4).saveBuffer(G_Image::FORMAT_RAW).size());
    const int large = static_cast<int>(G_Image(129, 129).saveBuffer(G_Image::FORMAT_RAW).size());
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
    int slot = 10;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::create_directories(saveFolder());
        const std::string file =
            writeSaveFile(m_saves.getSlotFileName(slot).c_str(), row.chunkVersion, row.saveVersion, row.thumbnailCount,
                          row.chunkID, row.thumbnailSide, row.descriptionLength);
        EXPECT_EQ(m_saves.isSaveGameFile(file), row.probe);
        if (row.probe) {
            Duskfall_SaveGameInterface::SlotEntry* entry = m_saves.getSlotEntry(slot);
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->getThumbnailMaterial() != nullptr, row.thumbnail);
            EXPECT_EQ(std::string(entry->getDescription().c_str()), row.description);
        }
        std::string error;
        try {
            m_saves.loadFile(file);
        } catch (O_Exception* e) {
            error = e->getErrorMessage();
        }
        if (*row.loadError) {
            EXPECT_NE(error.find(row.loadError), std::string::npos) << error;
            EXPECT_NE(error.find(file), std::string::npos) << "the text names the file: " << error;
        } else if (row.chunkVersion == 1) {
            EXPECT_EQ(error, "");
        }
        EXPECT_EQ(m_saves.getLastSavedGame(), file) << "the last saved game changes before the load fails";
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

TEST_F(DuskfallSaveGameInterfaceTest, aSecondQuickSaveKeepsTheFirstInTheBackupSlot)
{
    m_game.state = 1;
    ASSERT_TRUE(m_saves.save(m_saves.getQuickSaveSlot(), "Docks", false));
    m_game.state = 2;
    ASSERT_TRUE(m_saves.save(m_saves.getQuickSaveSlot(), "Docks", false));
    m_saves.loadSlot(m_saves.getQuickSaveBackupSlot());
    EXPECT_EQ(m_game.state, 1);
    m_saves.loadSlot(m_saves.getQuickSaveSlot());
    EXPECT_EQ(m_game.state, 2);

    ASSERT_TRUE(m_saves.save(m_saves.getAutoSaveSlot(), "Docks", true));
    ASSERT_TRUE(m_saves.save(4, "Docks", true));
    const std::string quick = m_saves.getSlotEntry(1)->getDescription().c_str();
    const std::string backup = m_saves.getSlotEntry(2)->getDescription().c_str();
    const std::string automatic = m_saves.getSlotEntry(0)->getDescription().c_str();
    const std::string plain = m_saves.getSlotEntry(4)->getDescription().c_str();
    EXPECT_EQ(quick.rfind("Quick: ", 0), 0u) << quick;
    EXPECT_EQ(backup.rfind("Quick: ", 0), 0u) << backup;
    EXPECT_EQ(automatic.rfind("Auto: ", 0), 0u) << automatic;
    EXPECT_EQ(plain.size(), std::string("Mon Jan 01 12:00 - Docks").size()) << plain;
}

TEST_F(DuskfallSaveGameInterfaceTest, limitedSavesAreCountedInTheFileAndOnlyBySavesThatAreNotSilent)
{
    m_game.savesLeft = 3;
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
    printOnHUD("Say \"hi\"); X_ModeSwitch->S_Quit( ", "test");
    printOnHUD(std::string(400, 'x').c_str(), "test");
    ASSERT_EQ(m_hud.texts.size(), 2u);
    EXPECT_EQ(m_hud.texts[0], "Say 'hi'); X_ModeSwitch->S_Quit( ");
    EXPECT_EQ(m_hud.texts[1], std::string(255, 'x'));
}

TEST_F(DuskfallSaveGameInterfaceTest, aFailedSaveKeepsTheSaveCountAndTheLastSavedGame)
{
    m_game.savesLeft = 3;
    ASSERT_TRUE(m_saves.save(5, "Docks", false));
    const std::os previous = m_saves.getLastSavedGame();
    std::filesystem::remove_all(saveFolder());
    std::ofstream(saveFolder()) << "a file where the folder should be";
    m_hud.texts.clear();
    EXPECT_FALSE(m_saves.save(6, "Docks", false));
    EXPECT_EQ(m_hud.texts, Texts{"Saving failed"});
    EXPECT_EQ(m_game.savesLeft, 2) << "the failed save gave its count back";
    EXPECT_EQ(m_saves.getLastSavedGame(), previous);
    EXPECT_EQ(profileValue(), std::string(previous.c_str()));

    m_hud.texts.clear();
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
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    limited.rlim_cur = 300;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    m_game.state = 2;
    const bool saved = m_saves.save(3, "Docks", false);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(std::filesystem::file_size(saveFolder() / "savegame003.dfs"), size);
    m_game.state = 0;
    m_saves.loadSlot(3);
    EXPECT_EQ(m_game.state, 1);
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
    line.ParseParam("developer", TRUE, FALSE);
    EXPECT_TRUE(m_saves.canSave(5));
    m_game.savesLeft = 1;
    DuskfallCommandLine::resetOptions();
    EXPECT_TRUE(m_saves.canSave(5));
}

TEST_F(DuskfallSaveGameInterfaceTest, theLastSavedGameSurvivesInTheProfileUntilCleared)
{
    ASSERT_TRUE(m_saves.save(5, "Docks", true));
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
    saves.init(&settings, nullptr, &game, nullptr, nullptr);
    EXPECT_EQ(saves.getSaveFolder(), (home / "Papers" / "Duskfall Savegames").string());
    EXPECT_FALSE(std::filesystem::exists(home / "Papers/Duskfall Savegames/.savegame001.dfs.Ab12Cd"));
    EXPECT_TRUE(std::filesystem::exists(home / "Papers/Duskfall Savegames/savegame001.dfs"));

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
        unsigned maxSize;
        unsigned minSize;
        unsigned ratio;
        bool square;
        int textureWidth;
        int textureHeight;
    };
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
        RecordingConfig::current().capabilities = [row](P_DriverCaps& caps, const RecordingLevel& level) {
            RecordingConfig::defaultCapabilities(caps, level);
            caps.m_maxTextureWidth = caps.m_maxTextureHeight = row.maxSize;
            caps.m_minTextureWidth = caps.m_minTextureHeight = row.minSize;
            caps.m_maxAspectRatio = row.ratio;
            caps.m_squareOnly = row.square;
        };
        RecordingEngine engine;
        Duskfall_SaveGameInterface saves;
        saves.init(&settings, nullptr, &game, nullptr, nullptr);
        ASSERT_TRUE(saves.save(7, "Docks", true));
        Duskfall_SaveGameInterface::SlotEntry* entry = saves.getSlotEntry(7);
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(entry->getThumbnailMap(), nullptr);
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
    const LoadingPhase phases[] = {
        {"DF_SGI_SAVE1", 1.0f}, {"DF_SGI_SAVE2", 1.0f}, {"DF_SGI_SAVE3", 1.0f}, {"DONE", 0.0f}, {nullptr, 0.0f}};
    const std::string picture = (folder.path() / "saving.tga").string();
    LoadingPhaseTable table{picture.c_str(), phases};
    beginLoadingScreen(&table);
    const int begun = RecordingLog::instance().count("DRV_swapBuffer");
    ASSERT_TRUE(saves.save(7, "Docks", true));
    EXPECT_EQ(RecordingLog::instance().count("DRV_swapBuffer"), begun);
    ASSERT_TRUE(saves.save(7, "Docks", false));
    EXPECT_EQ(RecordingLog::instance().count("DRV_swapBuffer"), begun + 3);
}

} // namespace
