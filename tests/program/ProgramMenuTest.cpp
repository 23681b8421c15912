// The game's menu as the program's mode switch builds it from the shipped menu/menu.txt: every name it gives
// resolves, every page keeps its texts and pictures on the screen and apart, and keys typed into the window and
// the mouse take the player from the root page into the docks and back, and a click opens a page.

#include "tests/program/ProgramModeSwitchTest.h"

#include "app/CDuskfallGameWindow.h"
#include "app/X_RendererImplementation.h"
#include "audio/X_AudioImplementation.h"
#include "audio/X_AudioMessage.h"
#include "control/X_InputSystem.h"
#include "gamemode/Duskfall_GameMode.h"
#include "menus/Duskfall_MenuMode.h"
#include "menus/X_MenuLine.h"
#include "menus/X_MenuPage.h"
#include "messages/X_Message.h"
#include "modes/Duskfall_ModeSwitch.h"
#include "modes/Duskfall_SaveGameInterface.h"
#include "program/Duskfall_ProgramModeServices.h"
#include "settings/DuskfallCommandLine.h"
#include "tests/app/DuskfallAppFixture.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/program/ProgramSaveHeader.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchDir.h"

#include "O_File.h"
#include "O_String.h"
#include "P_Driver.h"
#include "P_Font.h"
#include "P_Sprite.h"
#include "P_Text.h"
#include "S_Listener.h"
#include "S_Test.h"
#include "dinputtest.h"
#include "win32test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMenuEnter = 0x0D;
constexpr int kMenuEscape = 0x1B;
constexpr int kMenuDown = 0x28;
constexpr int kMenuRight = 0x27;

class ProgramMenuTest : public ProgramModeSwitchTest
{
protected:
    static void SetUpTestSuite()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
    ~ProgramMenuTest() override
    {
        m_switch.reset();
        S_Listener::setGlobalMusicVolume(X_AudioImplementation::getGlobalMusicVolume());
        S_Listener::setGlobalEffectsVolume(X_AudioImplementation::getGlobalEffectsVolume());
    }

    Duskfall_MenuMode& build(std::initializer_list<const char*> options = {})
    {
        buildModeSwitch(options);
        m_menu = dynamic_cast<Duskfall_MenuMode*>(modeSwitch().findMode("menu"));
        return *m_menu;
    }

    Duskfall_MenuMode* m_menu = nullptr;
};

// Every page, its sub-pages first.
void forEachPage(X_MenuPage& page, const std::function<void(X_MenuPage&)>& visit)
{
    visit(page);
    for (int i = 0; i < page.getLineCount(); ++i) {
        if (auto* sub = dynamic_cast<X_MenuPage*>(page.getLine(i))) {
            forEachPage(*sub, visit);
        }
    }
}

TEST_F(ProgramMenuTest, theShippedMenuResolvesEveryName)
{
    // With the developer pages, so that they are checked too; building resolves the pictures, the fonts and the
    // item lines, and addresses the OnInit lines and the sounds.
    Duskfall_MenuMode& menu = build({"developer"});
    ASSERT_NE(&menu, nullptr);
    for (int s = 0; s < X_MenuModeBase::kSoundCount; ++s) {
        const X_AudioMessage_PlaySound* sound = menu.getSoundMessage(X_MenuModeBase::Sound(s));
        ASSERT_NE(sound, nullptr);
        EXPECT_NE(sound->getSound(), nullptr) << sound->getEffectName() << " is a sound of the Menu category";
    }
    for (int p = 0; p < X_MenuModeBase::kPictureCount; ++p) {
        EXPECT_NE(menu.getPictureMaterial(X_MenuModeBase::Picture(p)), nullptr) << p;
    }
    int pages = 0;
    forEachPage(*menu.getRootPage(), [&](X_MenuPage& page) {
        ++pages;
        EXPECT_GT(page.getLineCount(), 0) << page.getText()->getText().c_str();
    });
    EXPECT_GE(pages, 20) << "the root, new game with its four level pages, save, load, options with its five pages "
                            "and the controls' five, and the developer page";

    // Scripts reach the menu by its name, and its own lines by "this".
    X_ObjectID bound;
    ASSERT_TRUE(menu.getNameTable().find("this", bound));
    EXPECT_EQ(bound, *menu.getObjectID());
    const X_MessagePointer sound(X_Message::parseText("Duskfall_MenuMode->A_PlaySound( \"Menu\", \"Selection\" );"));
    EXPECT_EQ(sound->getReceiverID(), *menu.getObjectID());
}

// A text or a picture of a page where the menu's layout puts it on the virtual screen.
struct MenuLayoutBox
{
    std::string what;
    float left, top, right, bottom;
    bool isText;
};

MenuLayoutBox menuLayoutBox(const std::string& what, const P_BitmapInterface& shown, bool isText)
{
    return {what, shown.getLeft(), shown.getTop(), shown.getLeft() + shown.getWidth(),
            shown.getTop() + shown.getHeight(), isText};
}

// Apart: no area in common (touching edges are apart).
bool menuLayoutApart(const MenuLayoutBox& a, const MenuLayoutBox& b)
{
    return a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
}

// The line's label first, then what else its kind shows beside it.
std::vector<MenuLayoutBox> menuLayoutBoxesOf(const X_MenuLine& line)
{
    const std::string label = line.getText()->getText().c_str();
    std::vector<MenuLayoutBox> boxes{menuLayoutBox(label, *line.getText(), true)};
    const auto add = [&](const char* what, const P_BitmapInterface* shown, bool isText) {
        if (shown && shown->getWidth() > 0.0f) {
            boxes.push_back(menuLayoutBox(label + "'s " + what, *shown, isText));
        }
    };
    if (const auto* field = dynamic_cast<const X_MenuInputField*>(&line)) {
        add("field", field->getBackground(), false);
        add("text", field->getValueText(), true);
    } else if (const auto* binding = dynamic_cast<const X_MenuInputConfig*>(&line)) {
        add("key box", binding->getBackground(), false);
        add("keys", binding->getBindingText(), true);
    } else if (const auto* slider = dynamic_cast<const X_MenuSlider*>(&line)) {
        add("bar", slider->getBackground(), false);
        add("marker", slider->getMarker(), false);
    } else if (const auto* toggle = dynamic_cast<const X_MenuToggle*>(&line)) {
        add("check box", toggle->getMode()->getToggle(toggle->getId()) ? toggle->getOnSprite() : toggle->getOffSprite(),
            false);
    }
    return boxes;
}

// Every page of the menu laid out on the virtual screen with each of its lines selected in turn (the selected label is
// drawn in the larger font) and its tool tip up: every text and picture lies on the screen, a line's label keeps
// clear of its check box and key box, a space of its font from its bar and more than a word's space from its keys,
// no two lines meet, nor the headline, the tool tip or a save's thumbnail any line.
void expectEveryPageOnTheScreenAndApart(Duskfall_MenuMode& menu)
{
    const X_MenuModeBase::Layout& layout = menu.getLayout();
    const MenuLayoutBox thumbnail{"the thumbnail", layout.screenShotX, layout.screenShotY,
                                  layout.screenShotX + layout.screenShotWidth,
                                  layout.screenShotY + layout.screenShotHeight, false};
    const float space = float(menu.getNormalFont()->getAdvance(' '));
    forEachPage(*menu.getRootPage(), [&](X_MenuPage& page) {
        menu.setCurrentPage(&page);
        const std::string name = page.getText()->getText().c_str();
        for (int turn = 0; turn < page.getLineCount(); ++turn) {
            page.moveSelection(turn == 0 ? 0 : 1);
            page.show(0.02f);
            const X_MenuLine* selected = page.getSelectedLine();
            menu.showToolTip(selected ? selected->getToolTip() : std::os());
            SCOPED_TRACE(name + ", selected: " + (selected ? selected->getText()->getText().c_str() : "none"));
            std::vector<std::vector<MenuLayoutBox>> lines;
            bool slots = false;
            for (int i = 0; i < page.getLineCount(); ++i) {
                lines.push_back(menuLayoutBoxesOf(*page.getLine(i)));
                slots = slots || dynamic_cast<const X_MenuSlotLine*>(page.getLine(i)) != nullptr;
            }
            std::vector<MenuLayoutBox> others{menuLayoutBox("the headline", *page.getHeadline(), true)};
            if (!menu.getToolTip()->getText().empty()) {
                others.push_back(menuLayoutBox("the tool tip", *menu.getToolTip(), true));
            }
            if (slots) {
                others.push_back(thumbnail);
            }
            for (std::size_t a = 0; a < lines.size(); ++a) {
                for (const MenuLayoutBox& box : lines[a]) {
                    EXPECT_TRUE(box.left >= 0.0f && box.right <= 640.0f && box.top >= 0.0f && box.bottom <= 480.0f)
                        << box.what << " reaches past the screen: " << box.left << ".." << box.right << " x "
                        << box.top << ".." << box.bottom;
                    for (const MenuLayoutBox& other : others) {
                        EXPECT_TRUE(menuLayoutApart(box, other)) << box.what << " and " << other.what;
                    }
                    for (std::size_t b = a + 1; b < lines.size(); ++b) {
                        for (const MenuLayoutBox& below : lines[b]) {
                            EXPECT_TRUE(menuLayoutApart(box, below)) << box.what << " and " << below.what;
                        }
                    }
                }
                const MenuLayoutBox& label = lines[a].front();
                const P_Font* labelFont = page.getLine(int(a))->getText()->getFont();
                for (std::size_t i = 1; i < lines[a].size(); ++i) {
                    const MenuLayoutBox& beside = lines[a][i];
                    EXPECT_TRUE(menuLayoutApart(label, beside)) << label.what << " and " << beside.what;
                    if (beside.what == label.what + "'s bar") {
                        EXPECT_GE(beside.left - label.right, float(labelFont->getAdvance(' ')))
                            << "between " << label.what << " and " << beside.what;
                    }
                    if (beside.isText) {
                        EXPECT_GE(std::max(beside.left - label.right, label.left - beside.right), 2.0f * space)
                            << "between " << label.what << " and " << beside.what;
                    }
                }
            }
            for (const MenuLayoutBox& other : others) {
                EXPECT_TRUE(other.left >= 0.0f && other.right <= 640.0f && other.top >= 0.0f && other.bottom <= 480.0f)
                    << other.what << " reaches past the screen";
            }
        }
    });
}

TEST_F(ProgramMenuTest, everyPageOfTheShippedMenuKeepsItsTextsAndPicturesOnTheScreenAndApart)
{
    Duskfall_MenuMode& menu = build({"developer"});
    ASSERT_NE(&menu, nullptr);
    expectEveryPageOnTheScreenAndApart(menu);
}

// The same with a game in every slot the save and load pages show, each with the longest description the game writes
// there (its longest level name, and for the quick saves their prefixes): the descriptions the slot lines show in
// place of their names, the previous quick save's under its own prefix, keep on the screen and apart too.
TEST_F(ProgramMenuTest, withAGameInEverySlotEveryPageKeepsItsTextsOnTheScreenAndApart)
{
    const ScratchDir documents;
    const ScopedEnvironment variable{"XDG_DOCUMENTS_DIR", documents.path().string().c_str()};
    const unsigned char grey[3] = {128, 128, 128};
    for (int slot = 1; slot <= 8; ++slot) {
        const char* prefix = slot <= 2 ? "Quick save - " : "";
        writeProgramSaveHeader(documents.path() / "Duskfall Savegames" / O_STR("savegame%03d.dfs", slot),
                               std::string(prefix) + "Wed Sep 30 23:59 - Tutorial", grey);
    }
    Duskfall_MenuMode& menu = build({"developer"});
    ASSERT_NE(&menu, nullptr);
    expectEveryPageOnTheScreenAndApart(menu);
    int loadPages = 0;
    forEachPage(*menu.getRootPage(), [&](X_MenuPage& page) {
        if (page.getText()->getText() == "Load game") {
            ++loadPages;
            EXPECT_EQ(page.getLine(0)->getText()->getText(), "Wed Sep 30 23:59 - Tutorial");
            EXPECT_EQ(page.getLine(7)->getText()->getText(), "Previous quick save - Wed Sep 30 23:59 - Tutorial");
        }
    });
    EXPECT_EQ(loadPages, 1) << "laid out with the descriptions";
}

// The application running the program's real modes, driven through its game window as a player drives it.
class ProgramMenuWindowTest : public DuskfallAppFixture
{
protected:
    ProgramMenuWindowTest() { Duskfall_ModeServices::install(&m_programServices); }
    ~ProgramMenuWindowTest() override
    {
        DInput_Test::reset();
        Duskfall_ModeServices::install(&m_services);
    }

    // Started, and on until the menu is current and fully faded in.
    void startOnTheMenu()
    {
        commandLine({"-skipstartup", "-nodialog"});
        ASSERT_TRUE(start());
        DInput_Test::setFocus(true); // the mouse is read while the program has the focus
        m_menu = dynamic_cast<Duskfall_MenuMode*>(modeSwitch().findMode("menu"));
        ASSERT_NE(m_menu, nullptr);
        ASSERT_TRUE(runUntil([&] { return isSettledOn(m_menu); }));
    }
    // The mode is current and fully faded in.
    bool isSettledOn(const X_ModeBase* mode)
    {
        return modeSwitch().getCurrentMode() == mode &&
               modeSwitch().getTransitionState() == X_ModeSwitch::kTransitionDone;
    }
    void frame()
    {
        m_clock.advance(0.02);
        ASSERT_TRUE(app().frame());
    }
    bool runUntil(const std::function<bool()>& done)
    {
        for (int frames = 0; frames < 500 && !done(); ++frames) {
            frame();
        }
        return done();
    }
    // A key pressed and let go in the game window, then the frames that hand it on and let the menu read it.
    void press(int virtualKey)
    {
        const HWND window = app().getGameWindow()->m_hWnd;
        Win32_Test::pushKey(window, virtualKey, true);
        Win32_Test::pushKey(window, virtualKey, false);
        frame();
        frame();
    }
    // Down until the line of that label is selected (at most once round the page), then Enter.
    void choose(const std::string& label)
    {
        for (int i = 0; i < 40 && selectedLabel() != label; ++i) {
            press(kMenuDown);
        }
        ASSERT_EQ(selectedLabel(), label);
        press(kMenuEnter);
    }
    std::string selectedLabel() const
    {
        const X_MenuLine* line = m_menu->getCurrentPage()->getSelectedLine();
        return line ? line->getText()->getText().c_str() : "";
    }
    Duskfall_ModeSwitch& modeSwitch() { return *static_cast<Duskfall_ModeSwitch*>(app().getModeSwitch()); }
    std::string pageName() const { return m_menu->getCurrentPage()->getText()->getText().c_str(); }

    // Save games go into the documents folder.
    const ScratchDir m_documents;
    const ScopedEnvironment m_documentsVariable{"XDG_DOCUMENTS_DIR", m_documents.path().string().c_str()};
    Duskfall_ProgramModeServices m_programServices;
    // After the fixture's own folder: the program's modes read the staged content.
    O_FileDirectoryChange m_stagedContent{DF_CONTENT_DIR};
    Duskfall_MenuMode* m_menu = nullptr;
};

// A first start offers the normal game: its level page starts the training room, which is left for the menu with
// Escape; the normal game itself starts at the docks.
TEST_F(ProgramMenuWindowTest, keysPressedInTheWindowStartTheLevelsAndEscapeInALevelShowsTheRootPage)
{
    startOnTheMenu();
    auto* game = dynamic_cast<Duskfall_GameMode*>(modeSwitch().findMode("game"));
    const auto inLevel = [&] { return game->isLevelRunning() && isSettledOn(game); };
    const auto selected = [&] {
        return std::string(m_menu->getCurrentPage()->getSelectedLine()->getText()->getText().c_str());
    };
    EXPECT_EQ(pageName(), "Main menu");
    press(kMenuEnter);
    EXPECT_EQ(pageName(), "New game");
    EXPECT_EQ(selected(), "Normal");
    // The other difficulties wait until the game opens them.
    press(kMenuDown);
    EXPECT_EQ(selected(), "Normal levels");
    press(kMenuEnter);
    EXPECT_EQ(pageName(), "Normal levels");
    press(kMenuEnter);
    ASSERT_TRUE(runUntil(inLevel));
    EXPECT_EQ(game->getCurrentLevelName(), "Tutorial");

    press(kMenuEscape);
    ASSERT_TRUE(runUntil([&] { return isSettledOn(m_menu); }));
    EXPECT_EQ(m_menu->getCurrentPage(), m_menu->getRootPage()) << "every visit starts at the root page";
    EXPECT_TRUE(m_menu->getRootPage()->getLine(0)->getText()->isVisible());
    EXPECT_FALSE(static_cast<X_MenuPage*>(m_menu->getRootPage()->getLine(0))->getHeadline()->isVisible());

    press(kMenuEnter);
    ASSERT_NO_FATAL_FAILURE(choose("Normal"));
    ASSERT_TRUE(runUntil(inLevel));
    EXPECT_EQ(game->getCurrentLevelName(), "Docks");
}

TEST_F(ProgramMenuWindowTest, aClickOnTheOptionsLabelOpensThatPage)
{
    startOnTheMenu();
    const int index = 4;
    const P_Text* options = m_menu->getRootPage()->getLine(index)->getText();
    ASSERT_EQ(options->getText(), "Options");
    // Onto the label's left part; the cursor moves 1.25 virtual pixels for each count of the mouse.
    const P_Sprite* cursor = m_menu->getCursor();
    DInput_Test::mouseMove(int((options->getLeft() + 4.0f - cursor->getX()) / 1.25f),
                           int((options->getY() - cursor->getY()) / 1.25f));
    frame();
    ASSERT_TRUE(options->getLeft() <= cursor->getX() && cursor->getX() < options->getX());
    EXPECT_EQ(m_menu->getRootPage()->getSelectedIndex(), index);
    DInput_Test::mouseButton(0, true, 10);
    frame();
    DInput_Test::mouseButton(0, false, 20);
    frame();
    EXPECT_EQ(pageName(), "Options");
}

// The load page with a quick save in slot 1 and, in slot 2, the previous quick save with the longest description a
// save may hold: after the menu's six slots, each saying it is empty, the quick save shows its description and the
// previous one its description cut with an ellipsis within the screen.
TEST_F(ProgramMenuWindowTest, theLoadPageListsTheQuickSavesSaysWhichSlotsAreEmptyAndCutsALongDescription)
{
    const std::filesystem::path saves = m_documents.path() / "Duskfall Savegames";
    const unsigned char red[3] = {0, 0, 250};
    writeProgramSaveHeader(saves / "savegame001.dfs", "Quick save - Mon Jan 01 12:00 - Docks", red);
    writeProgramSaveHeader(saves / "savegame002.dfs", std::string(65536, 'W'), red);
    startOnTheMenu();
    ASSERT_NO_FATAL_FAILURE(choose("Load game"));
    const X_MenuPage* page = m_menu->getCurrentPage();
    ASSERT_EQ(page->getLineCount(), 9);
    std::vector<std::string> labels;
    for (int i = 0; i < page->getLineCount(); ++i) {
        labels.push_back(page->getLine(i)->getText()->getText().c_str());
    }
    ASSERT_EQ(labels[8], "Back");
    for (int slot = 1; slot <= 6; ++slot) {
        EXPECT_EQ(labels[std::size_t(slot - 1)], "Slot " + std::to_string(slot) + " (empty)");
    }
    EXPECT_EQ(page->getLine(6)->getId(), 1u);
    EXPECT_EQ(labels[6], "Quick save - Mon Jan 01 12:00 - Docks");
    EXPECT_EQ(page->getLine(7)->getId(), 2u);
    EXPECT_EQ(labels[7].substr(labels[7].size() - 4), "W...") << labels[7].size() << " characters";
    // Selected, the cut description is drawn in the larger font, and still within the screen.
    press(0x26); // Up: round to Back
    press(0x26);
    ASSERT_EQ(page->getSelectedIndex(), 7);
    const P_Text* cut = page->getLine(7)->getText();
    EXPECT_EQ(cut->getFont(), m_menu->getSelectedFont());
    EXPECT_GE(cut->getLeft(), 0.0f);
    EXPECT_LE(cut->getLeft() + cut->getWidth(), 640.0f);
    EXPECT_GT(cut->getWidth(), 560.0f) << "as much of it as the screen holds";
}

// Two F5 in the docks, started from the menu, a moment apart: the previous quick save, a copy of the first, begins as
// the quick save does, most often with the same minute; the load page shows it under its own name, so that the two
// lines differ.
TEST_F(ProgramMenuWindowTest, afterTwoQuickSavesTheLoadPageTellsTheQuickSaveFromThePreviousOne)
{
    startOnTheMenu();
    auto* game = dynamic_cast<Duskfall_GameMode*>(modeSwitch().findMode("game"));
    press(kMenuEnter); // New game, on Normal
    press(kMenuEnter);
    ASSERT_TRUE(runUntil([&] { return game->isLevelRunning() && isSettledOn(game); }));
    ASSERT_TRUE(game->isCameraPathRunning());
    X_InputSystem::enableAll();
    press('E'); // the use key skips the intro flight, which no save may interrupt
    ASSERT_FALSE(game->isCameraPathRunning());
    Duskfall_SaveGameInterface& saves = *modeSwitch().getSaveGames();
    const std::filesystem::path previous = saves.getSlotFileName(saves.getQuickSaveBackupSlot()).c_str();
    press(0x74); // F5
    press(0x74);
    ASSERT_TRUE(runUntil([&] { return std::filesystem::is_regular_file(previous); })) << previous;

    press(kMenuEscape);
    ASSERT_TRUE(runUntil([&] { return isSettledOn(m_menu); }));
    ASSERT_NO_FATAL_FAILURE(choose("Load game"));
    const X_MenuPage* page = m_menu->getCurrentPage();
    ASSERT_EQ(page->getLineCount(), 9);
    ASSERT_EQ(page->getLine(6)->getId(), 1u);
    ASSERT_EQ(page->getLine(7)->getId(), 2u);
    const std::string quick = page->getLine(6)->getText()->getText().c_str();
    const std::string before = page->getLine(7)->getText()->getText().c_str();
    EXPECT_NE(quick, before);
    EXPECT_TRUE(quick.rfind("Quick save - ", 0) == 0 && quick.find(" - Docks") != std::string::npos) << quick;
    EXPECT_TRUE(before.rfind("Previous quick save - ", 0) == 0 && before.find(" - Docks") != std::string::npos)
        << before;
}

// The load page of a forged save in slot 1, whose description holds an escape sequence and bytes above 127, and of
// empty slots: the description shows those bytes escaped as the log does; the empty slot's tip says it is empty
// instead of offering a load, and chosen, the line says so at once and the page stays.
TEST_F(ProgramMenuWindowTest, theLoadPageEscapesAForgedDescriptionAndAnEmptySlotSaysItIsEmpty)
{
    const unsigned char red[3] = {0, 0, 250};
    writeProgramSaveHeader(m_documents.path() / "Duskfall Savegames" / "savegame003.dfs", "\x1b[31m\xff\xfe - Docks",
                           red);
    startOnTheMenu();
    ASSERT_NO_FATAL_FAILURE(choose("Load game"));
    const X_MenuPage* page = m_menu->getCurrentPage();
    const P_Text& tip = *m_menu->getToolTip();
    const auto tipShown = [&] { return tip.isVisible(); };
    ASSERT_EQ(page->getSelectedIndex(), 0);
    EXPECT_EQ(selectedLabel(), "\\x1b[31m\\xff\\xfe - Docks");
    ASSERT_TRUE(runUntil(tipShown));
    EXPECT_EQ(tip.getText(), "Load the game saved here");

    press(kMenuDown);
    ASSERT_EQ(selectedLabel(), "Slot 2 (empty)");
    EXPECT_FALSE(tipShown()) << "not before the tool tips' delay";
    press(kMenuEnter);
    EXPECT_TRUE(tipShown()) << "at once";
    EXPECT_EQ(tip.getText(), "Nothing is saved in this slot yet");
    for (int i = 0; i < 100; ++i) {
        frame();
    }
    EXPECT_TRUE(isSettledOn(m_menu)) << "no load was asked for";
    EXPECT_EQ(pageName(), "Load game");
    EXPECT_EQ(selectedLabel(), "Slot 2 (empty)");
    EXPECT_EQ(tip.getText(), "Nothing is saved in this slot yet");
}

// The music slider dragged with the mouse through the window's devices: pressed on its marker, the cursor moved
// to the right end of its bar while the button is held, the marker follows a tick a frame until it stands under
// the cursor, the volume with it; let go, the slider stays.
TEST_F(ProgramMenuWindowTest, theMusicSliderFollowsItsMarkerDraggedWithTheMouse)
{
    startOnTheMenu();
    ASSERT_NO_FATAL_FAILURE(choose("Options"));
    ASSERT_NO_FATAL_FAILURE(choose("Audio"));
    auto* slider = dynamic_cast<X_MenuSlider*>(m_menu->getCurrentPage()->getSelectedLine());
    ASSERT_NE(slider, nullptr);
    const P_Sprite* marker = slider->getMarker();
    const P_Sprite* bar = slider->getBackground();
    ASSERT_TRUE(marker && bar);
    const P_Sprite* cursor = m_menu->getCursor();
    // The cursor moves 1.25 virtual pixels for each count of the mouse at these frames.
    const auto moveTo = [&](float x, float y) {
        DInput_Test::mouseMove(int(std::lround((x - cursor->getX()) / 1.25f)),
                               int(std::lround((y - cursor->getY()) / 1.25f)));
        frame();
    };
    const float before = X_AudioImplementation::getGlobalMusicVolume();
    ASSERT_LT(before, 0.75f);
    moveTo(marker->getX(), marker->getY());
    ASSERT_NEAR(cursor->getX(), marker->getX(), 2.0f);
    DInput_Test::mouseButton(0, true, 10);
    frame();
    EXPECT_FLOAT_EQ(X_AudioImplementation::getGlobalMusicVolume(), before) << "a press on the marker moves nothing";

    const float target = bar->getX() + bar->getWidth() * 0.9f;
    moveTo(target, marker->getY());
    float last = X_AudioImplementation::getGlobalMusicVolume();
    int steps = 0;
    for (int i = 0; i < 30; ++i) {
        frame();
        const float now = X_AudioImplementation::getGlobalMusicVolume();
        if (now != last) {
            EXPECT_NEAR(now - last, 1.0f / 19.0f, 1e-4f) << "one tick a frame";
            ++steps;
        }
        last = now;
    }
    EXPECT_GE(steps, 3);
    EXPECT_NEAR(marker->getX(), target, slider->getBackground()->getWidth() / 19.0f) << "under the cursor";
    DInput_Test::mouseButton(0, false, 20);
    frame();
    moveTo(bar->getX(), marker->getY());
    frame();
    EXPECT_FLOAT_EQ(X_AudioImplementation::getGlobalMusicVolume(), last) << "let go, the slider stays";
    X_AudioImplementation::setGlobalMusicVolume(before); // a class-wide value the next test starts from
}

// A first start from an empty profile: the normal game's training room, the menu again, the music volume raised, and
// the settings in the profile after the end.
TEST_F(ProgramMenuWindowTest, aNewcomerStartsPlaysChangesTheMusicAndQuitsFromTheMenu)
{
    startOnTheMenu();
    auto* game = dynamic_cast<Duskfall_GameMode*>(modeSwitch().findMode("game"));
    const auto inLevel = [&] { return game->isLevelRunning() && isSettledOn(game); };
    X_MenuPage* root = m_menu->getRootPage();
    EXPECT_FALSE(root->getLine(1)->isEnabled()) << "nothing to resume yet";
    ASSERT_NO_FATAL_FAILURE(choose("New game"));
    ASSERT_NO_FATAL_FAILURE(choose("Normal levels"));
    ASSERT_NO_FATAL_FAILURE(choose("The training room"));
    ASSERT_TRUE(runUntil(inLevel));
    EXPECT_EQ(game->getCurrentLevelName(), "Tutorial");

    press(kMenuEscape);
    ASSERT_TRUE(runUntil([&] { return isSettledOn(m_menu); }));
    ASSERT_NO_FATAL_FAILURE(choose("Options"));
    ASSERT_NO_FATAL_FAILURE(choose("Audio"));
    ASSERT_EQ(selectedLabel(), "Music");
    const float before = X_AudioImplementation::getGlobalMusicVolume();
    press(kMenuRight);
    press(kMenuRight);
    const float music = X_AudioImplementation::getGlobalMusicVolume();
    EXPECT_NEAR(music, before + 2.0f / 19.0f, 1e-4f);

    press(kMenuEscape);
    press(kMenuEscape);
    ASSERT_EQ(m_menu->getCurrentPage(), root);
    for (int i = 0; i < 10 && selectedLabel() != "Quit"; ++i) {
        press(kMenuDown);
    }
    ASSERT_EQ(selectedLabel(), "Quit");
    const HWND window = app().getGameWindow()->m_hWnd;
    Win32_Test::pushKey(window, kMenuEnter, true);
    Win32_Test::pushKey(window, kMenuEnter, false);
    EXPECT_EQ(app().Run(), 0) << "the Quit line ends the program";
    EXPECT_EQ(static_cast<int>(app().GetProfileInt("Other Settings", "Other Settings Version", -1)), 2);
    EXPECT_EQ(static_cast<int>(app().GetProfileInt("Audio Settings", "Music Volume", -1)),
              std::lround(music * 10000.0f));
}

} // namespace
