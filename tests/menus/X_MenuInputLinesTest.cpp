// The menu's input lines on menus written in code: where each kind puts its pictures and texts, how a text field
// edits and scrolls, how a slider steps and follows the mouse, how a waiting key binding keeps every key and the
// mouse from the page, how toggles and save slots show what the menu answers. A test menu answers the contract
// from its fields and journals what the lines ask of it.

#include "menus/X_MenuLine.h"
#include "menus/X_MenuModeBase.h"
#include "menus/X_MenuPage.h"

#include "audio/X_AudioImplementation.h"
#include "audio/X_AudioMessage.h"
#include "control/X_InputDeviceKeyboard.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"
#include "shareddb/X_SharedDB.h"
#include "tests/menus/ConsoleTestFiles.h"
#include "tests/modes/ModeSwitchFixture.h"
#include "tests/support/ScratchDir.h"

#include "G_Image.h"
#include "O_File.h"
#include "P_Font.h"
#include "P_Map.h"
#include "P_Material.h"
#include "P_Sprite.h"
#include "P_Text.h"
#include "S_Test.h"
#include "dinputtest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

using InputLinesJournal = std::vector<std::string>;

// Answers the contract from its fields and journals the calls that change something, and the slider sound.
class InputLinesTestMode final : public X_MenuModeBase
{
public:
    // Takes an object ID after the base is built, since sendOnInitMessages needs the allocated ID.
    // The pool holds a pointer to this object from then on, so the destructor must give the ID
    // back. The journal is kept by reference and must outlive the mode.
    InputLinesTestMode(X_VideoInterface* renderer, X_AudioImplementation* audio, InputLinesJournal& journal)
        : X_MenuModeBase(renderer, audio, nullptr, nullptr, false), m_journal(journal)
    {
        auto& pool = X_ObjectIDImplementation<InputLinesTestMode>::instance();
        m_id = pool.allocateID(this);
        pool.setName(m_id.getObjectNumber(), "InputLinesTestMode");
        sendOnInitMessages(m_id);
    }
    // Frees the ID taken in the constructor. The tests build a new mode for nearly each row, so
    // without this the pool would keep entries that point to destroyed modes.
    ~InputLinesTestMode() override { X_ObjectIDImplementation<InputLinesTestMode>::instance().freeID(m_id); }

    // Journals a sound only when its effect name is "SliderMoves", the name that inputLinesGeneral
    // gives to SoundSliderMoves. The selection sounds are dropped, so tests can compare whole
    // journals after pressing Enter or moving the selection.
    void onSound(X_AudioMessage_PlaySound& message)
    {
        if (std::string(message.getEffectName()) == "SliderMoves") {
            m_journal.push_back("slider sound");
        }
    }

    // Keeps the text and journals it with the line's id, so "Temp" from the field with id 4
    // becomes "store 4 Temp". An edit that stores twice, or too early, shows up as a wrong
    // journal.
    void setInputText(std::uint32_t id, const std::os& text) override
    {
        inputText = text;
        m_journal.push_back("store " + std::to_string(id) + " " + text);
    }
    std::os getInputText(std::uint32_t) override { return inputText; }
    // Journals each poll and answers from captureAnswer. While that is false a waiting binding
    // keeps waiting; a test sets it to true to let the next poll end the wait.
    bool captureBinding(std::uint32_t id) override
    {
        m_journal.push_back("capture " + std::to_string(id));
        return captureAnswer;
    }
    std::os getBindingText(std::uint32_t) override { return bindingText; }
    bool clearBinding(std::uint32_t id) override
    {
        m_journal.push_back("clear " + std::to_string(id));
        return true;
    }
    // Slider and toggle calls leave no journal entry; tests read the fields instead. The id is
    // ignored, so two sliders or two toggles on one page would share a single value.
    void setSliderValue(std::uint32_t, float value) override { slider = value; }
    float getSliderValue(std::uint32_t) override { return slider; }
    void setToggle(std::uint32_t, bool on) override { toggle = on; }
    bool getToggle(std::uint32_t) override { return toggle; }
    void saveToSlot(std::uint32_t slot) override { m_journal.push_back("save " + std::to_string(slot)); }
    void loadFromSlot(std::uint32_t slot) override { m_journal.push_back("load " + std::to_string(slot)); }
    // The slot number is part of the text, so a line that asks for the wrong slot shows a wrong
    // label: slot 3 gives "saved 3" here and "loaded 3" from getLoadSlotText.
    std::os getSaveSlotText(std::uint32_t slot) override { return "saved " + std::to_string(slot); }
    std::os getLoadSlotText(std::uint32_t slot) override { return "loaded " + std::to_string(slot); }
    // One material answers for every slot. Null, the default, stands for a slot with no game to
    // show.
    P_Material* getSlotThumbnail(std::uint32_t) override { return thumbnail; }
    std::pair<float, float> getSlotThumbnailExtent(std::uint32_t) override { return extent; }

    // Five characters, so an edit that starts at the text's end has its cursor at 5.
    std::os inputText = "Temp!";
    bool captureAnswer = false;
    std::os bindingText;
    float slider = 0.0f;
    bool toggle = false;
    P_Material* thumbnail = nullptr;
    std::pair<float, float> extent{0.0f, 0.0f};

private:
    // Refers to the fixture's journal, which is declared before the fixture's m_menu and so is
    // destroyed after this mode.
    InputLinesJournal& m_journal;
    X_ObjectID m_id;
};

// Ties the play-sound message to onSound. Without this registration the handler would not be
// reached and no "slider sound" would enter the journal.
X_REGISTER_MESSAGE_RECEIVER(InputLinesTestMode, X_AudioMessage_PlaySound, &InputLinesTestMode::onSound, nullptr);

namespace {
// Windows virtual key codes, as handlePageKey takes them in its first argument. The character
// typed is a separate second argument, so 'X' with 'x' types a letter while 'X' with 0 types
// nothing.
constexpr int kInputLinesBackspace = 8;
constexpr int kInputLinesEnter = 13;
constexpr int kInputLinesEscape = 27;
constexpr int kInputLinesEnd = 35;
constexpr int kInputLinesHome = 36;
constexpr int kInputLinesLeft = 37;
constexpr int kInputLinesUp = 38;
constexpr int kInputLinesRight = 39;
constexpr int kInputLinesDown = 40;
constexpr int kInputLinesDelete = 46;

// The same value as MenuTextOffsetX in inputLinesGeneral; the expected positions are reckoned from
// it, so the two must change together.
constexpr float kInputLinesX = 320.0f;
// The pictures' sizes, each its own so that a sprite sized from the wrong one shows.
constexpr int kSliderBackWidth = 100;
constexpr int kSliderBackHeight = 10;
constexpr int kMarkerSide = 8;
// Must equal SliderMarginX in inputLinesGeneral. It leaves the marker's centre 100 - 2 * 5 = 90
// units of travel on the background.
constexpr float kSliderMargin = 5.0f;

// The General block with the layout values chosen apart, and the pictures named as asked.
std::string inputLinesGeneral(const std::string& pictures)
{
    // The picture keys are first given empty values and then named again by the pictures argument,
    // whose later entries win. An empty argument thus yields a menu without these pictures.
    // Offsets, gaps and margins differ from each other nearly throughout, so a line that reads the
    // wrong key lands in the wrong place.
    return "[General]\n{\n"
           "DefaultBackground = back.tga\nNormalFont = font.tga\nNormalFontAlpha =\nSelectedFont = big.tga\n"
           "SelectedFontAlpha =\nToolTipFont = font.tga\nToolTipFontAlpha =\nMouseCursor = cursor.tga\n"
           "MouseCursorAlpha =\nSoundSelectionChanges = SelectionChanges\nSoundSelection = Selection\n"
           "SoundSliderMoves = SliderMoves\nMenuTextOffsetX = 320\nMenuTextOffsetY = 240\nHeadlineGap = 10\n"
           "MenuPointsGap = 4\nSliderOffset = 10\nSliderGap = 20\nInputOffset = 30\nInputGap = 40\n"
           "ConfigOffset = 50\nConfigGap = 60\nToggleOffset = -40\nSliderMarginX = 5\nInputMarginX = 7\n"
           "ConfigMarginX = 9\nSliderBackground =\nSliderMarker =\nSliderMarkerAlpha =\nInputBackground =\n"
           "ToggleON =\nToggleOFF =\nConfigBackground =\n" +
           pictures +
           "ScreenShotPositionX = 10\nScreenShotPositionY = 20\nScreenShotWidth = 160\nScreenShotHeight = 120\n"
           "GrayedOutColor = (100, 110, 120)\nToolTipPositionX = 5\nToolTipPositionY = 470\nToolTipDelay = 0.5\n"
           "UnassignedText = none\nControlSeparatorString = \" or \"\n}\n";
}
// Each entry needs its own newline, because the string is set between other entries of the General
// block.
const std::string kAllPictures = "SliderBackground = sliderback.tga\nSliderMarker = marker.tga\n"
                                 "SliderMarkerAlpha = marker.tga\nInputBackground = inputback.tga\n"
                                 "ToggleON = on.tga\nToggleOFF = off.tga\nConfigBackground = configback.tga\n";
std::string inputLine(const std::string& kind, int id, const std::string& keys = "")
{
    // The kind serves as both block name and label, which is why a Save line reads "Save" until a
    // slot text replaces it. Extra keys are inserted as they are before the closing brace, so they
    // must end with a newline.
    return "[" + kind + "]\n{\nName = " + kind + "\nToolTip = Plain tip\nid = " + std::to_string(id) + "\n" + keys +
           "}\n";
}
std::string inputLinesRoot(const std::string& body, const std::string& pictures = kAllPictures)
{
    return inputLinesGeneral(pictures) + "[Menu]\n{\n[Properties]\n{\nHeadline = Root\nName = Root\n}\n" + body + "}\n";
}

// A slot's thumbnail as the menu shows a saved game's: a material textured with the fixture's thumb.tga.
struct SlotThumbnail
{
    // Binds the map by address, so the map must live as long as the material is in use. Declaring
    // map before material makes it the later of the two to be destroyed.
    explicit SlotThumbnail(const std::filesystem::path& file) : map(file.string().c_str(), nullptr)
    {
        map.validate();
        material.init(1, 1);
        material.addTextureLayer(0, 0, P_Material::BLEND_OPAQUE, P_Material::FILTER_LINEAR_NONE,
                                 P_Material::ADDRESS_WRAP);
        material.setTexture(0, &map);
    }
    P_Map map;
    P_Material material;
};

class XMenuInputLinesTest : public ::testing::Test
{
protected:
    // Chooses drivers that need no screen or sound card, before the fixture's renderer and audio
    // are built. The last argument 0 leaves a driver that is already set in the environment as it
    // is.
    static void SetUpTestSuite()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }

    // Runs after the members are built, so the scratch directory already exists. The fonts and
    // pictures have to be on disk before start() builds a menu whose script names them.
    XMenuInputLinesTest()
    {
        S_Test::useManualMixing(2, 8000);
        ConsoleTestFiles::writeFont(m_dir.path() / "menu" / "font.tga");
        ConsoleTestFiles::writeFont(m_dir.path() / "menu" / "big.tga");
        // Saves an image of the given size into the menu folder. Only the size matters to these
        // tests: a sprite is expected to come out as wide and high as its file.
        const auto picture = [this](const char* name, int width, int height) {
            G_Image(width, height).save((m_dir.path() / "menu" / name).string().c_str());
        };
        picture("cursor.tga", 8, 8);
        picture("back.tga", 64, 48);
        picture("sliderback.tga", kSliderBackWidth, kSliderBackHeight);
        picture("marker.tga", kMarkerSide, kMarkerSide);
        picture("inputback.tga", 80, 12);
        picture("configback.tga", 90, 14);
        picture("on.tga", 12, 12);
        picture("off.tga", 10, 10);
        // The size sets the texel used by the slot test: 1/256 across and 1/128 down. Width and
        // height differ so that mixing up the two axes shows.
        picture("thumb.tga", 256, 128);
    }
    // Destroys the menu first, while the renderer and audio it was given still exist. The typed
    // keys and the test input are reached through static calls and are not part of the fixture, so
    // they are cleared to keep them out of the next test.
    ~XMenuInputLinesTest() override
    {
        m_menu.reset();
        X_InputDeviceKeyboard::flushTypedKeys();
        DInput_Test::reset();
    }

    // Replaces the menu with one built from the given script. The old menu goes first, and the
    // script is written before the new one is made. One frame is shown so that positions and texts
    // are set, then the journal is emptied so that tests see only what they cause themselves.
    // References taken from menu(), page() or line() before a second start must be fetched again.
    InputLinesTestMode& start(const std::string& script)
    {
        m_menu.reset();
        m_dir.write("menu/menu.txt", script);
        m_menu = std::make_unique<InputLinesTestMode>(m_renderer.get(), &m_audio, m_journal);
        m_menu->acquireInput();
        m_menu->fadeIn(0.0f);
        show();
        m_journal.clear();
        return *m_menu;
    }
    InputLinesTestMode& menu() { return *m_menu; }
    X_MenuPage& page() { return *m_menu->getCurrentPage(); }
    // Casts to a reference, so a line of another kind at this index throws std::bad_cast and fails
    // the test instead of handing back a wrong object.
    template <class Line> Line& line(int index) { return dynamic_cast<Line&>(*page().getLine(index)); }
    // The page shown for a frame of the given length, as the menu shows it after reading its keys.
    void show(float seconds = 0.02f) { page().show(seconds); }
    // Sends keys that type no character. It shows no frame, so a test that looks at scrolled text,
    // the cursor or the marker calls show() afterwards.
    void keys(std::initializer_list<int> virtualKeys)
    {
        for (int key : virtualKeys) {
            page().handlePageKey(key, 0);
        }
    }
    // Hands over the entries so far and leaves the journal empty, so each check covers only what
    // happened since the last one. Calling it without using the result simply discards entries.
    InputLinesJournal journal()
    {
        InputLinesJournal taken;
        taken.swap(m_journal);
        return taken;
    }

    // The order of these members matters, as they are built from top to bottom and destroyed in
    // reverse. The directory must exist before m_root changes into it, m_db must exist before
    // m_audio reads its categories and music, and m_menu comes last because it uses the renderer,
    // the audio and the journal.
    ScratchDir m_dir;
    const O_FileDirectoryChange m_root{m_dir.path().string().c_str()};
    std::unique_ptr<X_RendererImplementation> m_renderer = makeRecordingRenderer();
    const X_SharedDB m_db{DF_CONTENT_DIR "/data/SharedDB"};
    X_AudioImplementation m_audio{m_db.getSoundCategories(), m_db.getMusic()};
    InputLinesJournal m_journal;
    std::unique_ptr<InputLinesTestMode> m_menu;
};

// Puts one line of each kind on a page and compares anchor, position, draw priority and size with
// sums of the layout values, written out per term so that a wrong term can be recognised.
TEST_F(XMenuInputLinesTest, eachKindPlacesItsLabelPicturesAndTextsAsTheLayoutSays)
{
    start(inputLinesRoot(inputLine("InputField", 1) + inputLine("InputConfiguration", 2) + inputLine("Slider", 3) +
                         inputLine("Toggle", 4) + inputLine("Save", 5)));
    // The first line's label gives the base height; line n is expected n line heights below it, so
    // the toggle at index 3 sits at y0 + 3 * step.
    const float y0 = page().getLine(0)->getText()->getY();
    const float step = menu().getLineHeight();
    // A slider's label ends a space of the selected font short of its bar.
    const float selectedSpace = float(menu().getSelectedFont()->getAdvance(' '));
    // A null of the elements' own base type, so that ASSERT_NE compares two pointers of the same
    // type.
    const P_BitmapInterface* none = nullptr;
    // Each x is the text offset, the kind's offset and half its gap. The field gives 320 + 30 + 40
    // / 2 = 370, where its label ends and its background starts, with the value 7 further at 377.
    // The binding's label ends at 320 + 50 + 30 = 400, but its background starts half a gap to the
    // left of the offset, at 340. The slider's bar starts at 340 and its marker stands at 345 for
    // value 0. The thumbnail takes its place and size from the ScreenShot keys.
    const struct
    {
        const char* what;
        const P_BitmapInterface* element;
        int anchor;
        float x, y;
        int priority;
        float width, height; // of a picture, sized as its map when shown
    } rows[] = {
        {"field label", line<X_MenuInputField>(0).getText(), P_BitmapInterface::REFERENCE_RIGHT_MIDDLE, 320 + 30 + 20,
         y0, 195, 0, 0},
        {"field background", line<X_MenuInputField>(0).getBackground(), P_BitmapInterface::REFERENCE_LEFT_MIDDLE,
         320 + 30 + 20, y0, 194, 80, 12},
        {"field value", line<X_MenuInputField>(0).getValueText(), P_BitmapInterface::REFERENCE_LEFT_MIDDLE,
         320 + 30 + 20 + 7, y0, 195, 0, 0},
        {"binding label", line<X_MenuInputConfig>(1).getText(), P_BitmapInterface::REFERENCE_RIGHT_MIDDLE,
         320 + 50 + 30, y0 + step, 195, 0, 0},
        {"binding background", line<X_MenuInputConfig>(1).getBackground(), P_BitmapInterface::REFERENCE_LEFT_MIDDLE,
         320 + 50 - 30, y0 + step, 194, 90, 14},
        {"binding text", line<X_MenuInputConfig>(1).getBindingText(), P_BitmapInterface::REFERENCE_LEFT_MIDDLE,
         320 + 50 + 30 + 9, y0 + step, 195, 0, 0},
        {"slider label", line<X_MenuSlider>(2).getText(), P_BitmapInterface::REFERENCE_RIGHT_MIDDLE,
         320 + 10 + 10 - selectedSpace, y0 + 2 * step, 195, 0, 0},
        {"slider background", line<X_MenuSlider>(2).getBackground(), P_BitmapInterface::REFERENCE_LEFT_MIDDLE,
         320 + 10 + 10, y0 + 2 * step, 194, kSliderBackWidth, kSliderBackHeight},
        {"slider marker at 0", line<X_MenuSlider>(2).getMarker(), P_BitmapInterface::REFERENCE_CENTER,
         320 + 10 + 10 + kSliderMargin, y0 + 2 * step, 195, kMarkerSide, kMarkerSide},
        {"toggle label stays centred", line<X_MenuToggle>(3).getText(), P_BitmapInterface::REFERENCE_CENTER,
         kInputLinesX, y0 + 3 * step, 195, 0, 0},
        {"toggle off", line<X_MenuToggle>(3).getOffSprite(), P_BitmapInterface::REFERENCE_CENTER, 320 - 40,
         y0 + 3 * step, 196, 10, 10},
        {"thumbnail", line<X_MenuSave>(4).getThumbnail(), P_BitmapInterface::REFERENCE_TOP_LEFT, 10, 20, 194, 160, 120},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_NE(row.element, none);
        EXPECT_EQ(row.element->getReferencePoint(), row.anchor);
        EXPECT_FLOAT_EQ(row.element->getX(), row.x);
        EXPECT_FLOAT_EQ(row.element->getY(), row.y);
        EXPECT_EQ(row.element->getDrawPriority(), row.priority);
        // Texts carry a width of 0 in the table, and their size is not compared.
        if (row.width > 0) {
            EXPECT_FLOAT_EQ(row.element->getWidth(), row.width);
            EXPECT_FLOAT_EQ(row.element->getHeight(), row.height);
        }
    }
    EXPECT_TRUE(line<X_MenuInputField>(0).getBackground()->isEnabled());
    EXPECT_TRUE(line<X_MenuSlider>(2).getMarker()->isEnabled());
    // The mode's toggle starts as false, so the picture for off is the one shown.
    EXPECT_FALSE(line<X_MenuToggle>(3).getOnSprite()->isEnabled());
    EXPECT_FALSE(line<X_MenuSave>(4).getThumbnail()->isEnabled()) << "no thumbnail for the slot";

    // Leaving the page hides every part of every line.
    page().hidePage(true);
    // Texts are asked for isVisible and pictures for isEnabled, since the two kinds of element are
    // hidden through different states.
    EXPECT_FALSE(line<X_MenuInputField>(0).getValueText()->isVisible());
    EXPECT_FALSE(line<X_MenuInputConfig>(1).getBackground()->isEnabled());
    EXPECT_FALSE(line<X_MenuSlider>(2).getMarker()->isEnabled());
    EXPECT_FALSE(line<X_MenuToggle>(3).getOffSprite()->isEnabled());

    // Pictures menu.txt does not name are left out, and the lines still show and work.
    start(inputLinesRoot(inputLine("InputField", 1) + inputLine("InputConfiguration", 2) + inputLine("Slider", 3) +
                             inputLine("Toggle", 4),
                         ""));
    // The empty picture entries of the General block stand here, and a line then has no sprite at
    // all: callers of these getters must expect null.
    EXPECT_EQ(line<X_MenuInputField>(0).getBackground(), nullptr);
    EXPECT_EQ(line<X_MenuInputConfig>(1).getBackground(), nullptr);
    EXPECT_EQ(line<X_MenuSlider>(2).getBackground(), nullptr);
    EXPECT_EQ(line<X_MenuSlider>(2).getMarker(), nullptr);
    EXPECT_EQ(line<X_MenuToggle>(3).getOnSprite(), nullptr);
    show();
    EXPECT_TRUE(line<X_MenuInputField>(0).getValueText()->isVisible());
    // Steps the slider directly, as the selection is on the first line and a Right key would go
    // there.
    line<X_MenuSlider>(2).change(1);
    EXPECT_GT(menu().slider, 0.0f) << "a slider without pictures steps by keys";
    // The point at x 350 would lie on the bar from 340 to 440 if there were one. Without a
    // background the slider has no area to press, so the event is not taken.
    EXPECT_FALSE(line<X_MenuSlider>(2).mouseEvent(kInputLinesX + 30, y0 + 2 * step, true, true));
}

// Runs each row as one complete edit: Enter starts it with the cursor behind the last character,
// the row's keys change it, and a second Enter stores it. Nothing may reach the menu in between.
TEST_F(XMenuInputLinesTest, aTextFieldEditsItsTextWithTheKeysAndStoresItWithEnterOrEscape)
{
    // The character code that Ctrl+A produces. Codes of this kind must not enter the text,
    // although they arrive with a nonzero character.
    const int ctrlA = 1;
    const int unprintable = ConsoleTestFiles::kUnprintable;
    // In the row with two Left keys the cursor goes from 5 to 3, and x goes in there: "Tem" + "x"
    // + "p!", with the cursor behind it at 4. Backspace takes the character before the cursor and
    // Delete the one after, so each does nothing at its own end of the text.
    const struct
    {
        const char* what;
        std::vector<std::pair<int, int>> keys; // virtual key, character
        std::string text;
        int cursor;
    } rows[] = {
        {"backspace at the end", {{kInputLinesBackspace, 8}}, "Temp", 4},
        {"backspace at 0", {{kInputLinesHome, 0}, {kInputLinesBackspace, 8}}, "Temp!", 0},
        {"delete at the end", {{kInputLinesDelete, 0}}, "Temp!", 5},
        {"delete at 0", {{kInputLinesHome, 0}, {kInputLinesDelete, 0}}, "emp!", 0},
        {"home then end", {{kInputLinesHome, 0}, {kInputLinesEnd, 0}}, "Temp!", 5},
        {"left twice and a character", {{kInputLinesLeft, 0}, {kInputLinesLeft, 0}, {'X', 'x'}}, "Temxp!", 4},
        {"right beyond the end", {{kInputLinesRight, 0}, {kInputLinesRight, 0}}, "Temp!", 5},
        {"left beyond 0", {{kInputLinesHome, 0}, {kInputLinesLeft, 0}}, "Temp!", 0},
        {"a control character", {{'A', ctrlA}}, "Temp!", 5},
        {"a character the font lacks", {{0xC0, unprintable}}, "Temp!", 5},
        {"a key without character", {{0x70, 0}}, "Temp!", 5},
    };
    start(inputLinesRoot(inputLine("InputField", 4)));
    auto& field = line<X_MenuInputField>(0);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The previous row stored its edited text, so the starting text is set again for each row.
        menu().inputText = "Temp!";
        keys({kInputLinesEnter});
        ASSERT_TRUE(field.isEditing());
        EXPECT_EQ(field.getCursorPosition(), 5);
        for (const auto& [key, character] : row.keys) {
            page().handlePageKey(key, character);
        }
        EXPECT_EQ(field.getEditedText(), row.text);
        EXPECT_EQ(field.getCursorPosition(), row.cursor);
        EXPECT_EQ(menu().inputText, "Temp!") << "nothing stored while editing";
        keys({kInputLinesEnter});
        EXPECT_FALSE(field.isEditing());
        // Compares the whole journal, so exactly one store is expected, even for a row that
        // changed nothing.
        EXPECT_EQ(journal(), InputLinesJournal{"store 4 " + row.text});
    }

    // Escape stores as Enter does and leaves the page where it is; the fonts follow the editing.
    keys({kInputLinesEnter});
    EXPECT_EQ(field.getValueText()->getFont(), menu().getSelectedFont());
    EXPECT_TRUE(field.getCursorText()->isVisible());
    // The last row left "Temp!" in the menu, so typing q at the end makes the text that Escape is
    // expected to store.
    page().handlePageKey('Q', 'q');
    keys({kInputLinesEscape});
    EXPECT_EQ(journal(), InputLinesJournal{"store 4 Temp!q"});
    EXPECT_FALSE(field.isEditing());
    EXPECT_EQ(field.getValueText()->getFont(), menu().getNormalFont());
    EXPECT_FALSE(field.getCursorText()->isVisible());

    // While editing the page takes no key and the mouse is kept away.
    keys({kInputLinesEnter});
    keys({kInputLinesUp, kInputLinesDown});
    EXPECT_TRUE(field.isEditing());
    EXPECT_TRUE(field.handleKey(0, 0, true));
}

// The shown part starts at cursor + 3 - InputLength, but not below 0, and runs for at most
// InputLength characters.
TEST_F(XMenuInputLinesTest, aLongTextScrollsSoThatTheCursorStaysThreeBeforeTheRightEndAndTheCursorBlinks)
{
    start(inputLinesRoot(inputLine("InputField", 1, "InputLength = 10\n")));
    auto& field = line<X_MenuInputField>(0);
    const std::string text = "abcdefghijklmnopqrstuvwxyz0123";
    menu().inputText = text;
    show();
    EXPECT_EQ(field.getValueText()->getText(), "abcdefghij") << "not editing: the first InputLength characters";

    keys({kInputLinesEnter});
    show();
    const P_Text* value = field.getValueText();
    // With 30 characters and a length of 10, End puts the cursor at 30 and the start at 30 + 3 -
    // 10 = 23, which shows "xyz0123". Left gives cursor 29 and start 22, so "wxyz0123" with seven
    // characters before the cursor. At 0 and 1 the sum is negative and the text shows from its
    // beginning.
    const struct
    {
        int key;
        std::string shown;
        std::string beforeCursor;
    } rows[] = {
        {kInputLinesEnd, "xyz0123", "xyz0123"},
        {kInputLinesLeft, "wxyz0123", "wxyz012"},
        {kInputLinesHome, "abcdefghij", ""},
        {kInputLinesRight, "abcdefghij", "a"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        keys({row.key});
        show();
        EXPECT_EQ(value->getText(), row.shown);
        // The cursor is a text of its own, placed by the measured width of the shown characters
        // before it. Characters scrolled out on the left do not count.
        EXPECT_FLOAT_EQ(field.getCursorText()->getX(),
                        value->getX() + value->getViewportSize(row.beforeCursor.c_str()).x);
        EXPECT_FLOAT_EQ(field.getCursorText()->getY(), value->getY());
    }

    // The cursor prints "|" and nothing by turns, every 0.3 s; choosing the field again starts with "|".
    keys({kInputLinesEnter, kInputLinesEnter});
    // Since editing began, the times add up to 0, 0.2, 0.35, 0.55, 0.65 and 1.3 s. The cursor
    // shows from 0 to 0.3, from 0.6 to 0.9 and from 1.2 to 1.5. The last frame passes two changes
    // at once, at 0.9 and 1.2, so a blink that switched just once per frame would fail there.
    const struct
    {
        float seconds;
        const char* cursor;
    } blinks[] = {{0.0f, "|"}, {0.2f, "|"}, {0.15f, ""}, {0.2f, ""}, {0.1f, "|"}, {0.65f, "|"}};
    for (const auto& blink : blinks) {
        show(blink.seconds);
        EXPECT_EQ(field.getCursorText()->getText(), blink.cursor) << blink.seconds;
    }
}

// The scroll keeps the cursor three characters before the field's right end: a field of fewer than three characters
// starts past the cursor, at the text's end or beyond it, and then shows what lies from its start (nothing beyond
// the end) with the cursor at its left edge. Each width with the cursor at the end (where editing starts), at the
// start and in the middle of the text, each shown through the page's frame.
TEST_F(XMenuInputLinesTest, aFieldOfAnyWidthShowsTheTextFromWhereItsScrollStartsWithTheCursorAtItsPlace)
{
    const std::string text = "abcdefghijkl";
    struct Place
    {
        std::string shown;
        std::string beforeCursor;
    };
    // The start is again cursor + 3 - InputLength, not below 0. For length 1 it is 14 with the
    // cursor at 12, beyond the text, so nothing shows; with the cursor at 0 it is 2 and shows "c",
    // at 6 it is 8 and shows "i". For length 12 the end gives start 3 and the middle -3, which
    // becomes 0. The largest int checks that the sums hold for an extreme width.
    const struct
    {
        int inputLength;
        std::string notEditing;
        Place atEnd, atStart, inMiddle; // the cursor at 12, 0 and 6
    } rows[] = {
        {0, "", {"", ""}, {"", ""}, {"", ""}},
        {1, "a", {"", ""}, {"c", ""}, {"i", ""}},
        {2, "ab", {"", ""}, {"bc", ""}, {"hi", ""}},
        {3, "abc", {"", ""}, {"abc", ""}, {"ghi", ""}},
        {12, text, {"defghijkl", "defghijkl"}, {text, ""}, {text, "abcdef"}},
        {2147483647, text, {text, text}, {text, ""}, {text, "abcdef"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.inputLength);
        start(inputLinesRoot(inputLine("InputField", 1, "InputLength = " + std::to_string(row.inputLength) + "\n")));
        auto& field = line<X_MenuInputField>(0);
        const P_Text* value = field.getValueText();
        menu().inputText = text;
        show();
        EXPECT_EQ(value->getText(), row.notEditing);

        // The steps build on each other within a single edit: Enter leaves the cursor at 12, Home
        // takes it to 0, and six Rights bring it to 6. Changing their order changes the expected
        // cursors.
        const struct
        {
            const char* where;
            std::vector<int> keys;
            int cursor;
            const Place& place;
        } steps[] = {
            {"at the end", {kInputLinesEnter}, 12, row.atEnd},
            {"at the start", {kInputLinesHome}, 0, row.atStart},
            {"in the middle", std::vector<int>(6, kInputLinesRight), 6, row.inMiddle},
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(step.where);
            for (const int key : step.keys) {
                page().handlePageKey(key, 0);
            }
            ASSERT_EQ(field.getCursorPosition(), step.cursor);
            // Taking a substring from a start beyond the end throws in the standard library, and a
            // start of 14 in a text of 12 would do so. An exception here ends the test with the
            // row and step named by the traces.
            ASSERT_NO_THROW(show());
            EXPECT_EQ(value->getText(), step.place.shown);
            EXPECT_FLOAT_EQ(field.getCursorText()->getX(),
                            value->getX() + value->getViewportSize(step.place.beforeCursor.c_str()).x);
            EXPECT_FLOAT_EQ(field.getCursorText()->getY(), value->getY());
        }
        // Ends the edit. The full text must be stored, however little of it the field showed.
        keys({kInputLinesEnter});
        EXPECT_EQ(journal(), InputLinesJournal{"store 1 " + text});
    }
}

// One step is 1 / (Ticks - 1) of the range, and the result is held between 0 and 1.
TEST_F(XMenuInputLinesTest, aSliderStepsByItsTicksAndSoundsOnlyWhenTheValueMoves)
{
    // Five ticks make steps of 0.25, so 0.5 goes to 0.75. From 0.9 the step would reach 1.15 and
    // stops at 1.0; the value still moved, so it sounds. At either end a step outward changes
    // nothing and stays silent. Ticks of 0 and 1 leave no distance to divide, and one step then
    // crosses the whole range.
    const struct
    {
        const char* ticks;
        float from;
        int step;
        float to;
        bool sound;
    } rows[] = {
        {"Ticks = 1\n", 0.0f, 1, 1.0f, true},   {"Ticks = 0\n", 1.0f, -1, 0.0f, true},
        {"Ticks = 5\n", 0.5f, 1, 0.75f, true},  {"Ticks = 5\n", 0.5f, -1, 0.25f, true},
        {"Ticks = 5\n", 0.0f, -1, 0.0f, false}, {"Ticks = 5\n", 1.0f, 1, 1.0f, false},
        {"Ticks = 5\n", 0.9f, 1, 1.0f, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.ticks) + std::to_string(row.from));
        start(inputLinesRoot(inputLine("Slider", 1, row.ticks)));
        menu().slider = row.from;
        keys({row.step > 0 ? kInputLinesRight : kInputLinesLeft});
        EXPECT_FLOAT_EQ(menu().slider, row.to);
        EXPECT_EQ(journal(), row.sound ? InputLinesJournal{"slider sound"} : InputLinesJournal{});
    }
    // Looks at the menu of the last row, which was started with Ticks = 5.
    EXPECT_EQ(line<X_MenuSlider>(0).getTicks(), 5);

    // The marker stands at the value within the background's margins.
    start(inputLinesRoot(inputLine("Slider", 1, "Ticks = 5\n")));
    const auto& slider = line<X_MenuSlider>(0);
    // With the background at 340 the marker's centre stands at 345, 367.5 and 435. The value is
    // set in the menu directly, and the shown frame is what moves the marker.
    for (const float value : {0.0f, 0.25f, 1.0f}) {
        menu().slider = value;
        show();
        EXPECT_FLOAT_EQ(slider.getMarker()->getX(),
                        slider.getBackground()->getX() + kSliderMargin + value * (kSliderBackWidth - 2 * kSliderMargin))
            << value;
        EXPECT_FLOAT_EQ(slider.getMarker()->getY(), slider.getBackground()->getY());
    }
}

// Of the last two arguments of mouseEvent, the first is a fresh press and the second the button
// being held: true and true press, false and true drag, false and false let go. The answer says
// whether the slider keeps the event for itself.
TEST_F(XMenuInputLinesTest, aDraggedMarkerMovesOneTickPerFrameTowardTheCursorAndAClickBesideItStepsOnce)
{
    start(inputLinesRoot(inputLine("Slider", 1, "Ticks = 10\n")));
    auto& slider = line<X_MenuSlider>(0);
    // Ten ticks span nine steps. Over the marker's 90 units of travel one tick is 10 units wide.
    const float tick = 1.0f / 9.0f;
    show();
    const float y = slider.getBackground()->getY();
    const float right = slider.getBackground()->getX() + kSliderBackWidth;

    // A press on the marker starts the drag; the cursor far to the right pulls one tick per frame.
    EXPECT_TRUE(slider.mouseEvent(slider.getMarker()->getX() + 2.0f, y + 2.0f, true, true));
    // The press is 2 units from the marker's centre, less than the 5 units of half a tick, so the
    // drag starts without moving the value.
    EXPECT_TRUE(slider.isDragging());
    EXPECT_FLOAT_EQ(menu().slider, 0.0f) << "on the marker: within half a tick";
    // The cursor is held beyond the bar and below it, yet the value gains one tick per round: 1/9,
    // 2/9, 3/9. It neither jumps to the cursor nor stops because the cursor left the slider.
    for (int frame = 1; frame <= 3; ++frame) {
        show();
        EXPECT_TRUE(slider.mouseEvent(right + 50.0f, y + 40.0f, false, true)) << "dragging goes on off the slider";
        EXPECT_NEAR(menu().slider, frame * tick, 1e-5f) << frame;
    }
    // Let go: the drag ends where it was.
    EXPECT_FALSE(slider.mouseEvent(right + 50.0f, y, false, false));
    EXPECT_FALSE(slider.isDragging());
    EXPECT_NEAR(menu().slider, 3 * tick, 1e-5f);

    // A click on the background beside the marker steps once toward it, and leaves the click to the page.
    show();
    // The marker now stands at 345 + 3 * 10 = 375 and is 8 wide, so a press at 341 is beside it on
    // the left and takes the value from 3/9 to 2/9. The show() before it matters, as it brings the
    // marker to the value the drag left.
    EXPECT_FALSE(slider.mouseEvent(slider.getBackground()->getX() + 1.0f, y, true, true));
    EXPECT_NEAR(menu().slider, 2 * tick, 1e-5f);
    // Off the background, or without a press, nothing.
    EXPECT_FALSE(slider.mouseEvent(right + 1.0f, y, true, true));
    EXPECT_FALSE(slider.mouseEvent(slider.getBackground()->getX() + 1.0f, y, false, true));
    EXPECT_NEAR(menu().slider, 2 * tick, 1e-5f);
}

// Follows one binding through its states: Enter starts the wait, each key then polls
// captureBinding while that answers false, and a true answer returns the line to normal use.
TEST_F(XMenuInputLinesTest, aWaitingKeyBindingTakesEveryKeyAndTheMouseUntilTheCaptureEnds)
{
    start(inputLinesRoot(inputLine("InputConfiguration", 7, "ActiveToolTip = Press a key\n") + inputLine("Toggle", 8)));
    auto& binding = line<X_MenuInputConfig>(0);
    // The control character and the one the font lacks are each shown as a question mark, so the
    // text keeps its length. The menu's own string is not changed by this.
    menu().bindingText = std::string("Q or \x01") + char(ConsoleTestFiles::kUnprintable);
    show();
    EXPECT_EQ(binding.getBindingText()->getText(), "Q or ??") << "characters the font lacks";
    EXPECT_EQ(binding.getToolTip(), "Plain tip");

    keys({kInputLinesEnter});
    ASSERT_TRUE(binding.isWaiting());
    EXPECT_EQ(binding.getBindingText()->getFont(), menu().getSelectedFont());
    EXPECT_EQ(binding.getToolTip(), "Press a key");
    // Drops anything journaled by starting the wait, so that the next check counts just the polls
    // of the five keys.
    journal();

    // Keys the page would use go to the capture poll, which keeps waiting; the page stays as it is.
    keys({kInputLinesEscape, kInputLinesDelete, kInputLinesDown, kInputLinesLeft, 0});
    // One poll for each key, including 0, which is no key at all. Delete adds no "clear 7",
    // because a waiting line does not act on it.
    EXPECT_EQ(journal(), InputLinesJournal(5, "capture 7"));
    EXPECT_EQ(menu().getCurrentPage(), menu().getRootPage());
    EXPECT_EQ(page().getSelectedIndex(), 0);
    // The mouse is kept from the page: a click on the toggle's label chooses nothing.
    const P_Text* toggle = page().getLine(1)->getText();
    // The click goes through the page to the middle of the toggle's label, where it would
    // otherwise switch the toggle and could move the selection.
    page().handleMouse(toggle->getX(), toggle->getY(), true, true);
    EXPECT_FALSE(menu().toggle);
    EXPECT_EQ(page().getSelectedIndex(), 0);
    binding.clear();
    EXPECT_TRUE(journal().empty()) << "no clearing while waiting";

    // The capture ends: the wait ends, the tool tip starts over, the text takes the normal font.
    menu().update(1.0f);
    // The update of one second is longer than the ToolTipDelay of 0.5, so the tip is up, and it is
    // the ActiveToolTip because the line is still waiting.
    EXPECT_TRUE(menu().getToolTip()->isVisible());
    EXPECT_EQ(menu().getToolTip()->getText(), "Press a key");
    journal();
    // Lets the next poll succeed. The key 0 that follows is enough to trigger it, so a capture can
    // end without any key reaching the page.
    menu().captureAnswer = true;
    keys({0});
    EXPECT_FALSE(binding.isWaiting());
    EXPECT_FALSE(menu().getToolTip()->isVisible());
    EXPECT_EQ(binding.getBindingText()->getFont(), menu().getNormalFont());
    EXPECT_EQ(binding.getToolTip(), "Plain tip");
    keys({kInputLinesDelete});
    // The first entry is the poll that ended the wait. The second shows that Delete works again
    // once the line no longer waits.
    EXPECT_EQ(journal(), (InputLinesJournal{"capture 7", "clear 7"}));
    keys({kInputLinesDown});
    EXPECT_EQ(page().getSelectedIndex(), 1);
}

// Covers both states with both pictures, with only the one for on and with only the one for off. A
// state whose picture is missing shows nothing; the other state's picture must not stand in for
// it.
TEST_F(XMenuInputLinesTest, aToggleShowsThePictureOfItsStateAndOnlyThePicturesThatExist)
{
    const struct
    {
        const char* pictures;
        bool on;
        bool onShown;
        bool offShown;
    } rows[] = {
        {"ToggleON = on.tga\nToggleOFF = off.tga\n", true, true, false},
        {"ToggleON = on.tga\nToggleOFF = off.tga\n", false, false, true},
        {"ToggleON = on.tga\n", true, true, false},
        {"ToggleON = on.tga\n", false, false, false},
        {"ToggleOFF = off.tga\n", true, false, false},
        {"ToggleOFF = off.tga\n", false, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.pictures) + (row.on ? "on" : "off"));
        start(inputLinesRoot(inputLine("Back", 1) + inputLine("Toggle", 2), row.pictures));
        const auto& toggle = line<X_MenuToggle>(1);
        menu().toggle = row.on;
        show();
        // A picture that is not named has no sprite, so the pointer is tested before it is asked
        // whether it is enabled.
        EXPECT_EQ(toggle.getOnSprite() && toggle.getOnSprite()->isEnabled(), row.onShown);
        EXPECT_EQ(toggle.getOffSprite() && toggle.getOffSprite()->isEnabled(), row.offShown);

        // A press inside the shown picture switches the value; one where no picture shows does nothing.
        const float x = kInputLinesX - 40.0f + 3.0f;
        // The point is 3 units off the picture's centre in both directions, at x 283 for a centre
        // of 280. That is inside both pictures, whose half sizes are 6 and 5.
        const float y = toggle.getText()->getY() - 3.0f;
        page().handleMouse(x, y, true, true);
        // The value flips if either picture was shown and stays as it was otherwise. The rows
        // "on.tga" with off and "off.tga" with on are the ones that must not change.
        EXPECT_EQ(menu().toggle, row.onShown || row.offShown ? !row.on : row.on);
    }
}

// A slot counts as having a game to show only when the menu gives a material that also has a
// texture. Just then do its lines take the slot text, and the selected one its picture.
TEST_F(XMenuInputLinesTest, slotsShowTheThumbnailInsetByATexelAndTheSlotTextOnlyWhenTheMenuHasOne)
{
    SlotThumbnail slot(m_dir.path() / "menu" / "thumb.tga");
    P_Material& withTexture = slot.material;
    // Prepared like the real one but never given a texture. A check for a null material alone
    // would take it for a thumbnail.
    P_Material withoutTexture;
    withoutTexture.init(1, 1);

    start(inputLinesRoot(inputLine("Save", 3) + inputLine("Load", 4)));
    // The row with a thumbnail comes last because a label keeps its slot text once it has taken
    // it; earlier rows must still find the plain "Save" and "Load".
    const struct
    {
        const char* what;
        P_Material* material;
        bool thumbnail;
    } rows[] = {{"no thumbnail", nullptr, false},
                {"a material without texture", &withoutTexture, false},
                {"a thumbnail", &withTexture, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        menu().thumbnail = row.material;
        // The part of the texture that holds the picture: its left half and upper three quarters.
        // The corners checked below are measured from this part, not from the full texture.
        menu().extent = {0.5f, 0.75f};
        show();
        EXPECT_EQ(line<X_MenuSave>(0).getText()->getText(), row.thumbnail ? "saved 3" : "Save");
        EXPECT_EQ(line<X_MenuLoad>(1).getText()->getText(), row.thumbnail ? "loaded 4" : "Load");
        EXPECT_EQ(line<X_MenuSave>(0).getThumbnail()->isEnabled(), row.thumbnail) << "the selected slot";
        // Both slots get the same material, and both labels change. The picture belongs to the
        // selected line, so the load line's must stay off.
        EXPECT_FALSE(line<X_MenuLoad>(1).getThumbnail()->isEnabled()) << "not selected";
    }
    const P_Sprite* thumbnail = line<X_MenuSave>(0).getThumbnail();
    EXPECT_EQ(thumbnail->getMaterial(), &withTexture);
    // One texel of the 256 by 128 map. The left edge moves in to 1/256 and the right one to 0.5 -
    // 1/256 = 127/256; the bottom one ends at 0.75 - 1/128 = 95/128. With linear filtering,
    // coordinates right on the edge would blend in texels from outside the picture's part.
    const float u0 = 1.0f / 256.0f;
    const float v0 = 1.0f / 128.0f;
    const struct
    {
        int corner;
        float u, v;
    } corners[] = {{P_Sprite::CORNER_TOP_LEFT, u0, v0},
                   {P_Sprite::CORNER_TOP_RIGHT, 0.5f - u0, v0},
                   {P_Sprite::CORNER_BOTTOM_RIGHT, 0.5f - u0, 0.75f - v0},
                   {P_Sprite::CORNER_BOTTOM_LEFT, u0, 0.75f - v0}};
    for (const auto& corner : corners) {
        EXPECT_FLOAT_EQ(thumbnail->getTextureCoordinate(corner.corner).x, corner.u) << corner.corner;
        EXPECT_FLOAT_EQ(thumbnail->getTextureCoordinate(corner.corner).y, corner.v) << corner.corner;
    }

    // The slot lost its game: the label keeps the last text, the thumbnail goes.
    menu().thumbnail = nullptr;
    // The next frame asks the menu again, so the lost thumbnail is noticed without building a new
    // menu, and the sprite pointer taken above is still the one to look at.
    show();
    EXPECT_EQ(line<X_MenuSave>(0).getText()->getText(), "saved 3");
    EXPECT_FALSE(thumbnail->isEnabled());

    // Choosing a slot saves or loads it.
    keys({kInputLinesEnter, kInputLinesDown, kInputLinesEnter});
    // Choosing the load line still asks the menu to load, although its slot has no thumbnail at
    // this point. The line passes the request on and does not refuse it.
    EXPECT_EQ(journal(), (InputLinesJournal{"save 3", "load 4"}));
    page().hidePage(true);
    EXPECT_FALSE(line<X_MenuLoad>(1).getText()->isVisible());
}

// While its slot shows no game a load line offers no load: its tip is its EmptyToolTip, which choosing the line
// (still asking the menu for the load) puts up at once. A slot with a game, or a line without an EmptyToolTip, keeps
// the line's own tip.
TEST_F(XMenuInputLinesTest, aLoadLineWhoseSlotShowsNoGameSaysSoInItsTipAndAtOnceWhenChosen)
{
    SlotThumbnail slot(m_dir.path() / "menu" / "thumb.tga");
    P_Material& withTexture = slot.material;

    // Two load lines that differ in their EmptyToolTip: the first names one and the second does
    // not, so the second shows what happens without it.
    start(inputLinesRoot(inputLine("Load", 4, "EmptyToolTip = Nothing saved here\n") + inputLine("Load", 5)));
    const struct
    {
        const char* what;
        P_Material* thumbnail;
        const char* tip;
        bool tipAtOnce;
    } rows[] = {{"no game", nullptr, "Nothing saved here", true}, {"a game", &withTexture, "Plain tip", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        menu().thumbnail = row.thumbnail;
        show();
        // The tip is expected after a shown frame, in which the line learns from the thumbnail
        // whether its slot has a game.
        EXPECT_EQ(line<X_MenuLoad>(0).getToolTip(), row.tip);
        EXPECT_EQ(line<X_MenuLoad>(1).getToolTip(), "Plain tip") << "no EmptyToolTip";
        ASSERT_EQ(page().getSelectedIndex(), 0);
        keys({kInputLinesEnter});
        EXPECT_EQ(journal(), InputLinesJournal{"load 4"});
        // No time passes between Enter and this check, so a visible tip cannot come from the usual
        // delay of 0.5 seconds.
        EXPECT_EQ(menu().getToolTip()->isVisible(), row.tipAtOnce);
        if (row.tipAtOnce) {
            EXPECT_EQ(menu().getToolTip()->getText(), "Nothing saved here");
        }
        // Takes down the tip that the row without a game put up. Left standing, it would still be
        // visible in the next row, which expects none.
        menu().resetToolTip();
    }
    // Without an EmptyToolTip, choosing an empty line shows nothing.
    menu().thumbnail = nullptr;
    // Moves to the second line and chooses it. The load is asked for as before, and the line's own
    // tip must not be put up in place of the one it lacks.
    keys({kInputLinesDown, kInputLinesEnter});
    EXPECT_EQ(journal(), InputLinesJournal{"load 5"});
    EXPECT_FALSE(menu().getToolTip()->isVisible());
}

} // namespace
