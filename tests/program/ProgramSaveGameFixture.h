#pragma once

// The docks reached without the menu: the program's real modes start the level from the level command and write a
// quick save through the game's own keys, for the duskfall program to be started with it on its command line; and
// the reading of the sound the program plays into a file.

#include "tests/app/DuskfallAppFixture.h"
#include "tests/support/DumpCapture.h"
#include "tests/support/ProgramSession.h"

#include "app/CDuskfallGameWindow.h"
#include "characters/X_Character.h"
#include "control/X_InputSystem.h"
#include "effects/X_DecalImplementation.h"
#include "gamemode/Duskfall_GameMode.h"
#include "menus/X_ConsoleMode.h"
#include "menus/X_ScrollingTextWindow.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"
#include "modes/Duskfall_ModeSwitch.h"
#include "modes/Duskfall_SaveGameInterface.h"
#include "program/Duskfall_ProgramModeServices.h"
#include "projectiles/X_Projectile.h"
#include "projectiles/X_ProjectileImplementation.h"
#include "projectiles/X_ProjectilePool.h"
#include "shareddb/X_SharedDBSkin.h"

#include "G_Image.h"
#include "O_File.h"
#include "O_MemoryFile.h"
#include "S_Listener.h"
#include "S_Sound.h"
#include "S_Test.h"
#include "dinputtest.h"
#include "win32test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

// The profile's settings that switch the crosshair's mesh off (its casts go on): it lies over the middle of the
// picture.
inline constexpr const char* kNoCrosshairSettings =
    "[\"Other Settings\"]\n\"Other Settings Version\" = 2\n\"Crosshair Toggle\" = 0\n";

class ProgramSaveGameFixture : public DuskfallAppFixture
{
protected:
    ProgramSaveGameFixture() { Duskfall_ModeServices::install(&m_programServices); }
    // The application object outlives this fixture's members: from here on it reaches the fixture's services.
    ~ProgramSaveGameFixture() override { Duskfall_ModeServices::install(&m_services); }

    void frame()
    {
        m_clock.advance(0.02);
        try {
            ASSERT_TRUE(app().frame());
        } catch (O_Exception* error) {
            FAIL() << error->getErrorMessage();
        }
    }
    void press(int virtualKey)
    {
        const HWND window = app().getGameWindow()->m_hWnd;
        Win32_Test::pushKey(window, virtualKey, true);
        Win32_Test::pushKey(window, virtualKey, false);
        frame();
        frame();
    }
    // As a level script or the console sends it.
    static void send(const char* line)
    {
        try {
            const X_MessagePointer message(X_Message::parseText(line));
            X_MessageQueue::send(message.get(), X_ObjectID());
        } catch (O_Exception* error) {
            FAIL() << line << ": " << error->getErrorMessage();
        }
    }
    Duskfall_ModeSwitch& modeSwitch() { return *static_cast<Duskfall_ModeSwitch*>(app().getModeSwitch()); }
    // The docks' three Thugs, each armed by its record and fighting the player in its own way from the level's start.
    static constexpr const char* kDocksThugs[] = {"Guard", "Watchman", "Foreman"};
    // Each Thug idle, as the console sets it: whatever is not about the fight runs without one, so that where the
    // characters stand and what the player's health reads follow the test's own input.
    static void idleThugs()
    {
        for (const char* thug : kDocksThugs) {
            send((std::string(thug) + "->C_SetStateMachine( Idle );").c_str());
        }
    }
    // The player and the guard at the quay's edge, the watchman in the warehouse and the foreman in the office,
    // each set up from its skin, stand on their rooms' floors (their tops at height 0, the capsules' centres 0.9
    // above their feet), as the game's dump lists them.
    static void expectDocksCharacters(Duskfall_GameMode& game)
    {
        X_Character* player = game.getPlayer();
        ASSERT_NE(player, nullptr);
        ASSERT_NE(player->getSkin(), nullptr);
        EXPECT_EQ(player->getSkin()->getName(), "Player");
        std::vector<const X_Character*> thugs;
        for (const char* name : kDocksThugs) {
            const Duskfall_GameMode::CharacterInLevel* thug = game.findCharacterByName(name);
            ASSERT_NE(thug, nullptr) << name;
            ASSERT_NE(thug->character->getSkin(), nullptr);
            EXPECT_EQ(thug->character->getSkin()->getName(), "Thug");
            thugs.push_back(thug->character);
        }
        EXPECT_EQ(game.getCharacters().size(), 4u);
        const struct
        {
            const X_Character* character;
            int room;
        } standing[] = {{player, 0}, {thugs[0], 0}, {thugs[1], 1}, {thugs[2], 2}};
        for (const auto& [character, room] : standing) {
            EXPECT_NEAR(character->getPosition().y, 0.9f, 0.02f) << character->getName();
            EXPECT_EQ(character->getRoom(), game.getLevel().getRoom(room)) << character->getName();
        }
        DumpCapture dump;
        send("Duskfall_GameMode->GM_Dump();");
        // The enemies are listed by name.
        EXPECT_TRUE(std::regex_search(dump.text(), std::regex(R"(Enemies:\n========\n  Name: Foreman\n[\s\S]*)"
                                                              R"(\n  Name: Guard\n.*\n)"
                                                              R"(  Position:  10\.00   0\.9[0-2]  17\.00\n)")))
            << dump.text();
    }
    // The docks started from the level command through the program's real modes, up to their first running frame.
    void enterDocks(Duskfall_GameMode*& game)
    {
        commandLine({"-nodialog"});
        ASSERT_TRUE(start());
        frame();
        send("Duskfall_GameMode->GM_SetGameLevel( normal );");
        send("Duskfall_GameMode->GM_Init( Docks );");
        send("X_ModeSwitch->S_ModeSwitch( \"game\" );");
        game = dynamic_cast<Duskfall_GameMode*>(modeSwitch().findMode("game"));
        ASSERT_NE(game, nullptr);
        for (int i = 0; i < 300 && !(game->isLevelRunning() && modeSwitch().getCurrentMode() == game); ++i) {
            frame();
        }
        ASSERT_TRUE(game->isLevelRunning());
        ASSERT_EQ(game->getCurrentLevelName(), "Docks");
    }
    // A new game opens on the camera's intro flight, which the use key skips.
    void skipIntro(Duskfall_GameMode& game)
    {
        ASSERT_TRUE(game.isCameraPathRunning());
        DInput_Test::setFocus(true);
        X_InputSystem::enableAll();
        press('E');
        DInput_Test::setFocus(false);
        ASSERT_FALSE(game.isCameraPathRunning());
    }
    // The docks entered as above, the Thugs idle, the intro skipped, and played for 30 frames.
    void startDocks(Duskfall_GameMode*& game)
    {
        ASSERT_NO_FATAL_FAILURE(enterDocks(game));
        idleThugs();
        ASSERT_NO_FATAL_FAILURE(skipIntro(*game));
        for (int i = 0; i < 30; ++i) {
            frame();
        }
    }
    // The docks started as above, the Thugs idle, then quick-saved with F5; the application has quit again.
    // beforeSaving, when given, plays on once the guard stands, up to the save.
    void writeDocksQuickSave(std::string& saveFile,
                             const std::function<void(Duskfall_GameMode&)>& beforeSaving = {})
    {
        Duskfall_GameMode* game = nullptr;
        ASSERT_NO_FATAL_FAILURE(startDocks(game));
        ASSERT_GT(game->getPlayer()->getHealth(), 0.0f) << "the player comes in with its skin's health";
        // The guard starts above the quay; the save is taken once it stands.
        const X_Character& guard = *game->findCharacterByName("Guard")->character;
        for (int i = 0; i < 50 && guard.isAirborne(); ++i) {
            frame();
        }
        ASSERT_NO_FATAL_FAILURE(expectDocksCharacters(*game));
        EXPECT_EQ(game->getMusicName(), "Combat") << "the level's music plays";
        if (beforeSaving) {
            ASSERT_NO_FATAL_FAILURE(beforeSaving(*game));
        }
        press(0x74); // F5
        for (int i = 0; i < 5; ++i) {
            frame();
        }
        saveFile = modeSwitch().getSaveGames()->getSlotFileName(Duskfall_SaveGameInterface::getQuickSaveSlot()).c_str();
        ASSERT_TRUE(std::filesystem::is_regular_file(saveFile)) << saveFile;
        EXPECT_EQ(quitAndRun(), 0);
    }

    // The folders of the program's modes here and of the duskfall programs the tests start: the staged content
    // seen through links, with what is written there (screenshots, console lines) private to this test.
    const ProgramSession m_session;
    // Save games go into the documents folder.
    const ScopedEnvironment m_documentsVariable{"XDG_DOCUMENTS_DIR", m_session.documents().string().c_str()};
    Duskfall_ProgramModeServices m_programServices;
    // After the fixture's own folder: the program's modes read the staged content.
    O_FileDirectoryChange m_stagedContent{m_session.content().string().c_str()};
};

// Per channel, the root mean square of frames [first, first + count) of interleaved stereo floats.
inline std::pair<double, double> channelRms(const std::vector<float>& samples, std::size_t first, std::size_t count)
{
    double left = 0.0;
    double right = 0.0;
    for (std::size_t i = first; i < first + count; ++i) {
        left += double(samples[2 * i]) * samples[2 * i];
        right += double(samples[2 * i + 1]) * samples[2 * i + 1];
    }
    return {std::sqrt(left / double(count)), std::sqrt(right / double(count))};
}

// The first frames of a music file played alone at full volume, as the sound library mixes it into the output.
inline std::vector<float> decodedMusic(const char* file, int frames)
{
    S_Test::useManualMixing(2, 44100);
    const float globalVolume = S_Listener::getGlobalMusicVolume();
    S_Listener::setGlobalMusicVolume(1.0f);
    S_Sound music;
    music.construct(file, S_Sound::MUSIC | S_Sound::STREAM, 1.0f, 1.0f, nullptr, 0.0f);
    music.setRepeatCount(S_Sound::kLoopForever);
    music.play();
    std::vector<float> samples = S_Test::mix(frames);
    S_Listener::setGlobalMusicVolume(globalVolume);
    return samples;
}

// The first stretch of count frames from frame first on in which no frame is silent in both channels.
inline std::optional<std::size_t> fedStretch(const std::vector<float>& samples, std::size_t first, std::size_t count)
{
    std::size_t start = first;
    for (std::size_t i = first; i < samples.size() / 2; ++i) {
        if (samples[2 * i] == 0.0f && samples[2 * i + 1] == 0.0f) {
            start = i + 1;
        } else if (i + 1 - start >= count) {
            return start;
        }
    }
    return std::nullopt;
}

inline std::vector<float> readFloats(const std::string& file)
{
    std::vector<float> samples(std::filesystem::file_size(file) / sizeof(float));
    std::ifstream in(file, std::ios::binary);
    in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
    return samples;
}

// In a 640 x 480 shot, the dark pixels within 40 pixels of the middle: no channel above 60, which neither the grey
// stone of the docks' walls (about 120) nor its checker's darker squares reach. The centre of what was found comes
// back in x and y (-1 when nothing was). The shot's file is removed.
inline int darkPixelsNearTheMiddle(const std::string& file, int& x, int& y)
{
    const G_Image image(file.c_str());
    std::filesystem::remove(file);
    int count = 0;
    long sumX = 0;
    long sumY = 0;
    for (int py = 240 - 40; py <= 240 + 40; ++py) {
        for (int px = 320 - 40; px <= 320 + 40; ++px) {
            const unsigned char* c = image.getPixel(px, py);
            const bool near = (px - 320) * (px - 320) + (py - 240) * (py - 240) <= 40 * 40;
            if (near && c[0] <= 60 && c[1] <= 60 && c[2] <= 60) {
                ++count;
                sumX += px;
                sumY += py;
            }
        }
    }
    x = count ? static_cast<int>(sumX / count) : -1;
    y = count ? static_cast<int>(sumY / count) : -1;
    return count;
}
