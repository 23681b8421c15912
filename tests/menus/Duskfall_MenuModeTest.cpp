// The game's menu over a scratch profile, the real save games in a scratch documents folder, the real renderer
// settings and global volumes, a game mode of the test's own and a stand-in of the mode switch: what each line id
// reaches, the system messages it sends in order, and what the menu reads from and writes to the profile.

#include "menus/Duskfall_MenuMode.h"

#include "audio/X_AudioImplementation.h"
#include "characters/X_Character.h"
#include "characters/X_Crosshair.h"
#include "control/Duskfall_ControlBindings.h"
#include "control/X_InputSystem.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"
#include "modes/Duskfall_GameInfo.h"
#include "modes/Duskfall_GameOptions.h"
#include "modes/Duskfall_HUDTips.h"
#include "modes/Duskfall_SaveGameInterface.h"
#include "modes/X_SystemMessage.h"
#include "settings/DuskfallCommandLine.h"
#include "settings/Duskfall_SaveGameConfig.h"
#include "shareddb/X_SharedDB.h"
#include "tests/menus/ConsoleTestFiles.h"
#include "tests/modes/FakeGame.h"
#include "tests/modes/ModeSwitchFixture.h"
#include "tests/modes/TestReceivers.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchDir.h"

#include "G_Image.h"
#include "O_File.h"
#include "O_Script.h"
#include "S_Test.h"
#include "P_Text.h"
#include "Win32_ProfileStore.h"

#include <afxwin.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// Stands where the mode switch stands: every system message the menu sends may be addressed to it.
class MenuModeTestSwitch
{
public:
    // Takes an ID from the pool so that messages can be addressed to this object, and names it.
    // MenuModeSentTrace picks its lines by that name, so the two texts must stay the same.
    MenuModeTestSwitch()
    {
        auto& pool = X_ObjectIDImplementation<MenuModeTestSwitch>::instance();
        m_id = pool.allocateID(this);
        pool.setName(m_id.getObjectNumber(), "MenuModeTestSwitch");
    }
    // The ID goes back with the object, so the pool keeps no entry for a switch that is gone.
    ~MenuModeTestSwitch() { X_ObjectIDImplementation<MenuModeTestSwitch>::instance().freeID(m_id); }
    // A copy would hold the same ID, and both destructors would free it.
    MenuModeTestSwitch(const MenuModeTestSwitch&) = delete;
    MenuModeTestSwitch& operator=(const MenuModeTestSwitch&) = delete;

    // Does nothing on purpose: the tests check what was sent through the trace, not what a handler
    // did with it.
    template <class Message> void on(const Message&) {}
    const X_ObjectID& getID() const { return m_id; }

private:
    X_ObjectID m_id;
};

X_REGISTER_MESSAGE_RECEIVER(MenuModeTestSwitch, X_SystemMessage_ModeSwitch,
                            &MenuModeTestSwitch::on<X_SystemMessage_ModeSwitch>, nullptr);
X_REGISTER_MESSAGE_RECEIVER(MenuModeTestSwitch, X_SystemMessage_ModeSwitchToPreviousMode,
                            &MenuModeTestSwitch::on<X_SystemMessage_ModeSwitchToPreviousMode>, nullptr);
X_REGISTER_MESSAGE_RECEIVER(MenuModeTestSwitch, X_SystemMessage_SaveGame,
                            &MenuModeTestSwitch::on<X_SystemMessage_SaveGame>, nullptr);
X_REGISTER_MESSAGE_RECEIVER(MenuModeTestSwitch, X_SystemMessage_LoadGame,
                            &MenuModeTestSwitch::on<X_SystemMessage_LoadGame>, nullptr);
X_REGISTER_MESSAGE_RECEIVER(MenuModeTestSwitch, X_SystemMessage_LoadLastSavedGame,
                            &MenuModeTestSwitch::on<X_SystemMessage_LoadLastSavedGame>, nullptr);
X_REGISTER_MESSAGE_RECEIVER(MenuModeTestSwitch, X_SystemMessage_Quit, &MenuModeTestSwitch::on<X_SystemMessage_Quit>,
                            nullptr);

namespace {
using MenuModeTexts = std::vector<std::string>;

// The messages sent to the stand-in, with their sender.
class MenuModeSentTrace final : public X_MessageQueueVerbose
{
public:
    // The message queue keeps a pointer to this object until the destructor clears it, so the
    // trace has to live as long as messages are being recorded.
    MenuModeSentTrace() { X_MessageQueue::setSentTraceSink(this); }
    ~MenuModeSentTrace() override { X_MessageQueue::clearSentTraceSink(); }
    void print(const char* text) override
    {
        const std::string line(text);
        if (line.find("MenuModeTestSwitch") != std::string::npos) {
            // The last character is cut off because the strings built by sent() do not have it.
            // The line holds the name found above, so it is not empty and the length cannot wrap
            // below zero.
            lines.push_back(line.substr(0, line.size() - 1));
        }
    }
    // Hands over the lines gathered so far and leaves the list empty, so the next call returns
    // just what came in between.
    MenuModeTexts take()
    {
        MenuModeTexts taken;
        taken.swap(lines);
        return taken;
    }
    MenuModeTexts lines;
};

// Goes to the save game configuration as a script in memory, together with a file name. The
// fixture writes no such file to the scratch folder.
const std::string kMenuModeSettings =
    "[savegame]\n{\n    SaveScreen = Pictures\\SaveScreen.tga\n    LoadHUDText = \"Game loaded\"\n"
    "    SaveHUDText = \"Game saved\"\n    SaveLimitedHUDText = \"%i\"\n    UnableToSaveHUDText = \"No saves left\"\n"
    "    SaveGameNotFoundHUDText = \"No saved game\"\n    CannotSaveHUDText = \"Cannot save now\"\n"
    "    SavingFailedHUDText = \"Saving failed\"\n    ScreenShotWidth = 128\n    ScreenShotHeight = 96\n}\n";

// Puts a menu on top of real settings, audio and save games whose files land in a scratch folder.
// The order of the members matters: the folder and the redirected environment variables come
// before the application object and the save games that depend on them, and they are destroyed
// after them. Many options are static and outlive a test, so the constructor records five of them
// and the destructor puts them back. A test arranges the game state, calls build() and then works
// through menu().
class DuskfallMenuModeTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite. The last argument 0 keeps a driver already set
    // in the environment, so another one can be chosen from outside.
    static void SetUpTestSuite()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }

    DuskfallMenuModeTest()
    {
        S_Test::useManualMixing(2, 8000);
        // This key and the name given to m_app decide where profile values are kept; the settings
        // test looks for the file with the same pair.
        m_app.SetRegistryKey("Orrery Entertainment");
        ConsoleTestFiles::writeFont(m_dir.path() / "menu" / "font.tga");
        G_Image(8, 8).save((m_dir.path() / "menu" / "cursor.tga").string().c_str());
        G_Image(64, 48).save((m_dir.path() / "menu" / "back.tga").string().c_str());
        // The menu reads this file when it is built, not here, so a test may write another
        // menu.txt before it calls build().
        m_dir.write("menu/menu.txt", menuText());
        O_Script script("globalconfig.txt", kMenuModeSettings);
        m_settings = std::make_unique<Duskfall_SaveGameConfig>(script);
        // The save games are given the address of the settings and of the game mode. Both are
        // declared before m_saves and so are destroyed after it.
        m_saves.init(m_settings.get(), nullptr, &m_game, nullptr, nullptr);
        m_game.player = &m_player;
        m_gameInfo.setGameMode(&m_game);
        // Done after the registry key is set, so the settings come from the test's own profile,
        // which is still empty.
        m_renderer->loadVideoSettings();
        // The destructor restores these values by index, so the order here and there must agree:
        // crosshair, automatic weapon selection, tips, the game mode's global flag, automatic aim.
        m_savedOptions = {X_Crosshair::isEnabled(), X_Character::isAutoWeaponSelectOn(), areTipsEnabled(),
                          gameModeGlobalFlag(), X_Character::isAutoAimOn()};
    }
    ~DuskfallMenuModeTest() override
    {
        // The menu goes first, because it writes its settings as it goes and uses the save games
        // and the game info. The options are restored after that; otherwise the menu would write
        // the restored values instead of its own.
        m_menu.reset();
        m_gameInfo.setGameMode(nullptr);
        m_saves.deinit();
        DuskfallCommandLine::resetOptions();
        X_Crosshair::setEnabled(m_savedOptions[0]);
        X_Character::setAutoWeaponSelect(m_savedOptions[1]);
        setTipsEnabled(m_savedOptions[2]);
        setGameModeGlobalFlag(m_savedOptions[3]);
        X_Character::setAutoAimOn(m_savedOptions[4]);
        // The volumes are global too, and several tests change them through the menu.
        m_audio.setDefaultVolumes();
    }

    // A small menu with a [General] block and one root page, whose single line has id 0. Some
    // texts are expected elsewhere: UnassignedText is what a cleared binding shows, and the tool
    // tip's position limits how much of a refusal fits. The [Back] block comes last, where a test
    // can insert further pages in front of it.
    static std::string menuText()
    {
        return "[General]\n{\nDefaultBackground = back.tga\nNormalFont = font.tga\nNormalFontAlpha =\n"
               "SelectedFont = font.tga\nSelectedFontAlpha =\nToolTipFont = font.tga\nToolTipFontAlpha =\n"
               "MouseCursor = cursor.tga\nMouseCursorAlpha =\nSoundSelectionChanges = SelectionChanges\n"
               "SoundSelection = Selection\nSoundSliderMoves = SliderMoves\nSliderBackground =\nSliderMarker =\n"
               "SliderMarkerAlpha =\nInputBackground =\nToggleON =\nToggleOFF =\nConfigBackground =\n"
               "ScreenShotPositionX = 10\nScreenShotPositionY = 20\nScreenShotWidth = 160\nScreenShotHeight = 120\n"
               "GrayedOutColor = (100, 100, 100)\nToolTipPositionX = 5\nToolTipPositionY = 470\nToolTipDelay = 1\n"
               "UnassignedText = nothing\nControlSeparatorString = \" + \"\n}\n"
               "[Menu]\n{\n[Properties]\n{\nHeadline = Root\nName = Root\n}\n[Back]\n{\nName = Back\nid = 0\n}\n}\n";
    }

    // Replaces the menu with a new one that sees the state as it is now. A reference from an
    // earlier call is no longer valid afterwards.
    Duskfall_MenuMode& build(bool developer = false)
    {
        // The old menu has to go before the new one is made. Assigning straight away would
        // construct the new menu first, and it would read the profile before the old one had
        // written its settings there.
        m_menu.reset();
        m_menu = std::make_unique<Duskfall_MenuMode>(m_renderer.get(), &m_audio, nullptr, nullptr, &m_switch.getID(),
                                                     &m_switch.getID(), &m_saves, &m_gameInfo, developer);
        // Bindings change only while input is on and the menu has it.
        m_menu->acquireInput();
        X_InputSystem::enableAll();
        return *m_menu;
    }
    // Needs a build() before it, since the pointer is null until then; sent() depends on it as
    // well.
    Duskfall_MenuMode& menu() { return *m_menu; }
    // An empty profile from here on, in a folder of its own.
    ScopedEnvironment freshProfile(int number)
    {
        // The redirection lasts as long as the caller holds the returned object, so the result
        // must be kept in a variable. A menu that is destroyed meanwhile writes into this folder
        // too. The number keeps the folders of one test apart.
        return ScopedEnvironment(Win32_ProfileStore::kFolderVariable,
                                 (m_dir.path() / ("profile" + std::to_string(number))).c_str());
    }
    // Returns kAbsent when the value is not stored, which tells a missing value from a stored 0.
    // GetProfileInt() returns an unsigned number, and the cast brings the negative default back.
    int profileInt(const char* section, const char* name)
    {
        return static_cast<int>(m_app.GetProfileInt(section, name, kAbsent));
    }
    // "sent MenuModeTestSwitch->text from Duskfall_MenuMode"
    std::string sent(const std::string& text)
    {
        // Builds the line the trace is expected to hold. The sender is described by the current
        // menu's ID, so this may be called only after build().
        return "sent " + m_switch.getID().describe() + "->" + text + " from " + menu().getObjectID()->describe();
    }

    // A value that none of the tests stores, so finding it means that nothing was written.
    static constexpr int kAbsent = -12345;
    // Declared first because the members below build their paths from it, and so it is destroyed
    // last.
    ScratchDir m_dir;
    const O_FileDirectoryChange m_root{m_dir.path().string().c_str()};
    ScopedEnvironment m_profileFolder{Win32_ProfileStore::kFolderVariable, (m_dir.path() / "profile").c_str()};
    // Save games end up below this folder, in "Duskfall Savegames", where some tests write or move
    // files directly.
    ScopedEnvironment m_documents{"XDG_DOCUMENTS_DIR", (m_dir.path() / "documents").c_str()};
    CWinApp m_app{"Duskfall"};
    std::unique_ptr<X_RendererImplementation> m_renderer = makeRecordingRenderer();
    const X_SharedDB m_db{DF_CONTENT_DIR "/data/SharedDB"};
    X_AudioImplementation m_audio{m_db.getSoundCategories(), m_db.getMusic()};
    // Held for the whole test, so that no menu is the bindings' last holder and writes all of them as it goes.
    Duskfall_ControlBindings m_heldBindings{nullptr};
    // Gathers the HUD texts over a whole test; it is not emptied between the rows of a table.
    HudTestReceiver m_hud;
    MenuModeTestSwitch m_switch;
    FakeCharacter m_player;
    FakeGameMode m_game;
    Duskfall_GameInfo m_gameInfo;
    std::unique_ptr<Duskfall_SaveGameConfig> m_settings;
    Duskfall_SaveGameInterface m_saves;
    // Filled in the constructor and read by index in the destructor.
    std::vector<bool> m_savedOptions;
    // Declared last, so even without the reset in the destructor it would go before the objects it
    // was given pointers to.
    std::unique_ptr<Duskfall_MenuMode> m_menu;
};

// Each value is set through the menu and read back twice, from the setting itself and through the
// menu. An id that is wired to the wrong setting in either direction fails one of the two.
TEST_F(DuskfallMenuModeTest, everySliderAndToggleIdReachesItsSettingAndOtherIdsKeepAScratchValue)
{
    build();
    using Get = std::function<float()>;
    const struct
    {
        std::uint32_t id;
        Get setting;
    } sliders[] = {
        {1, [] { return X_AudioImplementation::getGlobalMusicVolume(); }},
        {2, [] { return X_AudioImplementation::getGlobalEffectsVolume(); }},
        {3, [] { return Duskfall_ControlBindings::getMouseSensitivityX(); }},
        {4, [] { return Duskfall_ControlBindings::getMouseSensitivityY(); }},
        {5, [] { return Duskfall_ControlBindings::getJoystickSensitivity(); }},
        {6, [] { return Duskfall_ControlBindings::getDoubleClickSpeed(); }},
        {7, [this] { return m_renderer->getFramerateSmoothness(); }},
        {8, [this] { return m_renderer->getMipmapBias(); }},
        {9, [this] { return m_renderer->getLODBias(); }},
        {10, [this] { return m_renderer->getGamma(); }},
    };
    // The value grows by 0.05 for each slider, from 0.15 for id 1 to 0.6 for id 10. No two sliders
    // share a value, so swapped ids show up. The 0.15 is expected again further down.
    float value = 0.1f;
    for (const auto& slider : sliders) {
        value += 0.05f;
        menu().setSliderValue(slider.id, value);
        EXPECT_FLOAT_EQ(slider.setting(), value) << slider.id;
        EXPECT_FLOAT_EQ(menu().getSliderValue(slider.id), value) << slider.id;
    }
    // These ids lie outside 1 to 10. They may not touch a real setting, which is why the music
    // volume behind id 1 is checked each time.
    for (const std::uint32_t other : {0u, 11u, 99u}) {
        menu().setSliderValue(other, 0.75f);
        EXPECT_FLOAT_EQ(menu().getSliderValue(0), 0.75f) << other << ": one scratch value for every other id";
        EXPECT_FLOAT_EQ(menu().getSliderValue(1), 0.15f) << "the music volume stays";
    }

    using Flag = std::function<bool()>;
    const struct
    {
        std::uint32_t id;
        Flag setting;
    } toggles[] = {
        {1, [] { return Duskfall_ControlBindings::getInvertMouse(); }},
        {2, [] { return Duskfall_ControlBindings::getInvertJoystick(); }},
        {3, [] { return X_Crosshair::isEnabled(); }},
        {4, [] { return X_Character::isAutoAimOn(); }},
        {5, [] { return X_Character::isAutoWeaponSelectOn(); }},
        {6, [] { return Duskfall_ControlBindings::getInvertMouseWheel(); }},
        {7, [] { return areTipsEnabled(); }},
        {8, [] { return gameModeGlobalFlag(); }},
    };
    // Going on, off and on again changes each toggle in both directions, whatever it was at the
    // start.
    for (const bool on : {true, false, true}) {
        for (const auto& toggle : toggles) {
            menu().setToggle(toggle.id, on);
            EXPECT_EQ(toggle.setting(), on) << toggle.id;
            EXPECT_EQ(menu().getToggle(toggle.id), on) << toggle.id;
        }
    }
    // Unlike the sliders, the toggles have no scratch value: an id without a setting ignores the
    // write and reads as false.
    menu().setToggle(9, true);
    EXPECT_FALSE(menu().getToggle(9));
    EXPECT_FALSE(menu().getToggle(0));
}

TEST_F(DuskfallMenuModeTest, theResetItemsRestoreVideoControlsAndVolumesAndTheInputTextIsShared)
{
    build();
    // Read from the renderer before anything is changed, so the test does not repeat the default
    // numbers.
    const float videoDefaults[] = {m_renderer->getFramerateSmoothness(), m_renderer->getMipmapBias(),
                                   m_renderer->getLODBias(), m_renderer->getGamma()};
    // Ids 7 to 10 are the four video sliders; they get 0.35, 0.4, 0.45 and 0.5.
    for (std::uint32_t id = 7; id <= 10; ++id) {
        menu().setSliderValue(id, 0.05f * float(id));
    }
    // Item 2 resets the video settings, item 3 further down the bindings and item 4 the volumes.
    menu().onItemChosen(2);
    EXPECT_FLOAT_EQ(m_renderer->getFramerateSmoothness(), videoDefaults[0]);
    EXPECT_FLOAT_EQ(m_renderer->getMipmapBias(), videoDefaults[1]);
    EXPECT_FLOAT_EQ(m_renderer->getLODBias(), videoDefaults[2]);
    EXPECT_FLOAT_EQ(m_renderer->getGamma(), videoDefaults[3]);

    // Copied into a string of its own, so it still holds the old text after the binding is
    // cleared. Id 7 stands for control 4, slot 0.
    const std::string jump = menu().getBindingText(7).c_str();
    menu().clearBinding(7);
    EXPECT_EQ(menu().getBindingText(7), "nothing") << "the menu's unassigned text";
    menu().onItemChosen(3);
    EXPECT_EQ(menu().getBindingText(7), jump);

    menu().setSliderValue(1, 0.1f);
    menu().setSliderValue(2, 0.2f);
    menu().onItemChosen(4);
    EXPECT_FLOAT_EQ(X_AudioImplementation::getGlobalEffectsVolume(), 1.0f);
    EXPECT_FLOAT_EQ(X_AudioImplementation::getGlobalMusicVolume(), 0.5f);

    // The text a new menu starts with. What is set for field 1 is read back from field 2, because
    // the id is ignored.
    EXPECT_EQ(menu().getInputText(1), "Temp!");
    menu().setInputText(1, "Jack");
    EXPECT_EQ(menu().getInputText(2), "Jack") << "one text for every field";
}

// Holds the menu's table of binding ids against a second copy of it. The text is compared too, so
// the id must lead getBindingText() to the same control and slot as findBinding().
TEST_F(DuskfallMenuModeTest, bindingIdsReachTheirControlAndSlot)
{
    build();
    // The slot cannot be worked out from the id: ids 2 and 3 are slots 1 and 0 of control 0, while
    // ids 4 and 5 are slots 0 and 1 of control 1.
    const struct
    {
        std::uint32_t id;
        int control;
        int slot;
    } rows[] = {{2, 0, 1},   {3, 0, 0},   {4, 1, 0},   {5, 1, 1},   {6, 5, 0},   {7, 4, 0},   {8, 6, 0},
                {9, 7, 0},   {10, 8, 0},  {11, 9, 0},  {12, 10, 0}, {13, 12, 0}, {14, 12, 1}, {15, 2, 0},
                {16, 3, 0},  {17, 26, 0}, {18, 26, 1}, {19, 25, 0}, {20, 14, 0}, {21, 15, 0}, {22, 16, 0},
                {23, 17, 0}, {24, 18, 0}, {25, 19, 0}, {26, 20, 0}, {27, 21, 0}, {28, 22, 0}, {29, 23, 0},
                {30, 24, 0}, {40, 13, 0}, {41, 30, 0}, {42, 27, 0}, {43, 28, 0}, {44, 29, 0}, {45, 31, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const Duskfall_MenuMode::BindingSlot* binding = Duskfall_MenuMode::findBinding(row.id);
        ASSERT_NE(binding, nullptr);
        EXPECT_EQ(binding->control, row.control);
        EXPECT_EQ(binding->slot, row.slot);
        EXPECT_EQ(menu().getBindingText(row.id), Duskfall_ControlBindings::getDisplayName(row.control, row.slot));
    }
    // Clearing one id leaves the other slot of its control.
    Duskfall_ControlBindings::setDefaultControlBindings();
    const std::os backward = menu().getBindingText(2);
    // Id 3 is slot 0 of control 0 and id 2 its slot 1, so the first must become empty and the
    // second stay.
    menu().clearBinding(3);
    EXPECT_EQ(Duskfall_ControlBindings::getDisplayName(0, 0), "nothing");
    EXPECT_EQ(menu().getBindingText(2), backward);
    // Ids on both sides of the used ranges and at the edges of the gap from 31 to 39. Without a
    // control, captureBinding() still answers true, while clearBinding() answers false and the
    // text is empty.
    for (const std::uint32_t other : {0u, 1u, 31u, 39u, 46u}) {
        EXPECT_EQ(Duskfall_MenuMode::findBinding(other), nullptr) << other;
        EXPECT_TRUE(menu().captureBinding(other)) << other;
        EXPECT_EQ(menu().getBindingText(other), "") << other;
        EXPECT_FALSE(menu().clearBinding(other)) << other;
    }
}

// Item 5 is enabled by a running level or by a last saved game. Page 5 needs a running level and a
// living player, so the "dead" row has the item but not the page.
TEST_F(DuskfallMenuModeTest, linesAndPagesAreEnabledByTheGameState)
{
    const struct
    {
        const char* what;
        bool levelRunning;
        bool lastSaved;
        bool alive;
        std::set<std::string> levels;
        bool developer;
        bool item5;
        std::vector<bool> levelItems; // ids 7 to 10, and pages 1 to 4 alike
        // The level names decide the four values before this one: "normal" switches on the first,
        // "hell" the third and "timedmode" the fourth, and developer mode switches on all four.
        bool page5;
    } rows[] = {
        {"fresh start", false, false, true, {}, false, false, {false, false, false, false}, false},
        {"a saved game", false, true, true, {"normal"}, false, true, {true, false, false, false}, false},
        {"playing", true, false, true, {"normal", "hell"}, false, true, {true, false, true, false}, true},
        {"dead", true, false, false, {"timedmode"}, false, true, {false, false, false, true}, false},
        {"developer", false, false, true, {}, true, false, {true, true, true, true}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        m_game.levelRunning = row.levelRunning;
        m_game.enabledLevels = row.levels;
        // Health of 0 is what makes the player count as dead.
        m_player.health = row.alive ? 50.0f : 0.0f;
        // The save games live through the whole test, so the save of one row would otherwise
        // enable item 5 in the rows after it.
        m_saves.clearLastSavedGame();
        if (row.lastSaved) {
            ASSERT_TRUE(m_saves.save(3, "Docks", true));
        }
        // Built after the state is set up, and anew for each row, because developer mode is given
        // to the constructor.
        build(row.developer);
        EXPECT_EQ(menu().isItemEnabled(5), row.item5);
        for (std::uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(menu().isItemEnabled(7 + i), row.levelItems[i]) << "item " << 7 + i;
            EXPECT_EQ(menu().isPageEnabled(1 + i), row.levelItems[i]) << "page " << 1 + i;
        }
        EXPECT_EQ(menu().isPageEnabled(5), row.page5);
        // Item 6 and page 6 do not depend on the state and must be enabled in each row.
        EXPECT_TRUE(menu().isItemEnabled(6));
        EXPECT_TRUE(menu().isPageEnabled(6));
    }
}

// The order is part of what is tested: the switch to the game is sent before the message to save
// or load, so that one arrives after it.
TEST_F(DuskfallMenuModeTest, savingLoadingResumingAndQuittingSendTheirSystemMessagesInOrder)
{
    MenuModeSentTrace trace;
    // A function rather than a string, because sent() needs the menu, and none has been built at
    // this point.
    const auto game = [this] { return sent("S_ModeSwitch(game)"); };
    // Each row arranges the state before the menu is built, acts on the new menu and then says
    // which messages should have been sent. The rows with an empty list matter as much as the
    // others: there the menu must send nothing at all, for example when the slot's file holds no
    // save.
    const struct
    {
        const char* what;
        std::function<void()> arrange;
        std::function<void(Duskfall_MenuMode&)> act;
        std::function<MenuModeTexts()> expected;
    } rows[] = {
        {"save with a level", [] {}, [](Duskfall_MenuMode& m) { m.saveToSlot(3); },
         [&] {
             // Both messages go out, the mode switch first.
             return MenuModeTexts{game(), sent("S_SaveGame(3)")};
         }},
        {"save refused", [this] { m_game.savingPossible = false; }, [](Duskfall_MenuMode& m) { m.saveToSlot(3); },
         [&] { return MenuModeTexts{game()}; }},
        {"save without a level", [this] { m_game.levelRunning = false; }, [](Duskfall_MenuMode& m) { m.saveToSlot(3); },
         [] { return MenuModeTexts{}; }},
        {"load a saved slot", [this] { ASSERT_TRUE(m_saves.save(4, "Docks", true)); },
         [](Duskfall_MenuMode& m) { m.loadFromSlot(4); },
         [&] {
             return MenuModeTexts{game(), sent("S_LoadGame(4)")};
         }},
        {"load an empty slot", [this] { m_dir.write("documents/Duskfall Savegames/savegame005.dfs", "no save"); },
         [](Duskfall_MenuMode& m) { m.loadFromSlot(5); }, [] { return MenuModeTexts{}; }},
        {"quick load with a last saved game", [this] { ASSERT_TRUE(m_saves.save(4, "Docks", true)); },
         [](Duskfall_MenuMode& m) { m.onQuickLoadKey(); },
         [&] {
             return MenuModeTexts{game(), sent("S_LoadLastSavedGame()")};
         }},
        {"quick load without", [] {}, [](Duskfall_MenuMode& m) { m.onQuickLoadKey(); }, [] { return MenuModeTexts{}; }},
        {"resume a running level", [] {}, [](Duskfall_MenuMode& m) { m.onItemChosen(5); },
         [&] { return MenuModeTexts{game()}; }},
        {"resume without a level loads the last saved game",
         [this] {
             // Without a running level there is nothing to return to, so the same item falls back
             // on the last saved game, which this row has to create.
             m_game.levelRunning = false;
             ASSERT_TRUE(m_saves.save(4, "Docks", true));
         },
         [](Duskfall_MenuMode& m) { m.onItemChosen(5); },
         [&] {
             return MenuModeTexts{game(), sent("S_LoadLastSavedGame()")};
         }},
        {"quit without skipstartup", [] {}, [](Duskfall_MenuMode& m) { m.onItemChosen(6); },
         [] { return MenuModeTexts{}; }},
        {"quit with skipstartup",
         [] {
             // The parsed option stays set after this local object is gone, since the options are
             // static. It is reset at the start of the next row and in the fixture's destructor.
             DuskfallCommandLine line;
             line.ParseParam("skipstartup", TRUE, FALSE);
         },
         [](Duskfall_MenuMode& m) { m.onItemChosen(6); }, [&] { return MenuModeTexts{sent("S_Quit()")}; }},
        {"escape on the root page", [] {}, [](Duskfall_MenuMode& m) { m.onBackFromRootPage(); },
         [&] { return MenuModeTexts{sent("S_ModeSwitchToPreviousMode()")}; }},
        {"escape on the root page while fading out", [] {},
         [](Duskfall_MenuMode& m) {
             // Halfway through fading out the menu is already leaving, so escape must not ask for
             // a second mode switch.
             m.fadeOut(0.5f);
             m.onBackFromRootPage();
         },
         [] { return MenuModeTexts{}; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row starts from a running level that allows saving, with no last saved game and no
        // command line options; a row changes just what it needs.
        m_game.levelRunning = true;
        m_game.savingPossible = true;
        m_saves.clearLastSavedGame();
        DuskfallCommandLine::resetOptions();
        // Comes before build() so that the new menu finds the saves and the game state of this
        // row.
        row.arrange();
        build();
        // Throws away what arranging and building may have sent, so the next take() holds the
        // messages of the action alone.
        trace.take();
        row.act(menu());
        EXPECT_EQ(trace.take(), row.expected());
    }
    // Counted over all rows together: the one text comes from the row where saving is refused, and
    // no other row may add to it.
    EXPECT_EQ(m_hud.texts.size(), 1u) << "the refusal to save is the save games' to report";
}

// The save lines' slots, on whatever page they stand, and the game's own three are the slots a save may be
// written to; a load line adds none.
TEST_F(DuskfallMenuModeTest, theSlotsOfTheSaveLinesAreHandedToTheSaveGames)
{
    std::string text = menuText();
    const std::string pages = "[Menu]\n{\n[Properties]\n{\nHeadline = Save\nName = Save\n}\n"
                              "[Save]\n{\nName = Slot 1\nid = 7\n}\n[Save]\n{\nName = Slot 2\nid = 4\n}\n}\n"
                              "[Menu]\n{\n[Properties]\n{\nHeadline = Load\nName = Load\n}\n"
                              "[Load]\n{\nName = Slot 1\nid = 9\n}\n}\n";
    // rfind() finds the last [Back], the line of the root page, so the new pages are nested inside
    // the root page in front of it.
    text.insert(text.rfind("[Back]"), pages);
    m_dir.write("menu/menu.txt", text);
    // Before a menu exists the save games know just their own three slots.
    EXPECT_EQ(m_saves.getSaveSlots(), (std::vector<int>{0, 1, 2}));
    build();
    // Slots 7 and 4 come from the two save lines and are put in order. Slot 9 stands on a load
    // line and is left out.
    EXPECT_EQ(m_saves.getSaveSlots(), (std::vector<int>{0, 1, 2, 4, 7}));
}

// The menu marks the loads it asks for; when the game hands back a refusal, the menu comes in on the page the
// load was chosen on with the reason where the tool tips show, once.
TEST_F(DuskfallMenuModeTest, aRefusedLoadBringsTheMenuBackWithTheReasonOnItsPage)
{
    ASSERT_TRUE(m_saves.save(4, "Docks", true));
    build();
    menu().loadFromSlot(4);
    EXPECT_TRUE(m_saves.isLoadAskedByMenu());
    // This line and the next do what the game does when it refuses a load: it takes back the mark
    // and leaves the reason with the save games.
    m_saves.setLoadAskedByMenu(false);
    m_saves.setLoadRefusal({"savegame004.dfs: runtime-object chunk at byte 812 holds nan", {}});
    // Fading in is the moment at which the menu asks for a refusal, so nothing is shown before
    // this call.
    menu().fadeIn(0.0f);
    EXPECT_EQ(menu().getCurrentPage(), menu().getRootPage());
    ASSERT_TRUE(menu().getToolTip()->isVisible());
    EXPECT_EQ(menu().getToolTip()->getText(), "savegame004.dfs: runtime-object chunk at byte 812 holds nan");
    // The first fade-in used up the refusal, so a second one must show no tool tip.
    menu().fadeIn(0.0f);
    EXPECT_FALSE(menu().getToolTip()->isVisible()) << "shown once";
}

// A refusal too long for the foot (two lines of the tool tip's font from its place to the screen's margin, 104
// characters of the test's font each) keeps what is wrong, which ends what the player reads first: where in the file
// it was found gives way first, cut at its end; then long names, each down to its first 16 characters, then the
// middle, "..." marking each place.
TEST_F(DuskfallMenuModeTest, aRefusalTooLongForTheFootKeepsWhatIsWrongAndMarksWhereItWasShortened)
{
    // The texts are put together so that the message fills the first line of the foot up to the
    // quoted name. The lead is 90 characters without its last space, and a long name then no
    // longer fits on that line of 104.
    const std::string lead =
        "savegame004.dfs cannot be loaded: runtime-object chunk at byte 812: room at byte 830 names ";
    const std::string lacks = ", which the level lacks";
    // At 300 characters the name is longer than the whole foot of two lines, so it must be cut
    // whatever else gives way.
    const std::string room(300, 'R');
    const std::string chain = " - in characters chunk at byte 700, version 1, cannot be read: Duskfall_Character chunk "
                              "at byte 760, version 1, cannot be read";
    const std::string words = "the chunk of the guard's input, the chunk of its target, the chunk of its room, ";
    // A refusal has two parts, what is wrong and where in the file it was found. The rows go from
    // a text that fits to one that needs two kinds of shortening, in the order in which the parts
    // give way.
    const struct
    {
        const char* name;
        Duskfall_SaveGameInterface::LoadRefusal why;
        std::string shown; // the foot's lines joined by spaces
    } rows[] = {
        {"a refusal that fits",
         {lead + "\"Bx\"" + lacks, " - in characters chunk at byte 700"},
         lead + "\"Bx\"" + lacks + " - in characters chunk at byte 700"},
        {"where it was found gives way at its end",
         {lead + "\"" + std::string(40, 'B') + "\"" + lacks, chain},
         lead + "\"" + std::string(40, 'B') + "\"" + lacks + " - in characters chunk at byte 700,..."},
        {"a long name gives way, and where it was found goes",
         {lead + '"' + room + '"' + lacks, chain},
         lead + '"' + std::string(76, 'R') + "...\"" + lacks},
        {"without a name the middle gives way",
         {"savegame004.dfs cannot be loaded: " + words + words + words + "which the level lacks", {}},
         "savegame004.dfs cannot be loaded: the chunk of the guard's input, ...its target, the chunk of its room, the "
         "chunk of the guard's input, the chunk of its target, the chunk of its room, which the level lacks"},
        {"a long name down to its first 16 characters, then the middle",
         {"savegame004.dfs cannot be loaded: " + words + words + words + "names \"" + room + '"' + lacks, chain},
         "savegame004.dfs cannot be loaded: the chunk of the guard's input, ...the chunk of the guard's input, the "
         "chunk of its target, the chunk of its room, names \"" +
             std::string(16, 'R') + "...\"" + lacks},
    };
    // One menu serves the whole table; each refusal is set after it is built and picked up by the
    // next fadeIn().
    build();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_saves.setLoadRefusal(row.why);
        menu().fadeIn(0.0f);
        ASSERT_TRUE(menu().getToolTip()->isVisible());
        std::string shown = menu().getToolTip()->getText();
        // Lines are separated by a line break, so there is one line more than there are breaks.
        const auto lines = std::count(shown.begin(), shown.end(), '\n') + 1;
        // With the breaks turned into spaces the expected texts need not say where a line ends. In
        // the third row the second line is exactly full: 76 letters, the two quotes, three dots, a
        // comma and the 22 characters after it make 104.
        std::replace(shown.begin(), shown.end(), '\n', ' ');
        EXPECT_EQ(shown, row.shown);
        EXPECT_LE(lines, 2);
        EXPECT_TRUE(menu().fitsToolTip(shown)) << "nothing of it cut at the foot's end";
    }
}

TEST_F(DuskfallMenuModeTest, slotTextsAndThumbnailsComeFromTheSlotList)
{
    // Gives the save games a picture to work with before the save is made.
    m_saves.storeThumbnail(G_Image(256, 192));
    ASSERT_TRUE(m_saves.save(3, "Docks", true));
    build();
    // The menu should pass on what the slot list holds, so the same entry is asked directly and
    // compared, down to the pointer of the thumbnail's material.
    const Duskfall_SaveGameInterface::SlotEntry* entry = m_saves.getSlotEntry(3);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(menu().getSaveSlotText(3), entry->getDescription());
    EXPECT_EQ(menu().getLoadSlotText(3), entry->getDescription());
    EXPECT_NE(std::string(menu().getLoadSlotText(3).c_str()).find("Docks"), std::string::npos);
    ASSERT_NE(menu().getSlotThumbnail(3), nullptr);
    EXPECT_EQ(menu().getSlotThumbnail(3), entry->getThumbnailMaterial());
    EXPECT_EQ(menu().getSlotThumbnailExtent(3), std::make_pair(entry->getHorizontalScale(), entry->getVerticalScale()));
    EXPECT_GT(menu().getSlotThumbnailExtent(3).first, 0.0f);

    // Slot 4 was not saved. It answers with an empty text, no picture and an extent of zero, so a
    // page can ask for it without checking first.
    EXPECT_EQ(menu().getSaveSlotText(4), "");
    EXPECT_EQ(menu().getSlotThumbnail(4), nullptr);
    EXPECT_EQ(menu().getSlotThumbnailExtent(4), std::make_pair(0.0f, 0.0f));
}

// The lines ask every frame; the save games answer with what they read when a page was last shown. A save moved
// to another slot behind the game's back shows there from the next page on, and the Resume line it enabled goes
// grey.
TEST_F(DuskfallMenuModeTest, theSlotsAndTheLastSavedGameAreLookedAtAgainWhenAPageIsShown)
{
    // With no level running, the Resume line depends on the last saved game alone.
    m_game.levelRunning = false;
    ASSERT_TRUE(m_saves.save(3, "Docks", true));
    build();
    const std::os written = menu().getLoadSlotText(3);
    ASSERT_NE(written, "");
    EXPECT_TRUE(menu().isItemEnabled(Duskfall_MenuMode::kItemResume));
    EXPECT_EQ(menu().getLoadSlotText(4), "");
    const std::filesystem::path folder = m_dir.path() / "documents" / "Duskfall Savegames";
    // Moves the file without telling the save games, so what they have read before no longer
    // matches the folder.
    std::filesystem::rename(folder / "savegame003.dfs", folder / "savegame004.dfs");
    EXPECT_EQ(menu().getLoadSlotText(4), "") << "not looked at again at every question";
    EXPECT_TRUE(menu().isItemEnabled(Duskfall_MenuMode::kItemResume));

    // Showing a page reads the slots again, even when it is the page already shown.
    menu().setCurrentPage(menu().getRootPage());
    EXPECT_EQ(menu().getLoadSlotText(4), written);
    EXPECT_NE(menu().getSlotThumbnail(4), nullptr);
    EXPECT_EQ(menu().getLoadSlotText(3), "");
    // The last saved game was in slot 3, whose file is gone. The same save in slot 4 does not take
    // its place.
    EXPECT_FALSE(menu().isItemEnabled(Duskfall_MenuMode::kItemResume));
}

TEST_F(DuskfallMenuModeTest, otherSettingsAreReadWithTheCurrentOptionsAsDefaultsAndTheCrosshairForcedOnBeforeVersion1)
{
    const char* section = Duskfall_MenuMode::kOtherSettingsSection;
    // In the first row the values equal the options set before build(), except for the crosshair,
    // which is forced on. In the second the stored 0 for the crosshair is overruled because of
    // version 0. In the third the stored values count, and the 7 shows that a number other than 0
    // means on.
    const struct
    {
        const char* what;
        std::vector<std::pair<const char*, int>> stored;
        bool crosshair, autoAim, autoWeapon, tips, aid;
    } rows[] = {
        {"absent", {}, true, true, false, false, true},
        {"version 0 with the crosshair off",
         {{"Other Settings Version", 0}, {"Crosshair Toggle", 0}},
         true,
         true,
         false,
         false,
         true},
        {"version 2 kept",
         {{"Other Settings Version", 2},
          {"Crosshair Toggle", 0},
          {"AutoAim Toggle", 0},
          {"AutoWeaponSelect Toggle", 1},
          {"EnableTips Toggle", 7},
          {"BulletTimeAid Toggle", 0}},
         false,
         false,
         true,
         true,
         false},
    };
    // Counted up for each row, so none of them finds values that an earlier one left behind.
    int profile = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        m_menu.reset(); // it writes its settings as it goes
        // Taken after the old menu is gone. If that menu went later, its settings would land in
        // this profile, and the "absent" row would find values there.
        const ScopedEnvironment fresh = freshProfile(++profile);
        for (const auto& [name, value] : row.stored) {
            m_app.WriteProfileInt(section, name, value);
        }
        // The options before the menu reads them: what an absent value keeps.
        X_Crosshair::setEnabled(false);
        X_Character::setAutoWeaponSelect(false);
        X_Character::setAutoAimOn(true);
        setTipsEnabled(false);
        setGameModeGlobalFlag(true);
        build();
        EXPECT_EQ(X_Crosshair::isEnabled(), row.crosshair);
        EXPECT_EQ(X_Character::isAutoAimOn(), row.autoAim);
        EXPECT_EQ(X_Character::isAutoWeaponSelectOn(), row.autoWeapon);
        EXPECT_EQ(areTipsEnabled(), row.tips);
        EXPECT_EQ(gameModeGlobalFlag(), row.aid);
    }

    // Written in the table's order, 0 or 1, at destruction.
    const ScopedEnvironment fresh = freshProfile(++profile);
    // The menu of the last row is still alive, with automatic weapon selection and tips on and the
    // aid off. Changing two toggles gives the mixture expected below; the tips, stored as 7
    // before, must now be written as 1.
    menu().setToggle(3, true);
    menu().setToggle(4, false);
    // Destroying the menu is what writes the settings, and the fresh profile must still be in
    // force at that moment.
    m_menu.reset();
    const struct
    {
        const char* name;
        int value;
    } written[] = {{"Other Settings Version", 2},  {"Crosshair Toggle", 1},  {"AutoAim Toggle", 0},
                   {"AutoWeaponSelect Toggle", 1}, {"EnableTips Toggle", 1}, {"BulletTimeAid Toggle", 0}};
    for (const auto& value : written) {
        EXPECT_EQ(profileInt(section, value.name), value.value) << value.name;
    }
    const auto file = Win32_ProfileStore::fileOf("Orrery Entertainment", "Duskfall");
    ASSERT_TRUE(file.has_value());
    std::ifstream stream(*file);
    // The extra parentheses around the first iterator keep the line from being read as the
    // declaration of a function.
    const std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    std::size_t at = 0;
    for (const auto& value : written) {
        // The search starts at the place of the name before, so a name that stands earlier in the
        // file is not found and the order is proved.
        const std::size_t next = text.find(value.name, at);
        EXPECT_NE(next, std::string::npos) << value.name << " after the one before";
        // After a miss the old place is kept, so the names that follow are still looked for from
        // the last good one.
        at = next == std::string::npos ? at : next;
    }
}

TEST_F(DuskfallMenuModeTest, fullyFadedOutTheMenuWritesEverySettingsSectionAndHalfWayNothing)
{
    build();
    // Set after the menu was built, so this folder holds nothing until the menu writes to it.
    const ScopedEnvironment fresh = freshProfile(1);
    // One value from each section stands for the whole section; they come from four different
    // owners, the bindings, the audio, the renderer and the menu itself.
    const struct
    {
        const char* section;
        const char* name;
    } sections[] = {{"Input Settings", "Input Settings Version"},
                    {"Audio Settings", "Music Volume"},
                    {"Video Settings", "Video Settings Version"},
                    {"Other Settings", "Other Settings Version"}};
    menu().setSliderValue(1, 0.25f);
    // Half faded out is not the end of the fade, so none of the four sections may have been
    // written yet.
    menu().fadeOut(0.5f);
    for (const auto& s : sections) {
        EXPECT_EQ(profileInt(s.section, s.name), kAbsent) << s.section;
    }
    menu().fadeOut(1.0f);
    for (const auto& s : sections) {
        EXPECT_NE(profileInt(s.section, s.name), kAbsent) << s.section;
    }
    // The volume is stored as a whole number, 10000 times its value: 0.25 becomes 2500.
    EXPECT_EQ(profileInt("Audio Settings", "Music Volume"), 2500);
}

} // namespace
