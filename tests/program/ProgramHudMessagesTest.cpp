// The sample content's message lines reach the HUD the mode switch builds: every message list of globalconfig.txt
// and of the difficulty script parses against the real receivers with their checks, and the HUD keeps what the
// lines ask for; the pause texts the settings name, and the texts the database's records print, are identifiers
// the HUD accepts.

#include "tests/program/ProgramModeSwitchTest.h"

#include "app/X_RendererImplementation.h"
#include "gamemode/X_DifficultyLevelContainer.h"
#include "hud/Duskfall_HUDMode.h"
#include "messages/X_Message.h"
#include "messages/X_MessageNameTable.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_TimeUpdate.h"
#include "modes/Duskfall_ModeSwitch.h"
#include "program/Duskfall_ProgramModeServices.h"
#include "settings/DuskfallCommandLine.h"
#include "settings/Duskfall_CameraConfig.h"
#include "settings/Duskfall_GameModeConfig.h"
#include "settings/Duskfall_GlobalConfig.h"
#include "settings/Duskfall_GlobalModeSettingsConfig.h"
#include "settings/Duskfall_PainkillerConfig.h"
#include "settings/Duskfall_PathsConfig.h"
#include "settings/Duskfall_SlowMotionConfig.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBCameraPath.h"
#include "shareddb/X_SharedDBLevelItem.h"
#include "shareddb/X_SharedDBSkin.h"
#include "shareddb/X_SharedDBStringTable.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/hud/HudShownText.h"

#include "G_Color.h"
#include "O_Exception.h"
#include "O_File.h"
#include "O_Script.h"
#include "P_Driver.h"
#include "S_Test.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class ProgramHudMessagesTest : public ProgramModeSwitchTest
{
protected:
    ProgramHudMessagesTest()
    {
        buildModeSwitch();
        m_hud = dynamic_cast<Duskfall_HUDMode*>(modeSwitch().findMode("HUD"));
    }

    std::string shownPauseText() const
    {
        return hudShownText(*m_hud->getDisplays()->inventory[Duskfall_HUDModeMessage_PrintInventory::kPauseSlot]);
    }

    static void send(const char* line)
    {
        const X_MessagePointer message(X_Message::parseText(line));
        X_MessageQueue::send(message.get(), X_ObjectID());
    }

    Duskfall_HUDMode* m_hud = nullptr;
};

TEST_F(ProgramHudMessagesTest, everyMessageListOfTheSampleSettingsAndDifficultyParsesAndReachesTheHud)
{
    ASSERT_NE(m_hud, nullptr);
    try {
        const O_FileDirectoryChange data(DF_CONTENT_DIR "/data");
        O_Script script("globalconfig.txt");
        const Duskfall_GlobalConfig whole(script); // the file loads as the program loads it
        // The records whose lists the game parses, each as the program builds it from the file.
        const Duskfall_CameraConfig camera(script);
        Duskfall_PainkillerConfig painkiller(script);
        Duskfall_SlowMotionConfig slowMotion(script);
        Duskfall_GameModeConfig gameMode(script);
        Duskfall_GlobalModeSettingsConfig keys(script);
        X_DifficultyLevelContainer difficulty(whole.getPaths().getDifficultyScriptName());

        const X_MessageNameTable noLocalNames;
        painkiller.parseMessages(noLocalNames);
        slowMotion.parseMessages();
        gameMode.parseMessages();
        keys.parseMessages();
        difficulty.parseMessageLists(noLocalNames);
        ASSERT_GT(camera.getDOExitMessages().getCount(), 0);
        for (const std::os& text : camera.getDOExitMessages().getTexts()) {
            const X_MessagePointer message(X_Message::parseOrReport(text.c_str(), nullptr));
            ASSERT_NE(message, nullptr);
        }
        for (const Duskfall_ConfigMessageList* list :
             {&painkiller.getMessages(), &gameMode.getLevelOnInitMessages(), &slowMotion.getStartMessages(),
              &slowMotion.getEndMessages(), &slowMotion.getCantSwitchOnMessages()}) {
            ASSERT_GT(list->getCount(), 0);
            for (int i = 0; i < list->getCount(); ++i) {
                EXPECT_NE(list->getMessage(i), nullptr) << list->getTexts()[static_cast<std::size_t>(i)].c_str();
            }
        }
        EXPECT_NE(slowMotion.getHeartbeatSoundMessage().getMessage(), nullptr);
        EXPECT_NE(gameMode.getBeepMessage().getMessage(), nullptr);

        // A level starts: the HUD comes back on, at full weight at once.
        send("Duskfall_HUDMode->DFHM_EnableHUD( 0 );");
        send("Duskfall_HUDMode->DFHM_ChangeHUDVisibility( 0, 0 );");
        gameMode.sendLevelOnInitMessages();
        EXPECT_TRUE(m_hud->isHUDEnabled());
        EXPECT_FLOAT_EQ(m_hud->getVisibility(), 1.0f);

        // The painkiller's flash: white at 0x60 once its 0.05 s fade-in is over, fading out after its 0.1 s hold,
        // gone once its 0.5 s fade-out ends.
        painkiller.sendMessages();
        const Duskfall_HUDFadeLayer::State layer = m_hud->getFadeLayer()->getState();
        ASSERT_EQ(layer.flashes.size(), 1u);
        Duskfall_HUDFadeUpdate flash = layer.flashes.back();
        X_TimeUpdate clock;
        clock.advance(0.1f);
        flash.step(clock);
        EXPECT_EQ(flash.getCurrent(), G_FColor(255.0f, 255.0f, 255.0f, 96.0f));
        clock.advance(0.3f);
        flash.step(clock);
        EXPECT_GT(flash.getCurrent().a, 0.0f);
        EXPECT_LT(flash.getCurrent().a, 96.0f);
        EXPECT_FALSE(flash.isDone());
        clock.advance(0.3f);
        flash.step(clock);
        EXPECT_TRUE(flash.isDone());

        for (int level = 1; level <= 4; ++level) {
            difficulty.setCurrentLevelId(level);
            difficulty.sendFrequentDeathMessages();
            difficulty.sendEndOfGameMessages();
            if (level == 1) {
                EXPECT_EQ(hudShownLines(m_hud->getDisplays()->print),
                          (std::vector<std::string>{"Tip: take painkillers before a fight, not during it.",
                                                    "You made it. Nightmare awaits."}));
            }
        }
        // The print area's four lines hold the latest: every level's end of game.
        EXPECT_EQ(hudShownLines(m_hud->getDisplays()->print),
                  (std::vector<std::string>{"You made it. Nightmare awaits.", "Nightmare beaten. Try hell.",
                                            "Hell beaten. Nothing left to fear.", "Time mode finished."}));

        // The pause texts are sent as messages built in code, for the pause slot.
        for (const std::os& identifier : {gameMode.getQuickLoadQueryText(), camera.getNoPauseCameraPathText()}) {
            SCOPED_TRACE(identifier.c_str());
            Duskfall_HUDModeMessage_PrintInventory pauseText;
            pauseText.set(identifier, Duskfall_HUDModeMessage_PrintInventory::kPauseSlot);
            pauseText.setReceiver(*m_hud->getObjectID());
            X_MessageQueue::send(&pauseText, X_ObjectID());
            EXPECT_FALSE(shownPauseText().empty());
        }
        EXPECT_EQ(shownPauseText(), "PAUSED");
    } catch (O_Exception* e) {
        FAIL() << e->getErrorMessage();
    }
}

// Items, characters and camera paths keep their lines as texts until their objects exist; those addressed to the
// HUD can be checked now, against the string table the HUD reads.
TEST_F(ProgramHudMessagesTest, everyHudLineOfTheDatabasesRecordsNamesATextOfTheStringTable)
{
    ASSERT_NE(m_hud, nullptr);
    const X_SharedDB& db = *static_cast<Duskfall_ModeSwitch&>(*m_switch).getSharedDB();
    std::vector<std::os> lines;
    const X_SharedDBLevelItemContainer& items = *db.getLevelItems();
    for (int i = 0; i < items.getCount(); ++i) {
        const X_SharedDBLevelItem& item = *items.getItem(i);
        for (int m = 0; m < item.getOnPickupMessageCount(); ++m) {
            lines.push_back(item.getOnPickupMessage(m));
        }
        for (int m = 0; m < item.getOnFirstPickupMessageCount(); ++m) {
            lines.push_back(item.getOnFirstPickupMessage(m));
        }
        for (int m = 0; m < item.getOnCantPickupMessageCount(); ++m) {
            lines.push_back(item.getOnCantPickupMessage(m));
        }
    }
    const X_SharedDBSkinContainer& skins = *db.getSkins();
    for (int i = 0; i < skins.getCount(); ++i) {
        const X_SharedDBSkin& skin = *skins.getItem(i);
        for (int m = 0; m < skin.getOnInitMessageCount(); ++m) {
            lines.push_back(skin.getOnInitMessage(m));
        }
        for (int m = 0; m < skin.getOnDeathMessageCount(); ++m) {
            lines.push_back(skin.getOnDeathMessage(m));
        }
    }
    const X_SharedDBCameraPathContainer& paths = *db.getCameraPaths();
    for (int i = 0; i < paths.getCount(); ++i) {
        for (int m = 0; m < paths.getItem(i)->getExitMessageCount(); ++m) {
            lines.push_back(paths.getItem(i)->getExitMessage(m));
        }
    }
    int checked = 0;
    int prints = 0;
    for (const std::os& line : lines) {
        if (line.rfind("Duskfall_HUDMode->", 0) != 0) {
            continue; // addressed to an object of the level
        }
        SCOPED_TRACE(line.c_str());
        ++checked;
        try {
            send(line.c_str());
        } catch (O_Exception* e) {
            ADD_FAILURE() << e->getErrorMessage();
            continue;
        }
        if (line.find("->DFHM_Print(") == std::string::npos) {
            continue;
        }
        // Each print line arrives: its text is the newest line of the print area.
        ++prints;
        const std::size_t open = line.find('"');
        const std::os identifier = line.substr(open + 1, line.find('"', open + 1) - open - 1);
        const std::vector<std::string> printed = hudShownLines(m_hud->getDisplays()->print);
        ASSERT_FALSE(printed.empty());
        EXPECT_EQ(printed.back(), db.getStringTable()->getString(identifier.c_str()));
    }
    EXPECT_GE(checked, 6);
    EXPECT_GE(prints, 1);
}
} // namespace
