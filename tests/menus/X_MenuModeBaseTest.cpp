// The menu framework on menus written in code: what a menu.txt builds and refuses, where pages put their lines,
// how keys and the mouse move the selection and choose lines, and what pages show and hide. A test menu records
// the contract calls, the sounds and the script lines its items send, in the order they happen.

#include "menus/X_MenuModeBase.h"
#include "menus/X_MenuBackground.h"
#include "menus/X_MenuPage.h"

#include "audio/X_AudioImplementation.h"
#include "audio/X_AudioMessage.h"
#include "control/X_InputDeviceKeyboard.h"
#include "control/X_InputSystem.h"
#include "messages/X_Message.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"
#include "modes/X_SpriteDivider.h"
#include "shareddb/X_SharedDB.h"
#include "tests/menus/ConsoleTestFiles.h"
#include "tests/modes/ModeSwitchFixture.h"
#include "tests/support/AllocationCounts.h"
#include "tests/support/ScratchDir.h"

#include "G_Image.h"
#include "O_File.h"
#include "O_Memory.h"
#include "O_Random.h"
#include "P_Font.h"
#include "P_Sprite.h"
#include "P_Text.h"
#include "S_Test.h"
#include "dinputtest.h"
#include "win32test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

using MenuJournal = std::vector<std::string>;

// Outside the anonymous namespace: receivers are registered by their class names.
class MenuTestMessage : public X_MessageFamily<X_Message>
{
};
// Scripts call this message by the name MTR_Record, as menuRecord writes it. The "%s" format takes
// one string, which X_MESSAGE_ARGUMENTS binds to m_text; the two have to change together.
class MenuTestMessage_Record final
    : public X_MessageTemplate<MenuTestMessage_Record, MenuTestMessage, "MTR_Record", "%s">
{
public:
    const std::os& getText() const { return m_text; }
    X_MESSAGE_ARGUMENTS(&MenuTestMessage_Record::m_text)

private:
    std::os m_text;
};

// A menu that answers the contract from its tables and writes every call, sound and recorded line into one journal.
class MenuTestMode final : public X_MenuModeBase
{
public:
    // The base is built first and reads menu.txt; the object ID comes after it. The ID has to
    // exist before sendOnInitMessages, which is given it, so the OnInit lines go out while the
    // constructor is still running.
    MenuTestMode(X_VideoInterface* renderer, X_AudioImplementation* audio, bool developer, MenuJournal& journal)
        : X_MenuModeBase(renderer, audio, nullptr, nullptr, developer), m_journal(journal)
    {
        auto& pool = X_ObjectIDImplementation<MenuTestMode>::instance();
        m_id = pool.allocateID(this);
        pool.setName(m_id.getObjectNumber(), "MenuTestMode");
        try {
            sendOnInitMessages(m_id);
        } catch (O_Exception*) {
            // An exception here leaves the object unfinished, so ~MenuTestMode does not run and
            // the ID has to be given back by hand. The same exception then goes on to the caller,
            // where the refusal test reads its text.
            pool.freeID(m_id);
            throw;
        }
    }
    ~MenuTestMode() override { X_ObjectIDImplementation<MenuTestMode>::instance().freeID(m_id); }

    void onSound(X_AudioMessage_PlaySound& message)
    {
        // Only the effect name is kept, so a selection move reads "sound SelectionChanges" and a
        // choice reads "sound Selection", the values of the sound keys in menuGeneral.
        m_journal.push_back(std::string("sound ") + message.getEffectName());
    }

    void onItemChosen(std::uint32_t id) override { m_journal.push_back("chosen " + std::to_string(id)); }
    // Greying out goes by the presence of the ID in the map, not by the bool stored with it: an
    // entry {2, false} would disable item 2 as well. Erase or clear entries to enable them again.
    bool isItemEnabled(std::uint32_t id) override { return !disabledItems.count(id); }
    bool isPageEnabled(std::uint32_t id) override { return !disabledPages.count(id); }
    void onQuickLoadKey() override { m_journal.push_back("quick load"); }
    void onBackFromRootPage() override { m_journal.push_back("back from root"); }

    // Keyed by the id values of the script, not by line index. The tests change the maps while the
    // menu runs, and the change shows once a frame has been run.
    std::map<std::uint32_t, bool> disabledItems;
    std::map<std::uint32_t, bool> disabledPages;

private:
    // The same journal that MenuTestReceiver writes to, held by reference. Sharing it is what lets
    // a test compare the order of sounds, contract calls and script lines, and it has to outlive
    // both objects.
    MenuJournal& m_journal;
    X_ObjectID m_id;
};

// Where the items' and the OnInit lines go: it is there before the menu parses them.
class MenuTestReceiver
{
public:
    explicit MenuTestReceiver(MenuJournal& journal) : m_journal(journal)
    {
        auto& pool = X_ObjectIDImplementation<MenuTestReceiver>::instance();
        m_id = pool.allocateID(this);
        // This object name is the part before the arrow in the test scripts, as in
        // MenuTestReceiver->MTR_Record. Without a living object of that name the lines would have
        // no receiver to reach.
        pool.setName(m_id.getObjectNumber(), "MenuTestReceiver");
    }
    ~MenuTestReceiver() { X_ObjectIDImplementation<MenuTestReceiver>::instance().freeID(m_id); }
    MenuTestReceiver(const MenuTestReceiver&) = delete;
    MenuTestReceiver& operator=(const MenuTestReceiver&) = delete;

    void onRecord(const MenuTestMessage_Record& message)
    {
        m_journal.push_back("line " + std::string(message.getText()));
    }

private:
    MenuJournal& m_journal;
    X_ObjectID m_id;
};

X_REGISTER_MESSAGE_RECEIVER(MenuTestReceiver, MenuTestMessage_Record, &MenuTestReceiver::onRecord, nullptr);
X_REGISTER_MESSAGE_RECEIVER(MenuTestMode, X_AudioMessage_PlaySound, &MenuTestMode::onSound, nullptr);

namespace {
constexpr int kMenuFontHeight = ConsoleTestFiles::kLineHeight; // of the test font
// This and the layout values below repeat MenuPointsGap, MenuTextOffsetX, MenuTextOffsetY,
// HeadlineGap and ToolTipDelay from menuGeneral. Changing one side alone breaks the expected
// positions and times.
constexpr float kMenuPointsGap = 4.0f;
constexpr float kMenuLine = kMenuFontHeight + kMenuPointsGap;
constexpr float kMenuTextX = 320.0f;
constexpr float kMenuOffsetY = 240.0f;
constexpr float kMenuHeadlineGap = 10.0f;
// With the values above this is (10 + 4) * 0.5 + 240 = 247, the height from which the layout test
// counts line positions before it shifts them up by half the block of lines.
constexpr float kMenuFirstLineY = (kMenuHeadlineGap + kMenuPointsGap) * 0.5f + kMenuOffsetY;
constexpr float kMenuToolTipDelay = 0.5f;

// These are Windows virtual-key codes, the form in which frame() hands keys to
// X_InputSystem::typeKey.
constexpr int kMenuBackspace = 8;
constexpr int kMenuEnter = 13;
constexpr int kMenuEscape = 27;
constexpr int kMenuUp = 38;
constexpr int kMenuDown = 40;
constexpr int kMenuDelete = 46;
constexpr int kMenuF9 = 120;

// The extra lines go inside the Item block after its General block, which is where the [message]
// blocks of menuRecord belong. ToolTip is written even when blank, so an item without one still
// has the key.
std::string menuItem(const std::string& name, int id, const std::string& lines = "", const std::string& toolTip = "")
{
    return "[Item]\n{\n[General]\n{\nName = " + name + "\nid = " + std::to_string(id) + "\nToolTip = " + toolTip +
           "\n}\n" + lines + "}\n";
}
std::string menuRecord(const std::string& text)
{
    return "[message]\n{\nString = MenuTestReceiver->MTR_Record( \"" + text + "\" );\n}\n";
}
// Properties is written ahead of the body because a page that starts with anything else is
// refused. The body may hold further menuPage results, which makes them sub-pages, and the name
// also becomes the label of the page's line in its parent.
std::string menuPage(const std::string& block, const std::string& name, const std::string& body,
                     const std::string& properties = "")
{
    return "[" + block + "]\n{\n[Properties]\n{\nHeadline = " + name + " headline\nName = " + name + "\n" + properties +
           "}\n" + body + "}\n";
}
// Every Back line made here has the id 9, so the journal shows "chosen 9" whichever page it was
// on; tests tell the pages apart by getCurrentPage.
std::string menuBack(const std::string& name = "Back")
{
    return "[Back]\n{\nName = " + name + "\nid = 9\n}\n";
}
// The General block with every required key; lines given later override keys given twice.
std::string menuGeneral(const std::string& lines = "")
{
    return "[General]\n{\n"
           "DefaultBackground = back.tga\nNormalFont = font.tga\nNormalFontAlpha =\nSelectedFont = big.tga\n"
           "SelectedFontAlpha =\nToolTipFont = font.tga\nToolTipFontAlpha =\nMouseCursor = cursor.tga\n"
           "MouseCursorAlpha = cursor.tga\nSoundSelectionChanges = SelectionChanges\n"
           "SoundSelection = Selection\nSoundSliderMoves = SliderMoves\nMenuTextOffsetX = 320\nMenuTextOffsetY = "
           "240\nHeadlineGap = 10\n"
           "MenuPointsGap = 4\nSliderBackground =\nSliderMarker =\nSliderMarkerAlpha =\nInputBackground =\n"
           "ToggleON =\nToggleOFF =\nConfigBackground =\nScreenShotPositionX = 10\nScreenShotPositionY = 20\n"
           "ScreenShotWidth = 160\nScreenShotHeight = 120\nGrayedOutColor = (100, 110, 120)\n"
           "ToolTipPositionX = 5\nToolTipPositionY = 470\nToolTipDelay = 0.5\nUnassignedText = none\n"
           "ControlSeparatorString = \" or \"\n" +
           lines + "}\n";
}
std::string menuRoot(const std::string& body, const std::string& properties = "")
{
    return menuGeneral() + menuPage("Menu", "Root", body, properties);
}

class XMenuModeBaseTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The final 0 keeps a driver already set in the environment, so a developer can still run
        // these tests with a real one.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }

    XMenuModeBaseTest()
    {
        S_Test::useManualMixing(2, 8000);
        ConsoleTestFiles::writeFont(m_dir.path() / "menu" / "font.tga");
        // Both fonts are written by the same call, so a line keeps its height when it is selected.
        // They are separate files so that getFont tells a selected label from a normal one.
        ConsoleTestFiles::writeFont(m_dir.path() / "menu" / "big.tga");
        G_Image(8, 8).save((m_dir.path() / "menu" / "cursor.tga").string().c_str());
        G_Image(64, 48).save((m_dir.path() / "menu" / "back.tga").string().c_str());
        // Used only by the page with its own background; at 32 by 32 it fits a single tile column,
        // which the background test checks.
        G_Image(32, 32).save((m_dir.path() / "menu" / "own.tga").string().c_str());
        G_Image(16, 8).save((m_dir.path() / "menu" / "bar.tga").string().c_str());
    }
    ~XMenuModeBaseTest() override
    {
        // The menu goes first, while the renderer, audio and journal it uses still exist. Typed
        // keys and the simulated devices are shared by the whole process, so what is left of them
        // is cleared or the next test would receive it.
        m_menu.reset();
        X_InputDeviceKeyboard::flushTypedKeys();
        DInput_Test::reset();
    }

    MenuTestMode& start(const std::string& script, bool developer = false)
    {
        // Destroying the old menu first matters: the assignment below would build the new one
        // while the old still held its ID and the same object name. References from an earlier
        // menu() or current() are dead after this.
        m_menu.reset();
        m_dir.write("menu/menu.txt", script);
        m_menu = std::make_unique<MenuTestMode>(m_renderer.get(), &m_audio, developer, m_journal);
        m_menu->acquireInput();
        // A fade of zero length shows the root page at once, and the frame after it brings the
        // lines' state up to date, so tests begin with a settled page.
        m_menu->fadeIn(0.0f);
        frame();
        // Drops whatever loading and showing wrote, OnInit lines included, so a test sees only
        // what it causes. A test of the OnInit lines therefore has to build the menu itself.
        m_journal.clear();
        return *m_menu;
    }
    MenuTestMode& menu() { return *m_menu; }
    X_MenuPage& current() { return *m_menu->getCurrentPage(); }
    // A frame of the menu after the keys were typed.
    void frame(std::initializer_list<int> keys = {}, float seconds = 0.02f)
    {
        for (int key : keys) {
            // Enter carries its character as well as its key code; the other keys used here
            // produce no character for the menu and pass 0. Several keys in one call are handled
            // in order within the same frame.
            X_InputSystem::typeKey(key, key == kMenuEnter ? '\r' : 0);
        }
        // Input is updated before the menu, so keys typed above take effect in this very frame and
        // not in the next.
        X_InputSystem::update(seconds);
        m_menu->update(seconds);
    }
    MenuJournal journal()
    {
        MenuJournal taken;
        // The swap empties the shared journal, so each call returns just the lines since the last
        // one. A bare call without using the result is a way to throw earlier lines away.
        taken.swap(m_journal);
        return taken;
    }
    std::vector<std::string> labels(const X_MenuPage& shown)
    {
        std::vector<std::string> texts;
        for (int i = 0; i < shown.getLineCount(); ++i) {
            texts.push_back(shown.getLine(i)->getText()->getText().c_str());
        }
        return texts;
    }

    ScratchDir m_dir;
    // Declared after m_dir, so it is destroyed before it. The menu finds its menu/ files relative
    // to this directory, and so the scratch directory has to be the current one while a menu is
    // loaded.
    const O_FileDirectoryChange m_root{m_dir.path().string().c_str()};
    std::unique_ptr<X_RendererImplementation> m_renderer = makeRecordingRenderer();
    // The menu's sounds are those of the sample's "Menu" category.
    const X_SharedDB m_db{DF_CONTENT_DIR "/data/SharedDB"};
    X_AudioImplementation m_audio{m_db.getSoundCategories(), m_db.getMusic()};
    // Declared before the receiver and the menu, which both keep references to it; members are
    // destroyed in reverse order, so it goes last of the three.
    MenuJournal m_journal;
    MenuTestReceiver m_receiver{m_journal};
    std::unique_ptr<MenuTestMode> m_menu;
};

TEST_F(XMenuModeBaseTest, loadsTheGeneralBlockLeavesUnnamedPicturesOutAndSendsTheOnInitLinesOnceInOrder)
{
    const std::string onInit = "[OnInit]\n{\n[Message]\n{\nString = MenuTestReceiver->MTR_Record( \"first\" );\n}\n"
                               "[Message]\n{\nString = MenuTestReceiver->MTR_Record( \"second\" );\n}\n}\n";
    m_dir.write("menu/menu.txt", menuGeneral() + onInit + menuPage("Menu", "Root", menuItem("Play", 1)));
    // Built here without start(), which would clear the journal. The two lines are expected before
    // any frame has run, which shows that the constructor itself sends them.
    m_menu = std::make_unique<MenuTestMode>(m_renderer.get(), &m_audio, false, m_journal);
    EXPECT_EQ(journal(), (MenuJournal{"line first", "line second"}));
    EXPECT_TRUE(menu().getOnInitTexts().empty()) << "sent once";
    // menuGeneral names no file for these pictures. Such a picture has neither map nor material,
    // so code that draws one has to expect null.
    for (int p = 0; p < X_MenuModeBase::kPictureCount; ++p) {
        EXPECT_EQ(menu().getPictureMap(X_MenuModeBase::Picture(p)), nullptr) << p;
        EXPECT_EQ(menu().getPictureMaterial(X_MenuModeBase::Picture(p)), nullptr) << p;
    }
    EXPECT_EQ(menu().getUnassignedText(), "none");
    EXPECT_EQ(menu().getControlSeparator(), " or ");
    // The script gives three components; the fourth, alpha, is filled in as 255.
    EXPECT_EQ(menu().getGrayedColor(), G_FColor(100.0f, 110.0f, 120.0f, 255.0f));
    EXPECT_FLOAT_EQ(menu().getLineHeight(), kMenuLine);
    EXPECT_EQ(menu().getCursor()->getX(), 320.0f);
    EXPECT_EQ(menu().getCursor()->getY(), 240.0f);
    EXPECT_STREQ(menu().getSoundMessage(X_MenuModeBase::SelectionChanges)->getCategoryName(), "Menu");
    EXPECT_STREQ(menu().getSoundMessage(X_MenuModeBase::SliderMoves)->getEffectName(), "SliderMoves");

    start(menuGeneral("SliderBackground = bar.tga\nSliderMarker = bar.tga\nSliderMarkerAlpha = bar.tga\n"
                      "ToggleON = bar.tga\n") +
          menuPage("Menu", "Root", menuItem("Play", 1)));
    EXPECT_NE(menu().getPictureMaterial(X_MenuModeBase::SliderBackground), nullptr);
    EXPECT_NE(menu().getPictureMaterial(X_MenuModeBase::SliderMarker), nullptr);
    EXPECT_NE(menu().getPictureMaterial(X_MenuModeBase::ToggleOn), nullptr);
    EXPECT_EQ(menu().getPictureMaterial(X_MenuModeBase::ToggleOff), nullptr);
    // The marker has an alpha file named in the script and the slider background has none, and
    // m_alpha follows that key.
    EXPECT_TRUE(menu().getPictureMap(X_MenuModeBase::SliderMarker)->m_alpha);
    EXPECT_FALSE(menu().getPictureMap(X_MenuModeBase::SliderBackground)->m_alpha);
}

TEST_F(XMenuModeBaseTest, aBrokenDescriptionIsRefusedNamingTheFileBlockAndKeyAndLeavesNothingBehind)
{
    const std::string longName(300, 'x');
    const struct
    {
        const char* what;
        std::string script;
        // Every part has to occur somewhere in the error text. For the page background of Sub
        // inside Root, that includes the path of nested blocks, "[Menu][Menu][Properties]", so the
        // author of a script can find the right page.
        std::vector<std::string> named;
    } cases[] = {
        {"missing font",
         menuGeneral("NormalFont = gone.tga\n") + menuPage("Menu", "Root", menuItem("Play", 1)),
         {"menu.txt", "[General]", "NormalFont", "gone.tga"}},
        {"missing key without default",
         "[General]\n{\nNormalFont = font.tga\n}\n" + menuPage("Menu", "Root", ""),
         {"menu.txt", "General", "DefaultBackground"}},
        {"string beyond its buffer",
         menuGeneral("UnassignedText = " + std::string(70, 'u') + "\n") + menuPage("Menu", "Root", menuItem("Play", 1)),
         {"menu.txt", "General", "UnassignedText"}},
        {"name beyond its buffer",
         menuGeneral() + menuPage("Menu", "Root", menuItem(longName, 1)),
         {"menu.txt", "Item", "Name"}},
        {"OnInit line that does not parse",
         menuGeneral() + "[OnInit]\n{\n[Message]\n{\nString = Nobody->MTR_Record( \"a\" );\n}\n}\n" +
             menuPage("Menu", "Root", menuItem("Play", 1)),
         {"X_MenuModeBase", "Nobody"}},
        {"item line that does not parse",
         menuGeneral() + menuPage("Menu", "Root",
                                  menuItem("Play", 1,
                                           "[message]\n{\nString = "
                                           "MenuTestReceiver->Nothing();\n}\n")),
         {"X_MenuLine", "Nothing"}},
        {"block of no line kind",
         menuGeneral() + menuPage("Menu", "Root", menuItem("Play", 1) + "[Picture]\n{\n}\n"),
         {"menu.txt", "[Menu]", "Picture"}},
        {"properties not first",
         menuGeneral() + "[Menu]\n{\n" + menuItem("Play", 1) + "}\n",
         {"menu.txt", "[Menu]", "Properties"}},
        {"missing default background",
         menuGeneral("DefaultBackground = nowhere.tga\n") + menuPage("Menu", "Root", ""),
         {"menu.txt", "[General]", "DefaultBackground", "nowhere.tga"}},
        {"missing page background",
         menuGeneral() +
             menuPage("Menu", "Root", menuPage("Menu", "Sub", menuItem("Play", 1), "Background = nowhere.tga\n")),
         {"menu.txt", "[Menu][Menu][Properties]", "Background", "nowhere.tga"}},
        {"missing input-line picture",
         menuGeneral("ToggleOFF = gone.tga\n") + menuPage("Menu", "Root", menuItem("Play", 1)),
         {"menu.txt", "[General]", "ToggleOFF", "gone.tga"}},
        {"active tool tip beyond its buffer",
         menuGeneral() + menuPage("Menu", "Root",
                                  "[InputConfiguration]\n{\nName = Jump\nid = 7\nActiveToolTip = " +
                                      std::string(300, 't') + "\n}\n"),
         {"menu.txt", "InputConfiguration", "ActiveToolTip"}},
        {"missing cursor",
         menuGeneral("MouseCursorAlpha = nowhere.tga\n") + menuPage("Menu", "Root", ""),
         {"menu.txt", "MouseCursorAlpha", "nowhere.tga"}},
    };
    const bool counted = allocationsAreCounted();
    RecordingLog::instance().setEnabled(false); // its records are allocations too
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_dir.write("menu/menu.txt", c.script);
        // Taken before each refusal, since loading must leave the current directory as it was even
        // when it ends in an exception; otherwise later relative paths would point elsewhere.
        const std::os before = File.getCurrentDirectory();
        const auto refuse = [this] {
            try {
                MenuTestMode refused(m_renderer.get(), &m_audio, false, m_journal);
                ADD_FAILURE() << "accepted";
            } catch (O_Exception* e) {
                // The text is copied out at once, because the exception instance may serve again
                // for the next refusal.
                return std::string(e->getErrorMessage());
            }
            // Reached only when the broken script was accepted. The empty result then makes the
            // checks on the named parts fail too.
            return std::string();
        };
        // The first refusal may build the exception's own instance, which stays for the process.
        refuse();
        // News minus deletes is the number of blocks alive. Comparing it before and after the
        // second refusal gives what that refusal left: with 500 alive before and 500 after, left
        // is 0.
        const std::int64_t news = O_Memory::getNewCount() - O_Memory::getDeleteCount();
        refuse();
        const std::int64_t left = O_Memory::getNewCount() - O_Memory::getDeleteCount() - news;
        // A third run, made after the count was taken, so the string kept for the checks below
        // does not look like a leak.
        const std::string text = refuse();
        for (const std::string& part : c.named) {
            EXPECT_NE(text.find(part), std::string::npos) << part << " in: " << text;
        }
        EXPECT_EQ(File.getCurrentDirectory(), before);
        if (counted) {
            EXPECT_EQ(left, 0) << "nothing built is left";
        }
        // A refused menu must not have sent a sound or a script line.
        EXPECT_TRUE(m_journal.empty());
    }
    // The log is shared by the process, and other tests count its records, so it is switched on
    // again before this one ends.
    RecordingLog::instance().setEnabled(true);
}

TEST_F(XMenuModeBaseTest, linesStandCentredOnTheFirstLineHeightWithTheHeadlineAboveThem)
{
    const struct
    {
        int lines;
        int initialPosition;
        // Positions outside the lines fall back to the first: -1 of three lines and 4 of four
        // lines both select 0, while 3 is the last valid index of four and is kept.
        int selected;
    } cases[] = {{1, 0, 0}, {3, 2, 2}, {3, -1, 0}, {4, 4, 0}, {4, 3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        std::string body;
        for (int i = 0; i < c.lines; ++i) {
            body += menuItem("Line " + std::to_string(i), i);
        }
        start(menuRoot(body, "InitialPosition = " + std::to_string(c.initialPosition) + "\n"));
        // Writing L for kMenuLine, three lines give o = -1.5 L. The labels then stand at 247 - 1.5
        // L, 247 - 0.5 L and 247 + 0.5 L, and the headline at 237 - 2.5 L, one line and the
        // headline gap above the first label.
        const float o = -(float(c.lines) * kMenuLine * 0.5f);
        ASSERT_EQ(current().getLineCount(), c.lines);
        for (int k = 0; k < c.lines; ++k) {
            const P_Text* label = current().getLine(k)->getText();
            EXPECT_FLOAT_EQ(label->getX(), kMenuTextX);
            EXPECT_FLOAT_EQ(label->getY(), float(k) * kMenuLine + kMenuFirstLineY + o) << k;
            EXPECT_EQ(label->getReferencePoint(), P_BitmapInterface::REFERENCE_CENTER);
            EXPECT_EQ(label->getDrawPriority(), X_MenuModeBase::kLabelPriority);
            EXPECT_TRUE(label->isVisible());
        }
        EXPECT_FLOAT_EQ(current().getHeadline()->getX(), kMenuTextX);
        EXPECT_FLOAT_EQ(current().getHeadline()->getY(), o - kMenuLine - kMenuHeadlineGap + kMenuFirstLineY);
        EXPECT_EQ(current().getSelectedIndex(), c.selected);
        EXPECT_EQ(current().getLine(c.selected)->getText()->getFont(), menu().getSelectedFont());
    }
}

TEST_F(XMenuModeBaseTest, developerPagesTakeAPlaceOnlyWithTheDeveloperFlag)
{
    // The random headline stands between the lines of the page but must not count as one: the
    // expected labels and the height of the last line hold only if it takes no place.
    const std::string script =
        menuRoot(menuItem("First", 1) + menuPage("DeveloperMenu", "Tools", menuItem("Cheat", 2)) +
                 "[RandomHeadline]\n{\nString = "
                 "Hello\n}\n" +
                 menuItem("Last", 3));
    for (const bool developer : {false, true}) {
        SCOPED_TRACE(developer);
        start(script, developer);
        const std::vector<std::string> expected =
            developer ? std::vector<std::string>{"First", "Tools", "Last"} : std::vector<std::string>{"First", "Last"};
        EXPECT_EQ(labels(current()), expected);
        const float o = -(float(expected.size()) * kMenuLine * 0.5f);
        // The last line stands at 247 with two lines and at 247 plus half a line with three, so a
        // hidden developer page that still reserved room would show up here.
        EXPECT_FLOAT_EQ(current().getLine(int(expected.size()) - 1)->getText()->getY(),
                        float(expected.size() - 1) * kMenuLine + kMenuFirstLineY + o);
        EXPECT_EQ(current().getHeadline()->getText(), "Hello") << "the only random headline";
    }
}

TEST_F(XMenuModeBaseTest, arrowsSkipGreyedLinesAndWrapAndWithNoEnabledLineNothingIsSelected)
{
    start(menuRoot(menuItem("A", 1) + menuItem("B", 2) + menuItem("C", 3) + menuItem("D", 4)));
    // The ids 2 and 4 are B and D, which stand at the indices 1 and 3. Only the indices 0 and 2
    // can be selected in the steps below.
    menu().disabledItems = {{2, true}, {4, true}};
    frame();
    EXPECT_EQ(current().getLine(1)->getText()->getColor(), menu().getGrayedColor());
    EXPECT_EQ(current().getLine(0)->getText()->getColor(), menu().getNormalColor());
    const struct
    {
        int key;
        int selected;
    } steps[] = {{kMenuUp, 2}, {kMenuUp, 0}, {kMenuDown, 2}, {kMenuDown, 0}, {kMenuDown, 2}};
    for (const auto& step : steps) {
        frame({step.key});
        EXPECT_EQ(current().getSelectedIndex(), step.selected) << step.key;
    }
    // One sound for each key press, even where the selection passed over a grey line on the way.
    EXPECT_EQ(journal(), MenuJournal(5, "sound SelectionChanges"));

    // The selected line greyed out: the selection moves on to the next enabled one.
    menu().disabledItems = {{3, true}};
    frame();
    EXPECT_EQ(current().getSelectedIndex(), 3);

    // Lines are greyed out as the page shows, after the frame's keys.
    menu().disabledItems = {{1, true}, {2, true}, {3, true}, {4, true}};
    frame();
    frame({kMenuDown, kMenuUp, kMenuEnter, kMenuDelete});
    EXPECT_EQ(current().getSelectedLine(), nullptr);
    // The index stays where it was although no line is selected. Code that needs to know whether
    // there is a selection has to ask getSelectedLine for null and not rely on the index.
    EXPECT_EQ(current().getSelectedIndex(), 3);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(current().getLine(i)->getText()->getFont(), menu().getNormalFont()) << i;
    }
    EXPECT_TRUE(journal().empty()) << "nothing moves, nothing is chosen";
}

TEST_F(XMenuModeBaseTest, keysChooseOpenAndLeavePages)
{
    const std::string sub = menuPage("Menu", "Sub", menuItem("Inner", 7, menuRecord("inner")) + menuBack(), "id = 5\n");
    start(menuRoot(menuItem("Play", 1, menuRecord("a") + menuRecord("b")) + sub + menuBack("Root back")));
    frame({kMenuEnter});
    // This order is part of the contract: first the sound, then onItemChosen, then the item's own
    // script lines in the order of the file.
    EXPECT_EQ(journal(), (MenuJournal{"sound Selection", "chosen 1", "line a", "line b"}));

    frame({kMenuDown, kMenuEnter});
    // A sub-page is itself a line of its parent, so the current page can be compared with a line
    // of the root. Opening it plays the sound but makes no onItemChosen call, although the page
    // has the id 5.
    EXPECT_EQ(menu().getCurrentPage(), menu().getRootPage()->getLine(1));
    EXPECT_EQ(journal(), (MenuJournal{"sound SelectionChanges", "sound Selection"}));
    EXPECT_TRUE(current().getHeadline()->isVisible());
    EXPECT_FALSE(menu().getRootPage()->getHeadline()->isVisible());
    EXPECT_FALSE(menu().getRootPage()->getLine(0)->getText()->isVisible());

    for (const int key : {kMenuEscape, kMenuBackspace}) {
        // The cast holds because the second line of the root was built from a Menu block; on an
        // ordinary item it would be invalid.
        menu().setCurrentPage(static_cast<X_MenuPage*>(menu().getRootPage()->getLine(1)));
        frame({key});
        EXPECT_EQ(menu().getCurrentPage(), menu().getRootPage()) << key;
        EXPECT_EQ(journal(), (MenuJournal{"sound Selection"})) << key;
    }
    // On the root page the two keys leave the choice to onBackFromRootPage, with no sound and no
    // change of page.
    frame({kMenuEscape, kMenuBackspace});
    EXPECT_EQ(journal(), (MenuJournal{"back from root", "back from root"}));

    // The sub-page's Back line returns after telling the menu; the root's has nowhere to go.
    menu().setCurrentPage(static_cast<X_MenuPage*>(menu().getRootPage()->getLine(1)));
    frame({kMenuDown, kMenuEnter});
    EXPECT_EQ(menu().getCurrentPage(), menu().getRootPage());
    EXPECT_EQ(journal(), (MenuJournal{"sound SelectionChanges", "sound Selection", "chosen 9"}));
    // The root kept its selection on the Sub line while the sub-page was open, so one Down reaches
    // "Root back". Had it started at the top again, Enter would have opened Sub instead.
    frame({kMenuDown, kMenuEnter});
    EXPECT_EQ(menu().getCurrentPage(), menu().getRootPage());
    EXPECT_EQ(journal(), (MenuJournal{"sound SelectionChanges", "sound Selection", "chosen 9"}));

    // On this line Delete plays the selection sound but chooses nothing, while F9 goes straight to
    // onQuickLoadKey without a sound.
    frame({kMenuDelete, kMenuF9});
    EXPECT_EQ(journal(), (MenuJournal{"sound Selection", "quick load"}));

    // A greyed-out page is skipped by the selection.
    menu().disabledPages = {{5, true}};
    frame();
    EXPECT_EQ(current().getLine(1)->getText()->getColor(), menu().getGrayedColor());
    // From the last line the three presses give 0, then 2 by wrapping, then 0, passing the grey
    // page at 1 when moving up from 2.
    for (int i = 0; i < 3; ++i) {
        frame({kMenuUp});
        EXPECT_NE(current().getSelectedIndex(), 1);
    }
}

TEST_F(XMenuModeBaseTest, altEnterChoosesNothing)
{
    start(menuRoot(menuItem("Play", 1, menuRecord("a"))));
    X_InputSystem::enableAll();
    // The Alt key arrives as a window message, not as a typed key. Draining the queue after each
    // push makes sure the press or release has been taken before the next frame handles Enter.
    const auto pump = [] {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    };
    DInput_Test::setFocus(true);
    Win32_Test::pushKey(nullptr, VK_MENU, true);
    pump();
    frame({kMenuEnter});
    Win32_Test::pushKey(nullptr, VK_MENU, false);
    pump();
    EXPECT_TRUE(journal().empty());
    // The same key without Alt does choose the item, which proves that the empty journal above was
    // due to Alt and not to a lost key.
    frame({kMenuEnter});
    EXPECT_EQ(journal(), (MenuJournal{"sound Selection", "chosen 1", "line a"}));
}

TEST_F(XMenuModeBaseTest, theCursorStaysOnTheScreenAndAClickOnALabelChoosesIt)
{
    start(menuRoot(menuItem("Play", 1) + menuItem("Quit", 2)));
    X_InputSystem::enableAll();
    DInput_Test::setFocus(true);
    frame(); // the devices are taken with the focus
    const struct
    {
        int dx, dy;
        // Mouse steps count 1.25 screen units each and the result is kept within 0 to 640 and 0 to
        // 480. From 640, 480 a move of -8, -8 gives 630, 470; from 320 a move of -1000 would give
        // -930 and stops at 0.
        float x, y;
    } moves[] = {{-1000, 0, 0.0f, 240.0f},
                 {0, -1000, 0.0f, 0.0f},
                 {2000, 0, 640.0f, 0.0f},
                 {0, 2000, 640.0f, 480.0f},
                 {-8, -8, 630.0f, 470.0f}};
    for (const auto& move : moves) {
        DInput_Test::mouseMove(move.dx, move.dy);
        frame();
        EXPECT_FLOAT_EQ(menu().getCursor()->getX(), move.x) << move.dx << "," << move.dy;
        EXPECT_FLOAT_EQ(menu().getCursor()->getY(), move.y) << move.dx << "," << move.dy;
    }
    journal();

    // Onto the middle of the second label: the move selects it, the click chooses it.
    const P_Text* quit = current().getLine(1)->getText();
    // Divides by the same 1.25 to get mouse steps: from 630 to 320 is -310 / 1.25 = -248. The cast
    // drops a fraction, so the cursor may end up to 1.25 units off, which is why the middle of the
    // label is the target.
    DInput_Test::mouseMove(int((quit->getX() - 630.0f) / 1.25f), int((quit->getY() - 470.0f) / 1.25f));
    frame();
    EXPECT_EQ(current().getSelectedIndex(), 1);
    EXPECT_EQ(journal(), (MenuJournal{"sound SelectionChanges"}));
    DInput_Test::mouseButton(0, true, 1);
    frame();
    DInput_Test::mouseButton(0, false, 2);
    frame();
    // Press and release came in separate frames and yet the item is chosen once. No selection
    // sound is expected, since the earlier move already selected the label.
    EXPECT_EQ(journal(), (MenuJournal{"sound Selection", "chosen 2"}));
    DInput_Test::setFocus(false);
}

TEST_F(XMenuModeBaseTest, aLabelTakesTheMouseUpToItsBorderIncluded)
{
    start(menuRoot(menuItem("Play", 1) + menuItem("Quit", 2)));
    const P_Text* play = current().getLine(0)->getText();
    const float left = play->getLeft();
    const float top = play->getTop();
    const float right = left + play->getWidth();
    const float bottom = top + play->getHeight();
    const struct
    {
        float x, y;
        bool chosen;
    } clicks[] = {{left, top, true},           {right, bottom, true},      {left - 0.01f, top, false},
                  {right + 0.01f, top, false}, {left, top - 0.01f, false}, {right, bottom + 0.01f, false}};
    for (const auto& click : clicks) {
        // Coordinates go straight to the page because the cursor moves in steps of 1.25 and could
        // not land 0.01 beside a border. A miss that hit the other label instead would also leave
        // lines in the journal and fail.
        current().handleMouse(click.x, click.y, true, true);
        const MenuJournal expected = click.chosen ? MenuJournal{"sound Selection", "chosen 1"} : MenuJournal{};
        EXPECT_EQ(journal(), expected) << click.x << "," << click.y;
    }
}

TEST_F(XMenuModeBaseTest, theToolTipShowsOnceTheSelectionRestsAndGoesWhenItMoves)
{
    start(menuRoot(menuItem("Play", 1, "", "Starts it") + menuItem("Quiet", 2)));
    frame({}, kMenuToolTipDelay * 0.5f);
    EXPECT_FALSE(menu().getToolTip()->isVisible());
    // The resting time adds up over frames: 0.25 seconds above are below the delay of 0.5, and
    // another 0.5 takes it past.
    frame({}, kMenuToolTipDelay);
    EXPECT_TRUE(menu().getToolTip()->isVisible());
    EXPECT_EQ(menu().getToolTip()->getText(), "Starts it");
    frame({kMenuDown});
    EXPECT_FALSE(menu().getToolTip()->isVisible());
    frame({}, kMenuToolTipDelay * 2.0f);
    EXPECT_FALSE(menu().getToolTip()->isVisible()) << "a line without a tool tip shows none";
}

TEST_F(XMenuModeBaseTest, backgroundsHoldTilesOnlyWhileShownAndEveryVisitStartsAtTheRoot)
{
    start(menuRoot(menuItem("Play", 1) + menuPage("Menu", "Own", menuItem("Inner", 2), "Background = own.tga\n") +
                   menuPage("Menu", "Plain", menuItem("Inner", 3))));
    X_MenuBackground* standard = menu().getDefaultBackground();
    auto* own = static_cast<X_MenuPage*>(current().getLine(1));
    auto* plain = static_cast<X_MenuPage*>(current().getLine(2));
    EXPECT_TRUE(standard->isShown());
    EXPECT_FALSE(own->getBackground()->isShown());
    // Tiles exist only while the background is on screen, so callers have to expect null here for
    // a page that has not been visited.
    EXPECT_EQ(own->getBackground()->getTiles(), nullptr);

    menu().setCurrentPage(own);
    EXPECT_TRUE(own->getBackground()->isShown());
    EXPECT_FALSE(standard->isShown());
    ASSERT_NE(own->getBackground()->getTiles(), nullptr);
    EXPECT_EQ(own->getBackground()->getTiles()->getColumns(), 1);

    menu().setCurrentPage(menu().getRootPage());
    EXPECT_FALSE(own->getBackground()->isShown());
    EXPECT_EQ(own->getBackground()->getTiles(), nullptr);
    EXPECT_TRUE(standard->isShown());

    // Leaving from a sub-page and coming back starts at the root page.
    menu().setCurrentPage(plain);
    EXPECT_TRUE(standard->isShown());
    EXPECT_TRUE(menu().leave());
    EXPECT_FALSE(standard->isShown());
    EXPECT_FALSE(plain->getLine(0)->getText()->isVisible());
    menu().fadeIn(0.0f);
    EXPECT_EQ(menu().getCurrentPage(), menu().getRootPage());
    EXPECT_TRUE(menu().getRootPage()->getLine(0)->getText()->isVisible());
    EXPECT_FALSE(plain->getHeadline()->isVisible());
}

TEST_F(XMenuModeBaseTest, anUnchangedFrameWritesNoLabelColourOrFont)
{
    start(menuRoot(menuItem("Play", 1) + menuItem("Grey", 2)));
    menu().disabledItems = {{2, true}};
    frame();
    // Rendering clears the changed marks set while the page was first shown. Without it the checks
    // below would see those old changes rather than the ones from the next frame.
    menu().render(); // drawing takes the labels' changes
    frame();
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(current().getLine(i)->getText()->isColorChanged()) << i;
    }
    // Nothing changed: no label's glyphs are built again.
    const auto fills = [] { return RecordingLog::instance().count("fillVertexBuffer"); };
    const auto before = fills();
    menu().render();
    EXPECT_EQ(fills(), before);

    menu().disabledItems.clear();
    frame();
    EXPECT_TRUE(current().getLine(1)->getText()->isColorChanged());
    EXPECT_EQ(current().getLine(1)->getText()->getColor(), menu().getNormalColor());
    menu().render();
    frame({kMenuDown});
    // Taken after the frame but before the render, because labels rebuild their glyphs when drawn.
    // The move gives one label the normal font and the other the selected font.
    const auto moved = fills();
    menu().render();
    EXPECT_GT(fills(), moved) << "the two labels that changed fonts are built again";
}

TEST_F(XMenuModeBaseTest, randomHeadlinesArePickedEachTimeThePageShows)
{
    start(
        menuRoot(menuItem("Play", 1) + "[RandomHeadline]\n{\nString = One\n}\n[RandomHeadline]\n{\nString = Two\n}\n"));
    std::map<std::string, int> seen;
    // A fixed seed makes the 20 picks the same in each run, so the check that both texts turn up
    // cannot fail by chance.
    O_Random::seed(7);
    for (int visit = 0; visit < 20; ++visit) {
        menu().leave();
        menu().fadeIn(0.0f);
        frame();
        ++seen[current().getHeadline()->getText().c_str()];
    }
    // The size is checked before the sum because operator[] inserts a missing key. A sum of 20
    // then shows that the page's own "Root headline" was not shown on any visit.
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen["One"] + seen["Two"], 20);
}

} // namespace
