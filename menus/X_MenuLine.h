#pragma once

// The lines of a menu page: what the user selects. Every line shows a label in the menu's scene and asks the
// menu's contract, under its id, for what it shows and what it does; lines hold no game state of their own.
// Items send script lines, back lines return to the page above; the input kinds (text fields, key bindings,
// sliders, toggles, save and load slots) show and change a value through the contract.

#include "messages/X_Message.h"

#include "O_String.h"

#include <cstdint>
#include <memory>
#include <vector>

class O_Script;
class P_Font;
class P_Material;
class P_Sprite;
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
        char emptyToolTip[kTextCapacity] = {};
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

// The lines that show and change a value of the game: each reads and writes it through the menu's contract under
// its id and keeps only what it shows (editing, waiting, dragging). Their pictures are the menu's; a picture that
// menu.txt leaves unnamed is left out of every line.
class X_MenuInputLine : public X_MenuLine
{
public:
    X_MenuInputLine(O_Script& script, X_MenuModeBase* mode, float x, float y);
    ~X_MenuInputLine() override;
    const Keys& getKeys() const { return m_keys; }

protected:
    X_MenuInputLine(const Keys& keys, X_MenuModeBase* mode, float x, float y);
    // The label moves to the left of the value: its right end at (x, y).
    void placeLabelLeftOf(float x, float y);
    // A sprite of one of the menu's pictures in the menu's scene, hidden; null when menu.txt names none.
    std::unique_ptr<P_Sprite> makePictureSprite(int picture, int anchor, float x, float y, int priority);
    // A text in the menu's scene, hidden.
    std::unique_ptr<P_Text> makeValueText(P_Font* font, float x, float y, int priority);
    // Sized to its picture (and shown); nothing for an absent sprite.
    void sizeToPicture(P_Sprite* sprite, int picture);
    void showPicture(P_Sprite* sprite, int picture);
    static void showSprite(P_Sprite* sprite, bool shown);
    // Prints only a changed text, so that an unchanged frame builds no glyphs.
    static void printIfChanged(P_Text* text, const std::os& value);
    // Every character the font has no glyph for becomes "?".
    static std::os printable(const P_Font* font, const std::os& text);

private:
    Keys m_keys;
};

// A text field: chosen, it edits the menu's input text with the keys until Enter or Escape store it. Shows at
// most InputLength characters, scrolled so that the cursor stays three before the right end.
class X_MenuInputField final : public X_MenuInputLine
{
public:
    static constexpr float kBlinkSeconds = 0.3f;

    X_MenuInputField(O_Script& script, X_MenuModeBase* mode, float x, float y);
    ~X_MenuInputField() override;

    void activate() override;
    void refresh() override;
    void hide() override;
    bool handleKey(int virtualKey, int character, bool mouseProbe) override;
    void update(float delta) override;

    bool isEditing() const { return m_editing; }
    int getCursorPosition() const { return m_cursor; }
    const std::os& getEditedText() const { return m_edited; }
    P_Text* getValueText() const { return m_valueText.get(); }
    P_Text* getCursorText() const { return m_cursorText.get(); }
    P_Sprite* getBackground() const { return m_background.get(); }

private:
    bool m_editing = false;
    int m_visibleLength;
    bool m_blinkPhase = false;
    int m_cursor = 0;
    float m_blinkTimer = 0.0f;
    std::unique_ptr<P_Text> m_valueText;
    std::unique_ptr<P_Text> m_cursorText;
    std::unique_ptr<P_Sprite> m_background;
    std::os m_edited;
};

// A key binding: chosen, it waits and hands every key and the mouse to the menu's capture until the capture ends.
class X_MenuInputConfig final : public X_MenuInputLine
{
public:
    X_MenuInputConfig(O_Script& script, X_MenuModeBase* mode, float x, float y);
    ~X_MenuInputConfig() override;

    void activate() override;
    void refresh() override;
    void hide() override;
    bool handleKey(int virtualKey, int character, bool mouseProbe) override;
    void clear() override;
    void update(float delta) override;
    const std::os& getToolTip() const override;

    bool isWaiting() const { return m_waiting; }
    P_Text* getBindingText() const { return m_bindingText.get(); }
    P_Sprite* getBackground() const { return m_background.get(); }

private:
    bool m_waiting = false;
    std::unique_ptr<P_Text> m_bindingText;
    std::unique_ptr<P_Sprite> m_background;
    std::os m_activeToolTip;
};

// A value from 0 to 1 in Ticks steps (at least 2): Left and Right step it, the mouse drags its marker or clicks
// beside it. Without its background picture it steps by keys only.
class X_MenuSlider final : public X_MenuInputLine
{
public:
    X_MenuSlider(O_Script& script, X_MenuModeBase* mode, float x, float y);
    ~X_MenuSlider() override;

    void activate() override;
    void refresh() override;
    void hide() override;
    void change(int step) override;
    bool mouseEvent(float x, float y, bool pressed, bool down) override;
    void update(float delta) override;

    int getTicks() const { return m_ticks; }
    bool isDragging() const { return m_dragging; }
    P_Sprite* getBackground() const { return m_background.get(); }
    P_Sprite* getMarker() const { return m_marker.get(); }

private:
    // Where the marker stands for the current value; the background's left end plus the margin without one.
    float markerX() const;

    std::unique_ptr<P_Sprite> m_background;
    std::unique_ptr<P_Sprite> m_marker;
    int m_ticks;
    bool m_dragging = false;
};

// On or off: chosen or clicked on its picture, it switches.
class X_MenuToggle final : public X_MenuInputLine
{
public:
    X_MenuToggle(O_Script& script, X_MenuModeBase* mode, float x, float y);
    ~X_MenuToggle() override;

    void activate() override;
    void refresh() override;
    void hide() override;
    bool mouseEvent(float x, float y, bool pressed, bool down) override;
    void update(float delta) override;

    P_Sprite* getOnSprite() const { return m_on.get(); }
    P_Sprite* getOffSprite() const { return m_off.get(); }

private:
    std::unique_ptr<P_Sprite> m_on;
    std::unique_ptr<P_Sprite> m_off;
};

// A save or load slot (the id is the slot): once the slot holds a save game, its label shows the game's time
// stamp and, while selected, its thumbnail.
class X_MenuSlotLine : public X_MenuInputLine
{
public:
    X_MenuSlotLine(O_Script& script, X_MenuModeBase* mode, float x, float y);
    ~X_MenuSlotLine() override;

    void hide() override;
    void update(float delta) override;
    void setSelected(bool selected) override;

    P_Sprite* getThumbnail() const { return m_thumbnail.get(); }

protected:
    virtual std::os getSlotText() = 0;
    // Whether the slot holds a game the line shows: one with a thumbnail.
    bool showsGame() const;

private:
    // The slot's thumbnail, null without one or with a texture of no size.
    P_Material* slotThumbnail(float& width, float& height) const;

    std::unique_ptr<P_Sprite> m_thumbnail;
};
class X_MenuSave final : public X_MenuSlotLine
{
public:
    using X_MenuSlotLine::X_MenuSlotLine;
    void activate() override;

protected:
    std::os getSlotText() override;
};
// While its slot shows no game, a load line's tip is its EmptyToolTip, shown at once when the line is chosen; with
// no EmptyToolTip it keeps its ToolTip.
class X_MenuLoad final : public X_MenuSlotLine
{
public:
    X_MenuLoad(O_Script& script, X_MenuModeBase* mode, float x, float y);
    void activate() override;
    const std::os& getToolTip() const override;

protected:
    std::os getSlotText() override;

private:
    std::os m_emptyToolTip;
};
