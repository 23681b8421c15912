/*
 * Gives menu lines their shared label behaviour and builds the two plain kinds, one that sends
 * messages and one that goes back a page. readKeys() fills a Keys record from the script, and the
 * constructors pass its name, id and tool tip down to the label. Refreshing shows the label and
 * picks its colour; the empty and false-returning handlers are defaults. The mode is held as a
 * bare pointer and has to stay valid while its lines are in use.
 */
#include "menus/X_MenuLine.h"

#include "menus/X_MenuModeBase.h"
#include "menus/X_MenuPage.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_ObjectID.h"

#include "O_Script.h"
#include "P_BitmapInterface.h"
#include "P_Scene.h"
#include "P_Text.h"

X_MenuLine::Keys X_MenuLine::readKeys(O_Script& script, const char* block)
{
    Keys keys;
    using S = O_Script;
    // The parser gets bare buffers, so the capacity in each string entry has to match the size of
    // its array in Keys.
    const O_Script::Variables table[] = {
        {"Name", keys.name, nullptr, S::t_string, kTextCapacity},
        {"ToolTip", keys.toolTip, "", S::t_string, kTextCapacity},
        {"ActiveToolTip", keys.activeToolTip, "", S::t_string, kTextCapacity},
        {"EmptyToolTip", keys.emptyToolTip, "", S::t_string, kTextCapacity},
        {"id", &keys.id, nullptr, S::t_unsigned},
        {"Ticks", &keys.ticks, "20", S::t_unsigned},
        {"InputLength", &keys.inputLength, "20", S::t_unsigned},
        {},
    };
    if (block) {
        script.parse(table, block, 0, true);
    } else {
        script.parse(table, true);
    }
    return keys;
}

X_MenuLine::X_MenuLine(X_MenuModeBase* mode, float x, float y, const char* name, std::uint32_t id, const char* toolTip)
    : m_text(std::make_unique<P_Text>(mode->getNormalFont(), P_BitmapInterface::REFERENCE_CENTER)), m_mode(mode),
      m_id(id), m_toolTip(toolTip)
{
    m_text->print(name);
    m_text->setPosition(x, y);
    m_text->setDrawPriority(X_MenuModeBase::kLabelPriority);
    m_text->setColor(mode->getNormalColor());
    m_text->addTo(mode->getScene());
    m_text->enable(false);
}

// The label leaves the scene with its text.
X_MenuLine::~X_MenuLine() = default;

void X_MenuLine::refresh()
{
    m_text->enable(true);
    const G_FColor& colour = m_enabled ? m_mode->getNormalColor() : m_mode->getGrayedColor();
    // Every frame refreshes every line: an unchanged colour must not make the label rebuild its glyphs.
    if (m_text->getColor() != colour) {
        m_text->setColor(colour);
    }
}

void X_MenuLine::hide()
{
    m_text->enable(false);
}

bool X_MenuLine::handleKey(int, int, bool)
{
    return false;
}

void X_MenuLine::clear()
{}

void X_MenuLine::change(int)
{}

bool X_MenuLine::mouseEvent(float, float, bool, bool)
{
    return false;
}

void X_MenuLine::update(float)
{}

void X_MenuLine::setSelected(bool)
{}

bool X_MenuLine::isInsideLabel(float x, float y) const
{
    const float left = m_text->getLeft();
    const float top = m_text->getTop();
    // Both edges count: with left 100 and width 50, x = 100 and x = 150 hit and 151 misses.
    return x >= left && x <= left + m_text->getWidth() && y >= top && y <= top + m_text->getHeight();
}

X_MenuItem::X_MenuItem(O_Script& script, X_MenuModeBase* mode, float x, float y)
    : X_MenuItem(readKeys(script, "General"), mode, x, y)
{
    const int count = script.count("message");
    m_messages.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        char line[kTextCapacity] = {};
        const O_Script::Variables table[] = {{"String", line, nullptr, O_Script::t_string, kTextCapacity}, {}};
        script.parse(table, "message", i, true);
        // Parsed while the menu loads, so a faulty script line fails here and not when the item is
        // chosen.
        m_messages.emplace_back(X_Message::parseOrReport(line, "X_MenuLine"));
    }
}

X_MenuItem::X_MenuItem(const Keys& keys, X_MenuModeBase* mode, float x, float y)
    : X_MenuLine(mode, x, y, keys.name, keys.id, keys.toolTip)
{}

X_MenuItem::~X_MenuItem() = default;

void X_MenuItem::activate()
{
    // The mode hears of the choice first, then the messages go out in script order. They stay in
    // m_messages, so the item can be chosen again.
    getMode()->onItemChosen(getId());
    for (const X_MessagePointer& message : m_messages) {
        X_MessageQueue::send(message.get(), X_ObjectID());
    }
}

void X_MenuItem::refresh()
{
    // Asked before the base class picks the colour from it; the other way round the label would
    // show the previous refresh's state.
    setEnabled(getMode()->isItemEnabled(getId()));
    X_MenuLine::refresh();
}

X_MenuBackItem::X_MenuBackItem(O_Script& script, X_MenuModeBase* mode, float x, float y)
    : X_MenuBackItem(readKeys(script), mode, x, y)
{}

X_MenuBackItem::X_MenuBackItem(const Keys& keys, X_MenuModeBase* mode, float x, float y)
    : X_MenuLine(mode, x, y, keys.name, keys.id, keys.toolTip)
{}

void X_MenuBackItem::activate()
{
    // The parent is looked up after this call, so a page change made in an override counts.
    getMode()->onItemChosen(getId());
    // The root page has nowhere to go back to.
    if (X_MenuPage* parent = getMode()->getCurrentPage()->getParent()) {
        getMode()->setCurrentPage(parent);
    }
}
