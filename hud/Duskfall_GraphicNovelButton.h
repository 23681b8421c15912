#pragma once

// One of the graphic novel's indicator buttons: four pictures (active, inactive, selected, and active with the
// mouse on top), of which at most one shows, a tooltip, and whether the button takes input at all. Main thread
// only.

#include "O_String.h"

#include <array>
#include <map>
#include <memory>

class G_Image;
class O_Script;
class P_Scene;
class X_AdvSprite;

class Duskfall_GraphicNovelButton
{
public:
    // The looks a button shows.
    static constexpr int kLookActive = 0;
    static constexpr int kLookInactive = 1;
    static constexpr int kLookSelected = 2;

    Duskfall_GraphicNovelButton();
    ~Duskfall_GraphicNovelButton();
    Duskfall_GraphicNovelButton(const Duskfall_GraphicNovelButton&) = delete;
    Duskfall_GraphicNovelButton& operator=(const Duskfall_GraphicNovelButton&) = delete;

    // Reads the keys of the script's current block and puts the four pictures, hidden, into the scene (observed,
    // outlives the button); alpha pictures come from alphas or are decoded into them. Throws the script's
    // exceptions, and Duskfall_GraphicNovelModeException_BadValue naming the script, the block and the key of a
    // picture that cannot be read.
    void load(O_Script& script, const char* block, P_Scene* scene, std::map<std::os, G_Image>& alphas);

    void setLook(int look);
    int getLook() const;
    void setActive(bool active) { setLook(active ? kLookActive : kLookInactive); }
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    bool isPressed() const { return m_pressed; }
    void setPressed(bool pressed) { m_pressed = pressed; }
    // On the active picture's rectangle, edges included; never while disabled.
    bool isInside(float x, float y) const;
    // Swaps the active picture for the mouse-on-top one while the point is inside; true then.
    bool hover(float x, float y);
    void setOpacity(float opacity);
    const std::os& getToolTip() const { return m_toolTip; }
    // The picture of a look as the scene holds it: 0 active, 1 inactive, 2 selected, 3 active with the mouse on
    // top.
    const X_AdvSprite* getSprite(int index) const { return m_sprites[static_cast<std::size_t>(index)].get(); }
    bool isShowing(int index) const;

private:
    void hideAll();

    std::array<std::unique_ptr<X_AdvSprite>, 4> m_sprites;
    bool m_pressed = false;
    bool m_enabled = true;
    std::os m_toolTip;
    bool m_valid = false;
};
