/*
 * Loads four pictures per button from one script block and keeps them all in the scene, switching
 * between them by enabling one sprite and disabling the others. There is no stored look: the
 * enabled sprite is the state, and getLook reads it back. load has to succeed before the look can
 * be changed to any effect. After that the owner enables the button, sets a look, and passes
 * cursor positions to hover, which swaps the active picture with the mouse-on-top one.
 */
#include "hud/Duskfall_GraphicNovelButton.h"

#include "hud/Duskfall_GraphicNovelMode.h"
#include "modes/X_AdvSprite.h"

#include "O_File.h"
#include "O_Script.h"
#include "P_BitmapInterface.h"
#include "P_Scene.h"

namespace {
constexpr std::size_t kButtonActive = 0;
constexpr std::size_t kButtonInactive = 1;
constexpr std::size_t kButtonSelected = 2;
constexpr std::size_t kButtonMouseOnTop = 3;
constexpr unsigned kButtonTextCapacity = 260;
constexpr int kButtonPriority = 150;
} // namespace

Duskfall_GraphicNovelButton::Duskfall_GraphicNovelButton() = default;

// The scene holds the sprites too, so each one still in a container is taken out before its memory
// goes. The null test covers a load that threw partway through the four pictures.
Duskfall_GraphicNovelButton::~Duskfall_GraphicNovelButton()
{
    for (auto& sprite : m_sprites) {
        if (sprite && sprite->getContainer()) {
            sprite->remove();
        }
    }
}

void Duskfall_GraphicNovelButton::load(O_Script& script, const char* block, P_Scene* scene,
                                       std::map<std::os, G_Image>& alphas)
{
    // The first index is the picture slot and the second picks image (0) or alpha image (1). The
    // slots follow the kButton constants, and kKeys below must keep the same order, or errors
    // would name the wrong key.
    char files[4][2][kButtonTextCapacity] = {};
    char toolTip[kButtonTextCapacity] = {};
    float position[3] = {};
    float width = -1.0f;
    float height = -1.0f;
    using S = O_Script;
    const O_Script::Variables variables[] = {
        {"ActiveBitmap", files[kButtonActive][0], nullptr, S::t_string, kButtonTextCapacity},
        {"ActiveBitmapAlpha", files[kButtonActive][1], "", S::t_string, kButtonTextCapacity},
        {"ActiveWithMouseOnTopBitmap", files[kButtonMouseOnTop][0], nullptr, S::t_string, kButtonTextCapacity},
        {"ActiveWithMouseOnTopBitmapAlpha", files[kButtonMouseOnTop][1], "", S::t_string, kButtonTextCapacity},
        {"InactiveBitmap", files[kButtonInactive][0], nullptr, S::t_string, kButtonTextCapacity},
        {"InactiveBitmapAlpha", files[kButtonInactive][1], "", S::t_string, kButtonTextCapacity},
        {"SelectedBitmap", files[kButtonSelected][0], nullptr, S::t_string, kButtonTextCapacity},
        {"SelectedBitmapAlpha", files[kButtonSelected][1], "", S::t_string, kButtonTextCapacity},
        {"Position", position, nullptr, S::t_float3},
        {"Width", &width, "-1.0", S::t_float},
        {"Height", &height, "-1.0", S::t_float},
        {"ToolTip", toolTip, nullptr, S::t_string, kButtonTextCapacity},
        {},
    };
    script.parse(variables, block, 0, true);
    m_toolTip = toolTip;
    static const char* const kKeys[4] = {"ActiveBitmap", "InactiveBitmap", "SelectedBitmap",
                                         "ActiveWithMouseOnTopBitmap"};
    for (std::size_t i = 0; i < m_sprites.size(); ++i) {
        const bool withAlpha = files[i][1][0] != '\0';
        m_sprites[i] = Duskfall_GraphicNovelMode::loadSprite(script, block, kKeys[i], files[i][0], files[i][1],
                                                             withAlpha ? Duskfall_GraphicNovelMode::kBlendAlpha
                                                                       : Duskfall_GraphicNovelMode::kBlendOpaque,
                                                             alphas);
        X_AdvSprite& sprite = *m_sprites[i];
        sprite.setReferencePoint(P_BitmapInterface::REFERENCE_TOP_LEFT);
        sprite.setPosition(position[0], position[1]);
        // Both sizes must be positive to take effect: Width 64 with Height left at -1 sets no size
        // at all.
        if (width > 0.0f && height > 0.0f) {
            sprite.setSize(width, height);
        }
        sprite.setDrawPriority(kButtonPriority);
        sprite.addTo(scene);
        sprite.enable(false);
    }
    m_valid = true;
    setLook(kLookActive);
}

void Duskfall_GraphicNovelButton::hideAll()
{
    for (auto& sprite : m_sprites) {
        if (sprite) {
            sprite->enable(false);
        }
    }
}

bool Duskfall_GraphicNovelButton::isShowing(int index) const
{
    const auto& sprite = m_sprites[static_cast<std::size_t>(index)];
    return sprite && sprite->isEnabled();
}

// Any value other than active or inactive shows the selected picture. m_enabled is not consulted,
// so a look set on a disabled button becomes visible.
void Duskfall_GraphicNovelButton::setLook(int look)
{
    hideAll();
    const std::size_t shown = look == kLookActive     ? kButtonActive
                              : look == kLookInactive ? kButtonInactive
                                                      : kButtonSelected;
    if (m_sprites[shown]) {
        m_sprites[shown]->enable(true);
    }
}

// The mouse-on-top picture counts as the active look. With all four hidden, as after
// setEnabled(false), the answer is also active.
int Duskfall_GraphicNovelButton::getLook() const
{
    if (isShowing(kButtonActive) || isShowing(kButtonMouseOnTop)) {
        return kLookActive;
    }
    if (isShowing(kButtonInactive)) {
        return kLookInactive;
    }
    return isShowing(kButtonSelected) ? kLookSelected : kLookActive;
}

// Disabling hides the pictures and drops a press in progress. Enabling shows nothing by itself; a
// picture returns with the next setLook or hover.
void Duskfall_GraphicNovelButton::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (!enabled) {
        hideAll();
        m_pressed = false;
    }
}

bool Duskfall_GraphicNovelButton::isInside(float x, float y) const
{
    // The active picture serves as the hit area even while another one shows; load gives all four
    // the same position. With left 100 and width 50, x from 100 to 150 is inside.
    const auto& sprite = m_sprites[kButtonActive];
    if (!m_enabled || !sprite) {
        return false;
    }
    const float left = sprite->getX();
    const float top = sprite->getY();
    return x >= left && x <= left + sprite->getWidth() && y >= top && y <= top + sprite->getHeight();
}

bool Duskfall_GraphicNovelButton::hover(float x, float y)
{
    // Inactive and selected buttons do not react, so their picture is not replaced by the
    // mouse-on-top one.
    if (!m_enabled || getLook() != kLookActive || !m_sprites[kButtonActive]) {
        return false;
    }
    const bool inside = isInside(x, y);
    m_sprites[kButtonActive]->enable(!inside);
    m_sprites[kButtonMouseOnTop]->enable(inside);
    return inside;
}

void Duskfall_GraphicNovelButton::setOpacity(float opacity)
{
    // Hidden pictures get the opacity as well, so a later swap does not bring up one with an
    // outdated fade.
    for (auto& sprite : m_sprites) {
        if (sprite) {
            sprite->setOpacity(opacity);
        }
    }
}
