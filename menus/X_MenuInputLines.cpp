/*
 * Implements the menu lines that show or change a value: text field, key binding, slider, toggle,
 * and the save and load slots. The values are read and written through X_MenuModeBase under the
 * line's ID; update draws the current one, while activate, the keys and the mouse change it.
 * Constructors create sprites and texts disabled, refresh and update bring them up, and hide
 * disables them again. Only the text field works on a copy, which it writes back when editing
 * ends. A picture can be missing, so its sprite pointer may be null wherever it is used.
 */
#include "menus/X_MenuLine.h"

#include "control/X_InputSystem.h"
#include "menus/X_MenuModeBase.h"
#include "menus/X_MenuTextFit.h"

#include "P_BitmapInterface.h"
#include "P_Font.h"
#include "P_Map.h"
#include "P_Material.h"
#include "P_Scene.h"
#include "P_Sprite.h"
#include "P_Text.h"

#include <algorithm>

namespace {
// Windows virtual-key codes, to be compared with handleKey's virtualKey and not with its
// character: 46 is also the code of the character '.', which must not delete.
constexpr int kInputLineBackspace = 8;
constexpr int kInputLineEnter = 13;
constexpr int kInputLineEscape = 27;
constexpr int kInputLineEnd = 35;
constexpr int kInputLineHome = 36;
constexpr int kInputLineLeft = 37;
constexpr int kInputLineRight = 39;
constexpr int kInputLineDelete = 46;

// A field's background, value and cursor take three successive priorities, which keeps their
// layers in a fixed order. The slider's marker uses the value's.
constexpr int kInputLineBackgroundPriority = 194;
constexpr int kInputLineValuePriority = 195;
constexpr int kInputLineCursorPriority = 196;
constexpr int kInputLineTogglePriority = 196;
constexpr int kInputLineThumbnailPriority = 194;
// The field scrolls so that this many characters stay between the cursor and its right end.
constexpr int kInputLineCursorMargin = 3;

// Takes the sprite's position as its centre, so it suits only sprites anchored there, the slider's
// marker and the toggle's pictures. A width of 20 at x 100 covers 90 to 110, both edges included.
bool inputLineInside(const P_Sprite* sprite, float x, float y)
{
    const float halfWidth = sprite->getWidth() * 0.5f;
    const float halfHeight = sprite->getHeight() * 0.5f;
    return x >= sprite->getX() - halfWidth && x <= sprite->getX() + halfWidth && y >= sprite->getY() - halfHeight &&
           y <= sprite->getY() + halfHeight;
}
} // namespace

// ---- what every input line shares

X_MenuInputLine::X_MenuInputLine(O_Script& script, X_MenuModeBase* mode, float x, float y)
    : X_MenuInputLine(readKeys(script), mode, x, y)
{}

// The script constructor delegates here, so the keys are read once and serve both the base class
// and m_keys, from which the derived lines take their own settings.
X_MenuInputLine::X_MenuInputLine(const Keys& keys, X_MenuModeBase* mode, float x, float y)
    : X_MenuLine(mode, x, y, keys.name, keys.id, keys.toolTip), m_keys(keys)
{}

// The sprites and texts leave the scene with their objects.
X_MenuInputLine::~X_MenuInputLine() = default;

void X_MenuInputLine::placeLabelLeftOf(float x, float y)
{
    // Anchored at its right end, the label ends at x however long it is.
    getText()->setReferencePoint(P_BitmapInterface::REFERENCE_RIGHT_MIDDLE);
    getText()->setPosition(x, y);
}

// Returns null when the mode has no material for the picture, so callers must allow for that. The
// sprite starts with no size and disabled; sizeToPicture has to give it its size before it can be
// seen.
std::unique_ptr<P_Sprite> X_MenuInputLine::makePictureSprite(int picture, int anchor, float x, float y, int priority)
{
    P_Material* material = getMode()->getPictureMaterial(X_MenuModeBase::Picture(picture));
    if (!material) {
        return nullptr;
    }
    auto sprite = std::make_unique<P_Sprite>(material, 0.0f, 0.0f, anchor);
    sprite->setPosition(x, y);
    sprite->setDrawPriority(priority);
    sprite->addTo(getMode()->getScene());
    sprite->enable(false);
    return sprite;
}

// Unlike makePictureSprite this gives an object in every case, so the lines use their texts
// without a null test.
std::unique_ptr<P_Text> X_MenuInputLine::makeValueText(P_Font* font, float x, float y, int priority)
{
    auto text = std::make_unique<P_Text>(font, P_BitmapInterface::REFERENCE_LEFT_MIDDLE);
    text->setPosition(x, y);
    text->setDrawPriority(priority);
    text->setColor(getMode()->getNormalColor());
    text->addTo(getMode()->getScene());
    text->enable(false);
    return text;
}

void X_MenuInputLine::sizeToPicture(P_Sprite* sprite, int picture)
{
    if (!sprite) {
        return;
    }
    const P_Map* map = getMode()->getPictureMap(X_MenuModeBase::Picture(picture));
    const float width = static_cast<float>(map->getWidth());
    const float height = static_cast<float>(map->getHeight());
    // Compared first, so a refresh with an unchanged picture leaves the sprite alone.
    if (sprite->getWidth() != width || sprite->getHeight() != height) {
        sprite->setSize(width, height);
    }
}

void X_MenuInputLine::showPicture(P_Sprite* sprite, int picture)
{
    sizeToPicture(sprite, picture);
    showSprite(sprite, true);
}

void X_MenuInputLine::showSprite(P_Sprite* sprite, bool shown)
{
    if (sprite) {
        sprite->enable(shown);
    }
}

// Lets update run again and again without printing a text that is already there.
void X_MenuInputLine::printIfChanged(P_Text* text, const std::os& value)
{
    if (text->getText() != value) {
        text->print(value.c_str());
    }
}

std::os X_MenuInputLine::printable(const P_Font* font, const std::os& text)
{
    std::os shown = text;
    for (char& c : shown) {
        // The cast keeps bytes above 127 from becoming negative glyph numbers. Each missing glyph
        // becomes one '?', so the length stays the same.
        if (!font->hasGlyph(static_cast<unsigned char>(c))) {
            c = '?';
        }
    }
    return shown;
}

// ---- text field

X_MenuInputField::X_MenuInputField(O_Script& script, X_MenuModeBase* mode, float x, float y)
    : X_MenuInputLine(script, mode, x, y), m_visibleLength(static_cast<int>(getKeys().inputLength))
{
    const X_MenuModeBase::Layout& layout = mode->getLayout();
    // The label ends and the field begins at this x: a line at 100 with an inputOffset of 200 and
    // an inputGap of 20 has it at 310.
    const float split = x + layout.inputOffset + layout.inputGap * 0.5f;
    placeLabelLeftOf(split, y);
    m_background = makePictureSprite(X_MenuModeBase::InputBackground, P_BitmapInterface::REFERENCE_LEFT_MIDDLE, split,
                                     y, kInputLineBackgroundPriority);
    m_valueText = makeValueText(mode->getNormalFont(), split + layout.inputMarginX, y, kInputLineValuePriority);
    // The cursor is a text of its own, so it can move and blink without printing the value again.
    // update places it while the field is edited.
    m_cursorText = makeValueText(mode->getSelectedFont(), split, y, kInputLineCursorPriority);
}

X_MenuInputField::~X_MenuInputField() = default;

// Switches between showing and editing. The start copies the stored text to m_edited and puts the
// cursor behind its last character; the end writes the copy back. The font of the value tells the
// two states apart.
void X_MenuInputField::activate()
{
    X_MenuModeBase* mode = getMode();
    if (!m_editing) {
        m_edited = mode->getInputText(getId());
        if (X_InputSystem* input = mode->getInputSystem()) {
            // Keys typed before editing began must not end up in the field.
            input->flushTypedKeys();
        }
        m_cursorText->enable(true);
        m_blinkTimer = 0.0f;
        m_cursor = static_cast<int>(m_edited.size());
        m_valueText->setFont(mode->getSelectedFont());
        m_editing = true;
    } else {
        mode->setInputText(getId(), m_edited);
        m_cursorText->enable(false);
        m_valueText->setFont(mode->getNormalFont());
        m_editing = false;
    }
    // False is the phase in which update prints the bar.
    m_blinkPhase = false;
}

void X_MenuInputField::refresh()
{
    X_MenuInputLine::refresh();
    showPicture(m_background.get(), X_MenuModeBase::InputBackground);
    m_valueText->enable(true);
}

void X_MenuInputField::hide()
{
    X_MenuInputLine::hide();
    showSprite(m_background.get(), false);
    m_valueText->enable(false);
    m_cursorText->enable(false);
}

// Returns whether the field is being edited and so claims the keys. A mouse probe asks just that
// and changes nothing.
bool X_MenuInputField::handleKey(int virtualKey, int character, bool mouseProbe)
{
    if (mouseProbe || !m_editing) {
        return m_editing;
    }
    const int length = static_cast<int>(m_edited.size());
    switch (virtualKey) {
    case kInputLineBackspace:
        // Steps back first, then erases the character now at the cursor: "ab" with the cursor at 2
        // becomes "a" with the cursor at 1. At the start the cursor becomes -1, nothing is erased,
        // and the clamp below brings it back to 0.
        --m_cursor;
        if (m_cursor >= 0 && m_cursor < length) {
            m_edited.erase(static_cast<std::size_t>(m_cursor), 1);
        }
        break;
    case kInputLineDelete:
        // Erases the character at the cursor, which stays where it is; at the end of the text
        // there is none to erase.
        if (m_cursor < length) {
            m_edited.erase(static_cast<std::size_t>(m_cursor), 1);
        }
        break;
    case kInputLineEnter:
    case kInputLineEscape:
        // Enter and Escape both end editing by way of activate, so both store the edited text.
        activate();
        return true;
    case kInputLineEnd:
        m_cursor = length;
        break;
    case kInputLineHome:
        m_cursor = 0;
        break;
    case kInputLineLeft:
        --m_cursor;
        break;
    case kInputLineRight:
        ++m_cursor;
        break;
    default:
        // Takes only characters the normal font can draw; 0 stands for a key without a character.
        // The text may grow beyond m_visibleLength, which limits only what update shows.
        if (character != 0 && getMode()->getNormalFont()->hasGlyph(static_cast<unsigned char>(character))) {
            m_cursor = std::clamp(m_cursor, 0, length);
            m_edited.insert(static_cast<std::size_t>(m_cursor), 1, static_cast<char>(character));
            ++m_cursor;
        }
        break;
    }
    // Left and Right step without a test of their own. The clamp uses the size after the edit, not
    // the length taken above, which an insertion or erasure has made out of date.
    m_cursor = std::clamp(m_cursor, 0, static_cast<int>(m_edited.size()));
    return m_editing;
}

void X_MenuInputField::update(float delta)
{
    // A negative length counts as none, as substr would take it for a huge one.
    const auto visible = static_cast<std::size_t>(std::max(m_visibleLength, 0));
    if (!m_editing) {
        printIfChanged(m_valueText.get(), getMode()->getInputText(getId()).substr(0, visible));
        return;
    }
    // A field narrower than the margin scrolls its start past the cursor, even past the text's end: it then shows
    // what lies from there (nothing beyond the end) with the cursor at its left edge. Reckoned wider than an int,
    // so that no InputLength a file gives overflows it.
    const std::size_t length = m_edited.size();
    const auto cursor = static_cast<std::size_t>(std::clamp(m_cursor, 0, static_cast<int>(length)));
    // With 10 visible characters and the cursor at 9, the start is 9 - 10 + 3 = 2, which leaves 7
    // characters before the cursor and room for 3 after it. Up to cursor 7 the start stays 0.
    const auto start = static_cast<std::size_t>(
        std::max<long long>(static_cast<long long>(cursor) - m_visibleLength + kInputLineCursorMargin, 0));
    printIfChanged(m_valueText.get(), start < length ? m_edited.substr(start, visible) : std::os());
    const std::os beforeCursor = start < cursor ? m_edited.substr(start, cursor - start) : std::os();
    // Measured by the value's own text object, so the width follows the font in which the value is
    // drawn while editing.
    const float width = m_valueText->getViewportSize(beforeCursor.c_str()).x;
    const float x = m_valueText->getX() + width;
    if (m_cursorText->getX() != x || m_cursorText->getY() != m_valueText->getY()) {
        m_cursorText->setPosition(x, m_valueText->getY());
    }
    m_blinkTimer += delta;
    // A loop, because one long frame can span several blink periods: from 0, a delta of 2.5
    // periods flips the phase twice and leaves half a period on the timer.
    while (m_blinkTimer > kBlinkSeconds) {
        m_blinkTimer -= kBlinkSeconds;
        m_blinkPhase = !m_blinkPhase;
    }
    printIfChanged(m_cursorText.get(), m_blinkPhase ? std::os() : std::os("|"));
}

// ---- key binding

X_MenuInputConfig::X_MenuInputConfig(O_Script& script, X_MenuModeBase* mode, float x, float y)
    : X_MenuInputLine(script, mode, x, y), m_activeToolTip(getKeys().activeToolTip)
{
    const X_MenuModeBase::Layout& layout = mode->getLayout();
    const float split = x + layout.configOffset + layout.configGap * 0.5f;
    placeLabelLeftOf(split, y);
    m_background =
        makePictureSprite(X_MenuModeBase::ConfigBackground, P_BitmapInterface::REFERENCE_LEFT_MIDDLE,
                          x + layout.configOffset - layout.configGap * 0.5f, y, kInputLineBackgroundPriority);
    m_bindingText = makeValueText(mode->getNormalFont(), split + layout.configMarginX, y, kInputLineValuePriority);
}

X_MenuInputConfig::~X_MenuInputConfig() = default;

void X_MenuInputConfig::activate()
{
    // One call starts the wait for a key and the next ends it; handleKey makes the ending call
    // when a binding has been captured.
    m_waiting = !m_waiting;
    m_bindingText->setFont(m_waiting ? getMode()->getSelectedFont() : getMode()->getNormalFont());
}

void X_MenuInputConfig::refresh()
{
    X_MenuInputLine::refresh();
    showPicture(m_background.get(), X_MenuModeBase::ConfigBackground);
    m_bindingText->enable(true);
}

void X_MenuInputConfig::hide()
{
    X_MenuInputLine::hide();
    showSprite(m_background.get(), false);
    m_bindingText->enable(false);
}

bool X_MenuInputConfig::handleKey(int, int, bool mouseProbe)
{
    // A probe only learns whether the line is waiting; it must not set off a capture.
    if (mouseProbe || !m_waiting) {
        return m_waiting;
    }
    // Every key of a waiting line is the capture's, whether it takes it or not.
    if (getMode()->captureBinding(getId())) {
        // The line's tool tip depends on m_waiting, so the tip is reset as the wait ends.
        getMode()->resetToolTip();
        activate();
    }
    return true;
}

void X_MenuInputConfig::clear()
{
    // While the line waits for a key, its binding is left to the capture.
    if (!m_waiting) {
        getMode()->clearBinding(getId());
    }
}

void X_MenuInputConfig::update(float)
{
    // The key names come from the player's bindings: as long as they make them, cut at the screen's edge in
    // either font the text is drawn in.
    X_MenuModeBase* mode = getMode();
    // Characters without a glyph are replaced before the fit, so that the width is reckoned on the
    // text that is drawn.
    const std::os names = printable(mode->getNormalFont(), mode->getBindingText(getId()));
    printIfChanged(m_bindingText.get(),
                   X_MenuTextFit::fitLine(names, X_MenuTextFit::roomRightOf(m_bindingText->getX()),
                                          mode->getNormalFont(), mode->getSelectedFont()));
}

const std::os& X_MenuInputConfig::getToolTip() const
{
    // The waiting tip is used even when it is empty; there is no fallback to the ordinary one, as
    // X_MenuLoad has.
    return m_waiting ? m_activeToolTip : X_MenuInputLine::getToolTip();
}

// ---- slider

X_MenuSlider::X_MenuSlider(O_Script& script, X_MenuModeBase* mode, float x, float y)
    : X_MenuInputLine(script, mode, x, y), m_ticks(std::max(static_cast<int>(getKeys().ticks), 2))
{
    const X_MenuModeBase::Layout& layout = mode->getLayout();
    const float split = x + layout.sliderOffset + layout.sliderGap * 0.5f;
    // The bar starts where the label's last glyph ends: a space of the larger, selected font keeps them apart, the
    // label's end where it is whichever font draws it.
    const P_Font* selected = mode->getSelectedFont();
    placeLabelLeftOf(split - (selected ? static_cast<float>(selected->getAdvance(' ')) : 0.0f), y);
    m_background = makePictureSprite(X_MenuModeBase::SliderBackground, P_BitmapInterface::REFERENCE_LEFT_MIDDLE, split,
                                     y, kInputLineBackgroundPriority);
    m_marker = makePictureSprite(X_MenuModeBase::SliderMarker, P_BitmapInterface::REFERENCE_CENTER,
                                 split + layout.sliderMarginX, y, kInputLineValuePriority);
}

X_MenuSlider::~X_MenuSlider() = default;

// Nothing to switch: a slider's value moves through change.
void X_MenuSlider::activate()
{}

void X_MenuSlider::refresh()
{
    X_MenuInputLine::refresh();
    showPicture(m_background.get(), X_MenuModeBase::SliderBackground);
    showPicture(m_marker.get(), X_MenuModeBase::SliderMarker);
}

void X_MenuSlider::hide()
{
    X_MenuInputLine::hide();
    showSprite(m_background.get(), false);
    showSprite(m_marker.get(), false);
}

// Maps the value from 0 to 1 onto the bar less a margin at either end: for a bar at 300, 200 wide,
// with a margin of 10, the value 0.5 gives 0.5 * 180 + 10 + 300 = 400. Needs the background; both
// callers test for it first.
float X_MenuSlider::markerX() const
{
    const float margin = getMode()->getLayout().sliderMarginX;
    const float value = getMode()->getSliderValue(getId());
    return value * (m_background->getWidth() - 2.0f * margin) + margin + m_background->getX();
}

void X_MenuSlider::change(int step)
{
    const float current = getMode()->getSliderValue(getId());
    // m_ticks is at least 2, so the divisor is never zero. Five ticks make steps of 0.25, and a
    // step up from 0.9 stops at 1.
    const float changed = std::clamp(current + static_cast<float>(step) / static_cast<float>(m_ticks - 1), 0.0f, 1.0f);
    // At either end the clamp gives the old value back, and the slider stays silent.
    if (changed != current) {
        getMode()->playSound(X_MenuModeBase::SliderMoves);
    }
    getMode()->setSliderValue(getId(), changed);
}

// A press on the marker starts a drag that lasts while the button is down; a press elsewhere on
// the bar moves the marker by one step at most. Returns true only during a drag, so a click on the
// bar gives false even when it changed the value.
bool X_MenuSlider::mouseEvent(float x, float y, bool pressed, bool down)
{
    // Without its background the slider has no extent to point at.
    if (!m_background) {
        return false;
    }
    if (pressed && m_marker && inputLineInside(m_marker.get(), x, y)) {
        m_dragging = true;
    }
    if (!down) {
        m_dragging = false;
    }
    if (!m_dragging) {
        // The bar is anchored at its left middle, so its extent runs from getX to the right, and
        // inputLineInside does not fit it.
        const float left = m_background->getX();
        const float halfHeight = m_background->getHeight() * 0.5f;
        const bool onBackground = x >= left && x <= left + m_background->getWidth() &&
                                  y >= m_background->getY() - halfHeight && y <= m_background->getY() + halfHeight;
        if (!pressed || !onBackground) {
            return false;
        }
    }
    const float margin = getMode()->getLayout().sliderMarginX;
    // Half the distance between two ticks: a bar 200 wide with a margin of 10 and 5 ticks gives
    // 180 * 0.5 / 4 = 22.5. The marker steps only when the pointer is farther away than that. With
    // the pointer 23 to the right, a step of 45 leaves it 22 to the left, within the limit, so the
    // marker does not jump back.
    const float halfStep = (m_background->getWidth() - 2.0f * margin) * 0.5f / static_cast<float>(m_ticks - 1);
    const float fromMarker = x - markerX();
    if (fromMarker > halfStep) {
        // One step a call: a marker that a quick drag has left behind catches up over the
        // following calls.
        change(1);
    } else if (fromMarker < -halfStep) {
        change(-1);
    }
    return m_dragging;
}

void X_MenuSlider::update(float)
{
    if (!m_background || !m_marker) {
        return;
    }
    const float x = markerX();
    // Follows the value on each update, whoever changed it, but moves the sprite only when the
    // place differs.
    if (m_marker->getX() != x || m_marker->getY() != m_background->getY()) {
        m_marker->setPosition(x, m_background->getY());
    }
}

// ---- toggle

X_MenuToggle::X_MenuToggle(O_Script& script, X_MenuModeBase* mode, float x, float y)
    : X_MenuInputLine(script, mode, x, y)
{
    // Both pictures stand at the same place; update enables the one that fits the value and
    // disables the other.
    const float at = x + mode->getLayout().toggleOffset;
    m_on = makePictureSprite(X_MenuModeBase::ToggleOn, P_BitmapInterface::REFERENCE_CENTER, at, y,
                             kInputLineTogglePriority);
    m_off = makePictureSprite(X_MenuModeBase::ToggleOff, P_BitmapInterface::REFERENCE_CENTER, at, y,
                              kInputLineTogglePriority);
}

X_MenuToggle::~X_MenuToggle() = default;

void X_MenuToggle::activate()
{
    getMode()->setToggle(getId(), !getMode()->getToggle(getId()));
}

void X_MenuToggle::refresh()
{
    X_MenuInputLine::refresh();
    // Sized here, shown by update as the value says.
    sizeToPicture(m_on.get(), X_MenuModeBase::ToggleOn);
    sizeToPicture(m_off.get(), X_MenuModeBase::ToggleOff);
}

void X_MenuToggle::hide()
{
    X_MenuInputLine::hide();
    showSprite(m_on.get(), false);
    showSprite(m_off.get(), false);
}

// Reports a press on the picture but does not switch the value; that is done by activate.
bool X_MenuToggle::mouseEvent(float x, float y, bool pressed, bool)
{
    // Only the picture for the current value counts. If that one is missing, the toggle cannot be
    // hit.
    const P_Sprite* shown = getMode()->getToggle(getId()) ? m_on.get() : m_off.get();
    return pressed && shown && inputLineInside(shown, x, y);
}

void X_MenuToggle::update(float)
{
    // The label's visibility stands for that of the whole line: without this test, update would
    // enable a picture again after hide had disabled it.
    if (!getText()->isVisible()) {
        return;
    }
    const bool on = getMode()->getToggle(getId());
    showSprite(m_on.get(), on);
    showSprite(m_off.get(), !on);
}

// ---- save and load slots

X_MenuSlotLine::X_MenuSlotLine(O_Script& script, X_MenuModeBase* mode, float x, float y)
    : X_MenuInputLine(script, mode, x, y)
{
    const X_MenuModeBase::Layout& layout = mode->getLayout();
    // Starts without a material, which update supplies once the slot has a picture. The place
    // comes from the layout and not from the line, so all slots share it and only the selected one
    // may show its thumbnail.
    m_thumbnail = std::make_unique<P_Sprite>(nullptr, 0.0f, 0.0f, P_BitmapInterface::REFERENCE_TOP_LEFT);
    m_thumbnail->setPosition(layout.screenShotX, layout.screenShotY);
    m_thumbnail->setSize(layout.screenShotWidth, layout.screenShotHeight);
    m_thumbnail->setDrawPriority(kInputLineThumbnailPriority);
    m_thumbnail->addTo(mode->getScene());
    m_thumbnail->enable(false);
}

X_MenuSlotLine::~X_MenuSlotLine() = default;

// Returns the slot's material and its texture's size, or null when there is no texture or it is
// empty. On null, width and height are left untouched; otherwise both are above zero, which update
// needs for its divisions.
P_Material* X_MenuSlotLine::slotThumbnail(float& width, float& height) const
{
    P_Material* material = getMode()->getSlotThumbnail(getId());
    const P_Map* texture = material ? material->getTexture(0) : nullptr;
    if (!texture || texture->getWidth() <= 0 || texture->getHeight() <= 0) {
        return nullptr;
    }
    width = static_cast<float>(texture->getWidth());
    height = static_cast<float>(texture->getHeight());
    return material;
}

bool X_MenuSlotLine::showsGame() const
{
    float width = 0.0f;
    float height = 0.0f;
    // Only the answer counts here; the sizes are thrown away.
    return slotThumbnail(width, height) != nullptr;
}

void X_MenuSlotLine::hide()
{
    X_MenuInputLine::hide();
    m_thumbnail->enable(false);
}

void X_MenuSlotLine::update(float)
{
    float width = 0.0f;
    float height = 0.0f;
    P_Material* material = slotThumbnail(width, height);
    if (!material) {
        // The material shown before may be gone with the slot's save.
        m_thumbnail->setMaterial(nullptr);
        return;
    }
    // A description is as long as its save file makes it: cut to the room of the label in either font.
    printIfChanged(getText(), X_MenuTextFit::fitLine(getSlotText(), X_MenuTextFit::roomCentredAt(getText()->getX()),
                                                     getMode()->getNormalFont(), getMode()->getSelectedFont()));
    // The material is set only when it is another one, while the texture coordinates below are set
    // at every update.
    if (m_thumbnail->getMaterial() != material) {
        m_thumbnail->setMaterial(material);
    }
    // One texel in from every edge, so that the filter never reads beyond the picture.
    const auto [extentU, extentV] = getMode()->getSlotThumbnailExtent(getId());
    const float u0 = 1.0f / width;
    const float v0 = 1.0f / height;
    // The extent is the part of the texture taken up by the picture. For a texture 256 wide and an
    // extent of 0.625, the picture covers 160 texels, and u runs from 1/256 to 159/256.
    const float u1 = extentU - u0;
    const float v1 = extentV - v0;
    m_thumbnail->setTextureCoordinate(P_Sprite::CORNER_TOP_LEFT, u0, v0);
    m_thumbnail->setTextureCoordinate(P_Sprite::CORNER_TOP_RIGHT, u1, v0);
    m_thumbnail->setTextureCoordinate(P_Sprite::CORNER_BOTTOM_RIGHT, u1, v1);
    m_thumbnail->setTextureCoordinate(P_Sprite::CORNER_BOTTOM_LEFT, u0, v1);
}

void X_MenuSlotLine::setSelected(bool selected)
{
    float width = 0.0f;
    float height = 0.0f;
    // Decided at the moment of the call: update changes the thumbnail's material but does not
    // enable the sprite.
    m_thumbnail->enable(selected && slotThumbnail(width, height) != nullptr);
}

void X_MenuSave::activate()
{
    getMode()->saveToSlot(getId());
}

// Called by X_MenuSlotLine::update for the label; the save and the load line differ in which text
// they ask the mode for.
std::os X_MenuSave::getSlotText()
{
    return getMode()->getSaveSlotText(getId());
}

X_MenuLoad::X_MenuLoad(O_Script& script, X_MenuModeBase* mode, float x, float y)
    : X_MenuSlotLine(script, mode, x, y), m_emptyToolTip(getKeys().emptyToolTip)
{}

void X_MenuLoad::activate()
{
    // The page has put its tip away before the line acts: an empty slot's answer stays up.
    if (!showsGame() && !m_emptyToolTip.empty()) {
        getMode()->showToolTip(m_emptyToolTip);
    }
    // Reached for an empty slot as well, after its tip has been shown.
    getMode()->loadFromSlot(getId());
}

const std::os& X_MenuLoad::getToolTip() const
{
    // The tip for an empty slot is used only if the slot shows no game and the script gave such a
    // tip; in all other cases the ordinary tip stands.
    return showsGame() || m_emptyToolTip.empty() ? X_MenuSlotLine::getToolTip() : m_emptyToolTip;
}

std::os X_MenuLoad::getSlotText()
{
    return getMode()->getLoadSlotText(getId());
}
