/*
 * Builds a menu page from its script block and runs it: what is shown, which line is selected,
 * what keys and mouse do. A page is also a line of its parent, so nested Menu blocks recurse
 * through the constructor into a tree, and choosing such a line makes its page current.
 * Construction reads Properties, gives the blocks their places, then creates the lines; the
 * headline stays disabled until show runs. Keys and mouse both work on m_selected, an index into
 * m_lines that is in range whenever there are lines. Sounds, tool tips and page changes go through
 * the mode.
 */
#include "menus/X_MenuPage.h"

#include "control/X_InputSystem.h"
#include "menus/X_MenuBackground.h"
#include "menus/X_MenuModeBase.h"

#include "O_Random.h"
#include "O_Script.h"
#include "O_String.h"
#include "P_Scene.h"
#include "P_Text.h"

#include <strings.h>

#include <cmath>

namespace {
// The blocks a Menu block may hold after its Properties block, in the order their lines are built.
enum class MenuBlockKind
{
    Item,
    Back,
    Menu,
    DeveloperMenu,
    InputField,
    InputConfiguration,
    Slider,
    Toggle,
    Save,
    Load,
    RandomHeadline,
};
struct MenuBlockName
{
    const char* name;
    MenuBlockKind kind;
};
// Serves twice: menuBlockKind looks names up in it, and build walks it from top to bottom to
// create the lines kind by kind. Reordering the entries therefore changes the construction order,
// though not the places on the screen. A kind missing here would be rejected as unknown.
constexpr MenuBlockName kMenuBlockNames[] = {
    {"Item", MenuBlockKind::Item},
    {"Back", MenuBlockKind::Back},
    {"Menu", MenuBlockKind::Menu},
    {"DeveloperMenu", MenuBlockKind::DeveloperMenu},
    {"InputField", MenuBlockKind::InputField},
    {"InputConfiguration", MenuBlockKind::InputConfiguration},
    {"Slider", MenuBlockKind::Slider},
    {"Toggle", MenuBlockKind::Toggle},
    {"Save", MenuBlockKind::Save},
    {"Load", MenuBlockKind::Load},
    {"RandomHeadline", MenuBlockKind::RandomHeadline},
};

// Compares without regard to case, so "item" and "Item" are the same kind. There is no return
// after the raise: an unknown name has to leave by the exception.
MenuBlockKind menuBlockKind(const O_Script& script, int index)
{
    const char* name = script.getBlockName(index);
    for (const MenuBlockName& entry : kMenuBlockNames) {
        if (strcasecmp(entry.name, name) == 0) {
            return entry.kind;
        }
    }
    O_Exception::raise<X_MenuModeException_BadBlock>("%s: block %s[%s]: no kind of menu line", script.getScriptName(),
                                                     o_printable(script.staticNesting()).c_str(),
                                                     o_printable(name).c_str());
}

// The count is tested first, so an empty block never asks for the name of block 0. Both the parse
// of block 0 in readProperties and the loops of build that start at 1 rely on this check.
void requirePropertiesFirst(const O_Script& script)
{
    if (script.count() == 0 || strcasecmp(script.getBlockName(0), "Properties") != 0) {
        O_Exception::raise<X_MenuModeException_BadBlock>("%s: block %s: the Properties block must come first",
                                                         script.getScriptName(),
                                                         o_printable(script.staticNesting()).c_str());
    }
}
} // namespace

// Static in effect, since it runs before the page exists: the base class needs the name, id and
// tool tip for its own construction. The texts land in fixed buffers of kPathCapacity bytes inside
// the returned struct. Headline and Name are given no default; the other keys are.
X_MenuPage::Properties X_MenuPage::readProperties(O_Script& script)
{
    requirePropertiesFirst(script);
    Properties p;
    using S = O_Script;
    const O_Script::Variables table[] = {
        {"Headline", p.headline, nullptr, S::t_string, kPathCapacity},
        {"Name", p.name, nullptr, S::t_string, kPathCapacity},
        {"ToolTip", p.toolTip, "", S::t_string, kPathCapacity},
        {"Background", p.background, "", S::t_string, kPathCapacity},
        {"InitialPosition", &p.initialPosition, "0", S::t_int},
        {"id", &p.id, "0", S::t_unsigned},
        {},
    };
    script.parse(table, 0, true);
    return p;
}

// Delegates so that the block is parsed once and the result serves both the base class and build.
// The temporary Properties lives until the delegated constructor has finished, which covers
// build's use of its buffers.
X_MenuPage::X_MenuPage(O_Script& script, X_MenuModeBase* mode, float x, float y, X_MenuPage* parent)
    : X_MenuPage(script, readProperties(script), mode, x, y, parent)
{}

X_MenuPage::X_MenuPage(O_Script& script, const Properties& properties, X_MenuModeBase* mode, float x, float y,
                       X_MenuPage* parent)
    : X_MenuLine(mode, x, y, properties.name, properties.id, properties.toolTip), m_parent(parent)
{
    build(script, properties);
}

// The lines and the headline leave the scene with their texts, the background with its tiles.
X_MenuPage::~X_MenuPage() = default;

// Works in two passes. The first checks the block names and counts the lines, because the vertical
// centring needs the total before anything can be placed; the second creates the lines. An unknown
// block thus raises before a single line has been built.
void X_MenuPage::build(O_Script& script, const Properties& properties)
{
    X_MenuModeBase* mode = getMode();
    if (properties.background[0]) {
        // Enters the Properties block, so that the block picturePath names in an error is the one
        // holding the Background key. The lock must end with this scope: the count below is that
        // of the page's own blocks.
        const O_ScriptLock lock(script, 0);
        m_background = std::make_unique<X_MenuBackground>(
            X_MenuModeBase::picturePath(script, "Background", properties.background), mode->getScene());
    }

    // Every block after Properties is checked and given its place: headlines and (without the developer flag)
    // developer pages take none.
    const int blocks = script.count();
    // Maps a block index to a line index, -1 meaning no line. With the blocks Properties, Item,
    // RandomHeadline, Back it becomes -1, 0, -1, 1, and lines ends at 2.
    std::vector<int> displayIndex(static_cast<std::size_t>(blocks), -1);
    int lines = 0;
    for (int i = 1; i < blocks; ++i) {
        const MenuBlockKind kind = menuBlockKind(script, i);
        if (kind == MenuBlockKind::RandomHeadline) {
            char text[kPathCapacity] = {};
            const O_Script::Variables table[] = {{"String", text, nullptr, O_Script::t_string, kPathCapacity}, {}};
            script.parse(table, i, true);
            m_randomHeadlines.emplace_back(text);
        } else if (kind != MenuBlockKind::DeveloperMenu || mode->isDeveloper()) {
            displayIndex[static_cast<std::size_t>(i)] = lines++;
        }
    }

    const float lineHeight = mode->getLineHeight();
    const float baseY = mode->getFirstLineY();
    const float x = mode->getTextX();
    // Half the height of all lines, upwards, which centres them around baseY. With 4 lines of
    // height 20 the offset is -40, so the lines sit at baseY -40, -20, 0 and +20, and the headline
    // at baseY -60 less the headline gap.
    const float offset = -(static_cast<float>(lines) * lineHeight * 0.5f);
    m_headline = std::make_unique<P_Text>(mode->getNormalFont(), P_BitmapInterface::REFERENCE_CENTER);
    m_headline->print(properties.headline);
    m_headline->setPosition(x, offset - lineHeight - mode->getLayout().headlineGap + baseY);
    m_headline->setDrawPriority(X_MenuModeBase::kLabelPriority);
    m_headline->setColor(mode->getNormalColor());
    m_headline->addTo(mode->getScene());
    m_headline->enable(false);

    // InitialPosition counts placed lines from 0, not blocks. A value outside the range falls back
    // to the first line: with 4 lines, both -1 and 4 give 0.
    m_selected = properties.initialPosition < 0 || properties.initialPosition >= lines ? 0 : properties.initialPosition;
    if (lines < 1) {
        return;
    }
    // Sized up front because the slots are filled by kind rather than from first to last. Every
    // index given out above belongs to exactly one block, so no slot stays null, and the other
    // methods dereference the lines without a test.
    m_lines.resize(static_cast<std::size_t>(lines));
    for (const MenuBlockName& entry : kMenuBlockNames) {
        for (int i = 1; i < blocks; ++i) {
            const int at = displayIndex[static_cast<std::size_t>(i)];
            // The place is tested first, which skips headlines and hidden developer pages. The
            // name lookup cannot raise here, as the first pass has already accepted every block.
            if (at < 0 || menuBlockKind(script, i) != entry.kind) {
                continue;
            }
            const float y = static_cast<float>(at) * lineHeight + baseY + offset;
            // Makes block i the current one while the line's constructor reads it, and is released
            // before the next block is looked at. For a nested page, block 0 is then its own
            // Properties block.
            const O_ScriptLock lock(script, i);
            std::unique_ptr<X_MenuLine>& line = m_lines[static_cast<std::size_t>(at)];
            switch (entry.kind) {
            case MenuBlockKind::Item:
                line = std::make_unique<X_MenuItem>(script, mode, x, y);
                break;
            case MenuBlockKind::Back:
                line = std::make_unique<X_MenuBackItem>(script, mode, x, y);
                break;
            case MenuBlockKind::Menu:
            case MenuBlockKind::DeveloperMenu:
                line = std::make_unique<X_MenuPage>(script, mode, x, y, this);
                break;
            case MenuBlockKind::InputField:
                line = std::make_unique<X_MenuInputField>(script, mode, x, y);
                break;
            case MenuBlockKind::InputConfiguration:
                line = std::make_unique<X_MenuInputConfig>(script, mode, x, y);
                break;
            case MenuBlockKind::Slider:
                line = std::make_unique<X_MenuSlider>(script, mode, x, y);
                break;
            case MenuBlockKind::Toggle:
                line = std::make_unique<X_MenuToggle>(script, mode, x, y);
                break;
            case MenuBlockKind::Save:
                line = std::make_unique<X_MenuSave>(script, mode, x, y);
                break;
            case MenuBlockKind::Load:
                line = std::make_unique<X_MenuLoad>(script, mode, x, y);
                break;
            case MenuBlockKind::RandomHeadline:
                break;
            }
        }
    }
}

// Called through chooseSelected of the parent page, where this page is one of the lines.
void X_MenuPage::activate()
{
    getMode()->setCurrentPage(this);
}

void X_MenuPage::refresh()
{
    setEnabled(getMode()->isPageEnabled(getId()));
    X_MenuLine::refresh();
}

// Guards the searches in show and moveSelection, which would circle forever on a page whose lines
// are all disabled.
bool X_MenuPage::anyEnabled() const
{
    for (const auto& line : m_lines) {
        if (line->isEnabled()) {
            return true;
        }
    }
    return false;
}

// Gives null for a page without lines and for a selection that rests on a disabled line, so
// callers must test the result.
X_MenuLine* X_MenuPage::getSelectedLine() const
{
    if (m_lines.empty()) {
        return nullptr;
    }
    X_MenuLine* line = m_lines[static_cast<std::size_t>(m_selected)].get();
    return line->isEnabled() ? line : nullptr;
}

// The order matters: refresh settles which lines are enabled, the selection then moves off a
// disabled one, and the fonts, the selected mark and the tool tip follow from the result. The
// selected mark is taken from all lines first, so at most one carries it afterwards.
void X_MenuPage::show(float delta)
{
    X_MenuModeBase* mode = getMode();
    for (const auto& line : m_lines) {
        line->refresh();
        line->setSelected(false);
    }
    // With no enabled line the selection stays where it is and nothing is selected.
    if (!m_lines.empty() && !m_lines[static_cast<std::size_t>(m_selected)]->isEnabled() && anyEnabled()) {
        do {
            m_selected = (m_selected + 1) % getLineCount();
        } while (!m_lines[static_cast<std::size_t>(m_selected)]->isEnabled());
    }
    for (const auto& line : m_lines) {
        line->update(delta);
    }
    // Each label gets its font once: the engine rebuilds a text whose font changes.
    X_MenuLine* selected = getSelectedLine();
    for (const auto& line : m_lines) {
        line->getText()->setFont(line.get() == selected ? mode->getSelectedFont() : mode->getNormalFont());
    }
    if (selected) {
        selected->setSelected(true);
    }
    if (m_background) {
        m_background->show();
    } else {
        mode->getDefaultBackground()->show();
    }
    // A random headline is picked while the headline is still disabled, so showing a visible page
    // again keeps its text. hidePage disables it, and the next visit picks anew.
    if (!m_headline->isVisible() && !m_randomHeadlines.empty()) {
        const auto pick = static_cast<std::size_t>(O_Random::rand()) % m_randomHeadlines.size();
        m_headline->print(m_randomHeadlines[pick].c_str());
    }
    m_headline->enable(true);
    // A step of 0 makes no sound and leaves the tool tip timer alone.
    moveSelection(0);
    if (selected && mode->isToolTipDue() && !selected->getToolTip().empty()) {
        mode->showToolTip(selected->getToolTip());
    }
}

// A page's own background is always hidden with it. The default one is shared between pages, so
// the caller decides whether it goes too.
void X_MenuPage::hidePage(bool hideDefaultBackground)
{
    for (const auto& line : m_lines) {
        line->hide();
    }
    if (m_background) {
        m_background->hide();
    } else if (hideDefaultBackground) {
        getMode()->getDefaultBackground()->hide();
    }
    m_headline->enable(false);
}

void X_MenuPage::moveSelection(int step)
{
    if (!anyEnabled()) {
        return;
    }
    if (step != 0) {
        getMode()->playSound(X_MenuModeBase::SelectionChanges);
        getMode()->resetToolTip();
    }
    // A step of 0 keeps an enabled selection and otherwise looks forward.
    const int direction = step == 0 ? 1 : step;
    const int n = getLineCount();
    int index = m_selected;
    if (step != 0 || !m_lines[static_cast<std::size_t>(index)]->isEnabled()) {
        do {
            index += direction;
            if (index < 0) {
                index = n - 1;
            } else if (index > n - 1) {
                index = 0;
            }
        } while (!m_lines[static_cast<std::size_t>(index)]->isEnabled());
    }
    m_selected = index;
}

void X_MenuPage::chooseSelected()
{
    X_MenuLine* line = getSelectedLine();
    if (!line) {
        return;
    }
    getMode()->playSound(X_MenuModeBase::Selection);
    // Before the line acts, so that a line may answer with a tip of its own.
    getMode()->resetToolTip();
    line->activate();
}

// A key goes first to the selected line, and what the line does not take is handled by the page. A
// held key must first pass the filter for repeats.
void X_MenuPage::handlePageKey(int virtualKey, int character, bool repeated)
{
    constexpr int kBackspace = 8;
    constexpr int kEnter = 13;
    constexpr int kEscape = 27;
    constexpr int kLeft = 37;
    constexpr int kUp = 38;
    constexpr int kRight = 39;
    constexpr int kDown = 40;
    constexpr int kDelete = 46;
    constexpr int kF9 = 120;

    X_MenuModeBase* mode = getMode();
    X_MenuLine* selected = getSelectedLine();
    // Held, a key goes on stepping the selection and a slider's or a choice's value, and goes on editing in a line
    // that holds the keys (a waiting binding only polls what is held); choosing, leaving, clearing and loading
    // happen once per press.
    if (repeated) {
        const bool steps = virtualKey == kLeft || virtualKey == kRight || virtualKey == kUp || virtualKey == kDown;
        // Key 0 with the last argument true asks whether the line is holding the keys; handleMouse
        // asks the same way. Backspace held in such a line therefore passes on to it, while
        // elsewhere a held Backspace is dropped and does not leave page after page.
        const bool edits = selected && selected->handleKey(0, 0, true);
        if (virtualKey == kEnter || virtualKey == kEscape || !(steps || edits)) {
            return;
        }
    }
    if (selected && selected->handleKey(virtualKey, character, false)) {
        return;
    }
    switch (virtualKey) {
    case kBackspace:
    case kEscape:
        if (m_parent) {
            mode->playSound(X_MenuModeBase::Selection);
            mode->setCurrentPage(m_parent);
        } else {
            mode->onBackFromRootPage();
        }
        break;
    case kEnter: {
        // Alt+Enter belongs to the window (full screen and back).
        const X_InputSystem* input = mode->getInputSystem();
        // Without an input system the modifier state is unknown, and Enter chooses as usual.
        if (!input || (input->getModifierKeys() & X_InputSystem::kAltKey) == 0) {
            chooseSelected();
        }
        break;
    }
    case kLeft:
    case kRight:
        if (selected) {
            selected->change(virtualKey == kLeft ? -1 : 1);
        }
        break;
    case kUp:
    case kDown:
        // Up is -1 because lines with a smaller index have the smaller y.
        moveSelection(virtualKey == kUp ? -1 : 1);
        break;
    case kDelete:
        if (selected) {
            mode->playSound(X_MenuModeBase::Selection);
            selected->clear();
            mode->resetToolTip();
        }
        break;
    case kF9:
        mode->onQuickLoadKey();
        break;
    default:
        break;
    }
}

// The mouse may rest on the same line for many calls. Doing nothing for an unchanged index keeps
// the sound from repeating and lets the tool tip timer run on. The index must be that of an
// enabled line, which handleMouse checks beforehand.
void X_MenuPage::select(int index)
{
    if (index != m_selected) {
        getMode()->playSound(X_MenuModeBase::SelectionChanges);
        getMode()->resetToolTip();
        m_selected = index;
    }
}

// Lines that take the mouse themselves come first, and the first one to accept it ends the search.
// If none does, the labels are tested for a plain hit.
void X_MenuPage::handleMouse(float x, float y, bool pressed, bool down)
{
    if (m_lines.empty()) {
        return;
    }
    // A text field that is editing or a binding that waits for its key keeps the mouse away.
    for (const auto& line : m_lines) {
        if (line->handleKey(0, 0, true)) {
            return;
        }
    }
    for (int i = 0; i < getLineCount(); ++i) {
        X_MenuLine* line = getLine(i);
        if (line->isEnabled() && line->mouseEvent(x, y, pressed, down)) {
            // Selecting comes before choosing, since chooseSelected acts on m_selected and not on
            // the line under the mouse.
            select(i);
            if (pressed) {
                chooseSelected();
            }
            return;
        }
    }
    // Labels of one page never overlap, so going on after a hit chooses nothing twice.
    for (int i = 0; i < getLineCount(); ++i) {
        X_MenuLine* line = getLine(i);
        if (line->isEnabled() && line->isInsideLabel(x, y)) {
            select(i);
            if (pressed) {
                chooseSelected();
            }
        }
    }
}
