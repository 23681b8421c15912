// The game's mode switch with the program's real modes, built on the staged sample content: the modes the
// factory makes are the ones scripts and settings address by name.

#include "tests/program/ProgramModeSwitchTest.h"

#include "app/X_RendererImplementation.h"
#include "audio/X_AudioImplementation.h"
#include "audio/X_AudioImplementationShared.h"
#include "cameras/X_Camera.h"
#include "cameras/X_CameraImplementation.h"
#include "characters/X_CharacterFactory.h"
#include "effects/PSFactory.h"
#include "effects/PS_TextureCombiner.h"
#include "effects/X_ParticleSystemImplementation.h"
#include "gamemode/Duskfall_GameMode.h"
#include "gamemode/X_DifficultyLevelContainer.h"
#include "hud/Duskfall_GraphicNovelMode.h"
#include "hud/Duskfall_HUDMode.h"
#include "kf2/KF_MeshBuilder.h"
#include "kf2/KF_ObjectAnimation.h"
#include "menus/Duskfall_MenuMode.h"
#include "menus/Duskfall_StatisticsMode.h"
#include "menus/X_ConsoleMode.h"
#include "menus/X_ScrollingTextWindow.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"
#include "modes/Duskfall_ModeSwitch.h"
#include "modes/LoadingScreen.h"
#include "program/Duskfall_ProgramModeServices.h"
#include "settings/DuskfallCommandLine.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBSkin.h"
#include "shareddb/X_SharedDBSound.h"
#include "shareddb/X_SharedDBSurfaceMaterial.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/hud/HudShownText.h"
#include "tests/support/ScratchDir.h"
#include "tools/kfwriter/KFWriter.h"

#include "O_File.h"
#include "O_MemoryFile.h"
#include "O_Profile.h"
#include "O_Script.h"
#include "P_Driver.h"
#include "S_Listener.h"
#include "S_Test.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>

namespace {

class ProgramModesTest : public ProgramModeSwitchTest
{
protected:
    ~ProgramModesTest() override
    {
        m_switch.reset();
        O_Profile::disableProfiling();
        S_Listener::setGlobalMusicVolume(X_AudioImplementation::getGlobalMusicVolume());
        S_Listener::setGlobalEffectsVolume(X_AudioImplementation::getGlobalEffectsVolume());
    }

    void build(std::initializer_list<const char*> options = {})
    {
        // Profiling follows the options as the application's start-up has it, before the modes are built.
        DuskfallCommandLine line;
        for (const char* option : options) {
            line.ParseParam(option, TRUE, FALSE);
        }
        O_Profile::enableProfiling(DuskfallCommandLine::isProfile());
        buildModeSwitch();
    }

    std::string consoleText()
    {
        auto* console = dynamic_cast<X_ConsoleMode*>(modeSwitch().findMode("console"));
        const X_ScrollingTextWindow* window = console->getWindow();
        std::string text;
        for (int i = window->getStoredLineCount() - 1; i >= 0; --i) {
            text += window->getStoredLine(i);
        }
        return text;
    }

};

TEST_F(ProgramModesTest, theProgramsModesAreBuiltFromTheSampleContentAndTheMenuComesFirst)
{
    build();
    EXPECT_EQ(modeSwitch().getCurrentModeName(), "menu");
    EXPECT_NE(dynamic_cast<Duskfall_HUDMode*>(modeSwitch().findMode("HUD")), nullptr);
    EXPECT_TRUE(m_switch->beginShutdownScreen());

    // The settings' sound lines were parsed against the HUD at the end of the build; its print message reaches it
    // by name as well.
    X_Message* print = X_Message::parseText("Duskfall_HUDMode->DFHM_PrintDirect( \"Checkpoint reached\" );");
    X_MessageQueue::send(print, X_ObjectID());
    X_Message::release(print);
    auto* hud = static_cast<Duskfall_HUDMode*>(modeSwitch().findMode("HUD"));
    EXPECT_EQ(hudShownLines(hud->getDisplays()->print), std::vector<std::string>{"Checkpoint reached"});
}

// The shutdown screen reads the phase table of the mode switch that started it: it ends with the mode switch, so
// the report of any later operation finds no screen rather than a table that is gone.
TEST_F(ProgramModesTest, theShutdownScreenEndsWithTheModeSwitchItsPhasesBelongTo)
{
    build();
    ASSERT_TRUE(m_switch->beginShutdownScreen());
    m_switch.reset();
    const int presented = RecordingLog::instance().count("DRV_swapBuffer");
    stepLoadingScreen("DONE", 1.0f);
    EXPECT_EQ(RecordingLog::instance().count("DRV_swapBuffer"), presented) << "no screen runs any more";
}

TEST_F(ProgramModesTest, theBuildsFlushFreesWhatOnlyLoadingNeeded)
{
    // A keyframe object built before leaves the builders' work buffers in place while it lives.
    const ScratchDir folder;
    O_MemoryFile written;
    kfwriter::writeSampleObjectFile(written);
    const std::string file = (folder.path() / "object.kf").string();
    ASSERT_EQ(written.save(file.c_str()), 1);
    O_Script script("objects.txt", "[Arm]\n{\n    [geometry]\n    {\n        exportdata = " + file + "\n    }\n}\n");
    KF2::KF_ObjectAnimation arm;
    arm.load(&script, "Arm");
    ASSERT_TRUE(KF2::hasWorkBuffers());
    build();
    EXPECT_FALSE(KF2::hasWorkBuffers()) << "the build's flush frees the keyframe builders' work buffers";
}

TEST_F(ProgramModesTest, theBuildHandsTheDetailSettingsToTheSharedDatabase)
{
    // Without an application there is no profile: every detail value reads as its default, medium.
    X_SharedDBSkin::setTextureSetLimit(-1);
    X_SharedDBSoundVariant::setSoundVariationLimit(-1);
    X_SharedDBSurfaceMaterial::setMaterialVariationLevel(-1);
    build();
    EXPECT_EQ(X_SharedDBSkin::getTextureSetLimit(), 1);
    EXPECT_EQ(X_SharedDBSoundVariant::getSoundVariationLimit(), 2);
    EXPECT_EQ(X_SharedDBSurfaceMaterial::getMaterialVariationLevel(), 1);
}

TEST_F(ProgramModesTest, theHudMenuStatisticsAndGraphicNovelAreSeenAndHeardThroughTheirOwnCameras)
{
    build();
    const auto cameraOf = [this](const char* name) -> std::pair<X_Camera*, X_ModeBase*> {
        X_ModeBase* mode = modeSwitch().findMode(name);
        if (auto* hud = dynamic_cast<Duskfall_HUDMode*>(mode)) {
            return {hud->getCamera(), mode};
        }
        if (auto* menu = dynamic_cast<Duskfall_MenuMode*>(mode)) {
            return {menu->getCamera(), mode};
        }
        if (auto* statistics = dynamic_cast<Duskfall_StatisticsMode*>(mode)) {
            return {statistics->getCamera(), mode};
        }
        if (auto* novel = dynamic_cast<Duskfall_GraphicNovelMode*>(mode)) {
            return {novel->getCamera(), mode};
        }
        return {nullptr, mode};
    };
    std::set<S_Listener*> listeners;
    for (const char* name : {"HUD", "menu", "statistics", "graphicnovel"}) {
        SCOPED_TRACE(name);
        const auto [camera, mode] = cameraOf(name);
        ASSERT_NE(mode, nullptr);
        ASSERT_NE(camera, nullptr);
        ASSERT_NE(camera->getListener(), nullptr) << "a copy of the mode's audio listener";
        EXPECT_NE(camera->getListener(), mode->getAudio()->getListener());
        listeners.insert(camera->getListener());
    }
    EXPECT_EQ(listeners.size(), 4u) << "one listener of its own for each";
}

TEST_F(ProgramModesTest, withLoadingStatisticsTheConsoleGetsTheMemoryReportAndTheProfileTable)
{
    build({"developer", "profile", "enableloadingstats"});
    const std::string text = consoleText();
    EXPECT_NE(text.find("Memory dump of Kiln maps:"), std::string::npos) << text;
    EXPECT_NE(text.find("Memory: "), std::string::npos) << "the base library's counts follow the maps";
    EXPECT_NE(text.find("Game init statistics:"), std::string::npos) << text;
    EXPECT_NE(text.find("Console mode"), std::string::npos) << "the build's profile sections are listed";
}

// The shipped console.txt: every message of the program is one of its words, and each alias is a statement the
// program takes.
TEST_F(ProgramModesTest, theSampleConsoleKnowsTheProgramsMessagesAndItsAliasesAreStatementsOfTheProgram)
{
    build({"developer"});
    const X_ScrollingTextWindow* window = dynamic_cast<X_ConsoleMode*>(modeSwitch().findMode("console"))->getWindow();
    ASSERT_NE(window, nullptr);
    for (const char* message : {"S_ModeSwitch", "GM_DumpPerformanceMeasurements", "DFHM_PrintDirect", "CM_Help"}) {
        EXPECT_TRUE(window->isKnownWord(message)) << message;
    }
    ASSERT_FALSE(window->getAliases().empty());
    for (const auto& [name, definition] : window->getAliases()) {
        SCOPED_TRACE(name);
        EXPECT_NO_THROW(X_MessagePointer(X_Message::parseText(definition.c_str())));
    }
}

TEST_F(ProgramModesTest, theGameModeIsBuiltWithItsWorldServicesAndTheDifficultyScriptAndAnswersItsDumpMessages)
{
    build({"developer"});
    auto* game = dynamic_cast<Duskfall_GameMode*>(modeSwitch().findMode("game"));
    ASSERT_NE(game, nullptr);
    EXPECT_NE(game->getCharacterFactory(), nullptr);
    EXPECT_NE(game->getWeaponFactory(), nullptr);
    EXPECT_NE(game->getSkinItemFactory(), nullptr);
    EXPECT_NE(game->getProjectiles(), nullptr);
    EXPECT_NE(game->getCameras(), nullptr);
    EXPECT_NE(game->getDecals(), nullptr);
    EXPECT_NE(game->getLevelItems(), nullptr);
    ASSERT_NE(game->getParticleSystems(), nullptr);
    EXPECT_EQ(game->getParticleSystems()->getCombinationName(), "Particles\\Combination.rps");
    // The combination system's sprites are on their pages, and the build's flush has freed the decoded images.
    ASSERT_NE(X_ParticleSystemImplementation::getCombinationSystem(), nullptr);
    ASSERT_NE(PS_TextureCombiner::find(), nullptr);
    EXPECT_GT(PS_TextureCombiner::find()->getPageCount(), 0);
    EXPECT_EQ(PS_TextureCombiner::find()->getCachedImageCount(), 0);
    for (const auto& [name, factory] : X_ParticleSystemImplementation::getFactories()) {
        EXPECT_TRUE(factory->isKept()) << name << ": started once every mode was built";
    }
    // The settings' sound lines are parsed before the start keeps the factories: theirs stay for every level.
    const X_SharedDBSound* start =
        game->getSharedDB()->getSoundCategories()->find("Interface")->getSoundContainer()->find("BulletTimeStart");
    EXPECT_TRUE(game->getAudio()->getShared()->find2DFactory(start).isKept());
    ASSERT_NE(game->getDifficultyLevels(), nullptr);
    EXPECT_TRUE(game->getDifficultyLevels()->isLoaded()) << "the shipped Scripts\\Difficulty.txt";
    EXPECT_EQ(game->getDifficultyLevels()->getStepCount(), 7);

    const X_MessagePointer dump(X_Message::parseText("Duskfall_GameMode->GM_DumpPerformanceMeasurements();"));
    X_MessageQueue::send(dump.get(), X_ObjectID());
    EXPECT_NE(consoleText().find("No performance measurements available"), std::string::npos) << consoleText();

    const int live = X_CharacterFactory::getLiveCount();
    m_switch.reset();
    EXPECT_EQ(X_CharacterFactory::getLiveCount(), live - 1) << "the services go with the game mode";
    EXPECT_EQ(X_CameraImplementation::getLiveCount(), 0);
    EXPECT_EQ(PS_TextureCombiner::find(), nullptr) << "the combination system went with the last service";
}
} // namespace
