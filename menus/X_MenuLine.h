#pragma once

// The lines of a menu page: what the user selects. Every line shows a label in the menu's scene and asks the
// menu's contract, under its id, for what it shows and what it does; lines hold no game state of their own.
// Items send script lines, back lines return to the page above; the input kinds (text fields, key bindings,
// sliders, toggles, save and load slots) so far show their label and do nothing when chosen.

#include "messages/X_Message.h"

#include "O_String.h"

#include <cstdint>
#include <memory>
#include <vector>

class O_Script;
class P_Text;
class X_MenuModeBase;

class X_MenuLine
{
public:
    static constexpr unsigned kTextCapacity = 256; // bytes of Name and the tool tips, terminator included

    // The keys every line kind but a page reads from its block.
    struct Keys
    {
        char name[kTextCapacity] = {};
        char toolTip[kTextCapacity] = {};
        char activeToolTip[kTextCapacity] = {};
        std::uint32_t id = 0;
        std::uint32_t ticks = 0;
        std::uint32_t inputLength = 0;
    };
    // The current block, or its first sub-block of that name. Throws the script's exceptions.
    static Keys readKeys(O_Script& script, const char* block = nullptr);

    // The label prints the name on the mode's normal font, centred at (x, y), hidden until its page shows.
    X_MenuLine(X_MenuModeBase* mode, float x, float y, const char* name, std::uint32_t id, const char* toolTip);
    virtual ~X_MenuLine();
    X_MenuLine(const X_MenuLine&) = delete;
    X_MenuLine& operator=(const X_MenuLine&) = delete;

    virtual P_Text* getText() const { return m_text.get(); }
    virtual void activate() = 0;
    // Shows the label, in the normal colour when enabled and greyed out otherwise.
    virtual void refresh();
    virtual void hide();
    virtual X_MenuModeBase* getMode() const { return m_mode; }
    virtual std::uint32_t getId() const { return m_id; }
    virtual bool isEnabled() const { return m_enabled; }
    // True when the line used the key. With mouseProbe the page only asks whether the line keeps the mouse away.
    virtual bool handleKey(int virtualKey, int character, bool mouseProbe);
    virtual void clear();
    virtual void change(int step);
    // True when the line took the mouse itself.
    virtual bool mouseEvent(float x, float y, bool pressed, bool down);
    virtual void update(float delta);
    virtual void setSelected(bool selected);
    virtual const std::os& getToolTip() const { return m_toolTip; }

    // Whether (x, y) lies inside the label's rectangle, its border included.
    bool isInsideLabel(float x, float y) const;

protected:
    void setEnabled(bool enabled) { m_enabled = enabled; }

private:
    std::unique_ptr<P_Text> m_text;
    X_MenuModeBase* m_mode;
    std::uint32_t m_id;
    bool m_enabled = true;
    std::os m_toolTip;
};

// A line that sends its script lines when chosen; the menu may grey it out.
class X_MenuItem final : public X_MenuLine
{
public:
    // The script is in the Item block: the label's keys come from its General block, the script lines from its
    // "message" blocks, parsed here. Throws the message system's parse error naming "X_MenuLine".
    X_MenuItem(O_Script& script, X_MenuModeBase* mode, float x, float y);
    ~X_MenuItem() override;

    void activate() override;
    void refresh() override;
    int getMessageCount() const { return static_cast<int>(m_messages.size()); }

private:
    X_MenuItem(const Keys& keys, X_MenuModeBase* mode, float x, float y);

    std::vector<X_MessagePointer> m_messages;
};

// Returns to the page above.
class X_MenuBackItem final : public X_MenuLine
{
public:
    X_MenuBackItem(O_Script& script, X_MenuModeBase* mode, float x, float y);
    void activate() override;

private:
    X_MenuBackItem(const Keys& keys, X_MenuModeBase* mode, float x, float y);
};

// The input kinds, so far labels that do nothing when chosen: a text field, a key binding, a slider, a toggle,
// a save slot and a load slot (their id is the slot).
class X_MenuInputLine : public X_MenuLine
{
public:
    X_MenuInputLine(O_Script& script, X_MenuModeBase* mode, float x, float y);
    void activate() override;
    const Keys& getKeys() const { return m_keys; }

protected:
    X_MenuInputLine(const Keys& keys, X_MenuModeBase* mode, float x, float y);

private:
    Keys m_keys;
};
class X_MenuInputField final : public X_MenuInputLine
{
public:
    using X_MenuInputLine::X_MenuInputLine;
};
class X_MenuInputConfig final : public X_MenuInputLine
{
public:
    using X_MenuInputLine::X_MenuInputLine;
};
class X_MenuSlider final : public X_MenuInputLine
{
public:
    using X_MenuInputLine::X_MenuInputLine;
};
class X_MenuToggle final : public X_MenuInputLine
{
public:
    using X_MenuInputLine::X_MenuInputLine;
};
class X_MenuSave final : public X_MenuInputLine
{
public:
    using X_MenuInputLine::X_MenuInputLine;
};
class X_MenuLoad final : public X_MenuInputLine
{
public:
    using X_MenuInputLine::X_MenuInputLine;
};
