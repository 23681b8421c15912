/*
 * Builds the HUD's pictures, shared-texture windows and text lines from their script blocks and
 * fades them from frame to frame. Each constructor parses its block, refuses fades that do not
 * fit, builds and places the engine object, then leaves it disabled with a started but inactive
 * timer. Showing and hiding work through that timer; draw advances it and carries its alpha over
 * to the engine object. The two sprite kinds share template helpers for this, while the text has
 * its own version, which leaves enabling and disabling entirely to draw.
 */
#include "hud/Duskfall_HUDSprite.h"

#include "messages/X_TimeUpdate.h"
#include "modes/SpriteMaterialCache.h"
#include "modes/X_AdvSprite.h"

#include "O_Script.h"
#include "P_Material.h"
#include "P_Scene.h"
#include "P_Sprite.h"
#include "P_Text.h"

namespace {
// Sizes both name buffers and is also the limit handed to the parser for them, so the two cannot
// drift apart.
constexpr unsigned kHUDSpriteNameCapacity = 260;
} // namespace

int hudReferencePoint(unsigned value)
{
    // The range is tested while the value is still unsigned, so a huge number cannot turn into a
    // negative reference point in the cast: 8 stays 8, while 0 and 9 both give the bottom-left.
    return value >= 1 && value <= 8 ? static_cast<int>(value) : P_BitmapInterface::REFERENCE_BOTTOM_LEFT;
}

namespace {

// The picture sprite and the window onto a shared texture show, hide and fade alike.
template <class Sprite> void showHudSprite(Duskfall_HUDObjectUpdate& timer, Sprite& sprite)
{
    timer.refresh();
    sprite.enable(true);
}

// A smooth hide leaves the sprite enabled, since it has to stay visible while it fades;
// drawHudSprite disables it once the timer has run out. A hard hide disables it here, without
// waiting for the next draw.
template <class Sprite> void hideHudSprite(Duskfall_HUDObjectUpdate& timer, Sprite& sprite, bool smooth)
{
    timer.fadeOut(smooth);
    if (!smooth) {
        sprite.enable(false);
    }
}

template <class Sprite>
void drawHudSprite(Duskfall_HUDObjectUpdate& timer, Sprite& sprite, const G_FColor& colour,
                   const X_TimeUpdate& timeUpdate, float weight)
{
    // Each call adds the update's delta to the timer, so drawing twice with the same update would
    // run the fade at double speed.
    timer.advance(timeUpdate);
    if (!timer.isActive()) {
        sprite.enable(false);
        return;
    }
    sprite.enable(true);
    // The three alphas multiply on the colour's own scale: a timer at 0.5, a colour alpha of 200
    // and a weight of 0.5 give 50.
    sprite.setColor(colour.r, colour.g, colour.b, timer.getAlpha() * colour.a * weight);
}

} // namespace

Duskfall_HUDSprite::Duskfall_HUDSprite(P_Scene* scene, O_Script& script, float duration, float fadeIn, float fadeOut,
                                       bool vertexColour)
{
    char filename[kHUDSpriteNameCapacity] = {};
    char alphaFilename[kHUDSpriteNameCapacity] = {};
    unsigned vertexAlpha = 0;
    unsigned referencePoint = 0;
    float position[3] = {};
    float width = 0.0f;
    float height = 0.0f;
    using S = O_Script;
    // Width and Height default to a negative value, which fails the size test further down and so
    // stands for "not given".
    const O_Script::Variables variables[] = {
        {"Filename", filename, nullptr, S::t_string, kHUDSpriteNameCapacity},
        {"AlphaFilename", alphaFilename, "", S::t_string, kHUDSpriteNameCapacity},
        {"DefaultVertexAlpha", &vertexAlpha, nullptr, S::t_unsigned},
        {"ReferencePoint", &referencePoint, nullptr, S::t_unsigned},
        {"Position", position, nullptr, S::t_float3},
        {"Width", &width, "-1.0", S::t_float},
        {"Height", &height, "-1.0", S::t_float},
        {},
    };
    script.parse(variables, false);
    // Checked before the sprite exists, so a refused block leaves nothing behind in the scene.
    checkHUDObjectFades(script, duration, fadeIn, fadeOut);

    // Decides the blend: with an alpha picture named, texture and vertex alpha both count,
    // otherwise the vertex alpha alone.
    const bool withAlpha = alphaFilename[0] != '\0';
    m_sprite = std::make_unique<X_AdvSprite>(
        filename, alphaFilename, withAlpha ? P_Material::BLEND_VERTEX_TEXTURE_ALPHA : P_Material::BLEND_VERTEX_ALPHA,
        SpriteMaterialCache::kFilterMode, SpriteMaterialCache::kAddressMode, vertexColour);
    m_sprite->addTo(scene);
    // The colour keeps the value on the 0 to 255 scale that draw multiplies, while the opacity
    // wants 0 to 1: 128 is stored as 128 and passed on as about 0.502. A later setColour replaces
    // all four channels, so the block's alpha holds only until then.
    m_colour.a = static_cast<float>(vertexAlpha);
    m_sprite->setOpacity(static_cast<float>(vertexAlpha) / 255.0f);
    if (vertexColour) {
        m_sprite->setColor(m_colour);
    }
    m_sprite->setReferencePoint(hudReferencePoint(referencePoint));
    m_sprite->setPosition(position[0], position[1]);
    // Both must be given: a Width of 64 with no Height is ignored and the picture keeps its own
    // size.
    if (width > 0.0f && height > 0.0f) {
        m_sprite->setSize(width, height);
    }
    // Read back from the sprite rather than taken from the block, so the members hold the size in
    // use whether or not setSize was called.
    m_width = m_sprite->getWidth();
    m_height = m_sprite->getHeight();
    m_x = position[0];
    m_y = position[1];
    m_z = position[2];
    m_sprite->setDrawPriority(kDrawPriority);
    // The sprite has been in the scene since addTo, so it is disabled here to stay out of sight
    // until show.
    m_sprite->enable(false);
    m_timer.start(duration, fadeIn, fadeOut);
}

// Defined here and not in the header, where the sprite class is only declared: unique_ptr needs
// the complete type to delete it. The same goes for the other two destructors.
Duskfall_HUDSprite::~Duskfall_HUDSprite() = default;

void Duskfall_HUDSprite::show()
{
    showHudSprite(m_timer, *m_sprite);
}

void Duskfall_HUDSprite::hide(bool smooth)
{
    hideHudSprite(m_timer, *m_sprite, smooth);
}

void Duskfall_HUDSprite::draw(const X_TimeUpdate& timeUpdate, float weight)
{
    drawHudSprite(m_timer, *m_sprite, m_colour, timeUpdate, weight);
}

Duskfall_HUDSpriteWindow::Duskfall_HUDSpriteWindow(P_Scene* scene, P_Material* material, O_Script& script,
                                                   float duration, float fadeIn, float fadeOut)
{
    unsigned referencePoint = 0;
    float position[3] = {};
    float width = 0.0f;
    float height = 0.0f;
    float upperLeft[3] = {};
    float lowerRight[3] = {};
    using S = O_Script;
    // No key has a default here, the size included. The UV corners are read as three floats, of
    // which the first two are used.
    const O_Script::Variables variables[] = {
        {"ReferencePoint", &referencePoint, nullptr, S::t_unsigned},
        {"Position", position, nullptr, S::t_float3},
        {"Width", &width, nullptr, S::t_float},
        {"Height", &height, nullptr, S::t_float},
        {"UVUpperLeft", upperLeft, nullptr, S::t_float3},
        {"UVLowerRight", lowerRight, nullptr, S::t_float3},
        {},
    };
    script.parse(variables, false);
    checkHUDObjectFades(script, duration, fadeIn, fadeOut);

    m_sprite = std::make_unique<P_Sprite>(material, 0.0f, 0.0f, P_BitmapInterface::REFERENCE_TOP_LEFT);
    m_sprite->setReferencePoint(hudReferencePoint(referencePoint));
    // Two opposite corners give all four: from (0.25, 0.5) and (0.5, 0.75) the top right becomes
    // (0.5, 0.5) and the bottom left (0.25, 0.75).
    m_sprite->setTextureCoordinate(P_Sprite::CORNER_TOP_LEFT, upperLeft[0], upperLeft[1]);
    m_sprite->setTextureCoordinate(P_Sprite::CORNER_TOP_RIGHT, lowerRight[0], upperLeft[1]);
    m_sprite->setTextureCoordinate(P_Sprite::CORNER_BOTTOM_RIGHT, lowerRight[0], lowerRight[1]);
    m_sprite->setTextureCoordinate(P_Sprite::CORNER_BOTTOM_LEFT, upperLeft[0], lowerRight[1]);
    m_x = position[0];
    m_y = position[1];
    m_sprite->setPosition(m_x, m_y);
    m_width = width;
    m_height = height;
    m_sprite->setSize(width, height);
    m_sprite->setDrawPriority(kDrawPriority);
    m_sprite->addTo(scene);
    m_sprite->enable(false);
    m_timer.start(duration, fadeIn, fadeOut);
}

Duskfall_HUDSpriteWindow::~Duskfall_HUDSpriteWindow() = default;

void Duskfall_HUDSpriteWindow::show()
{
    showHudSprite(m_timer, *m_sprite);
}

void Duskfall_HUDSpriteWindow::hide(bool smooth)
{
    hideHudSprite(m_timer, *m_sprite, smooth);
}

void Duskfall_HUDSpriteWindow::draw(const X_TimeUpdate& timeUpdate, float weight)
{
    drawHudSprite(m_timer, *m_sprite, m_colour, timeUpdate, weight);
}

Duskfall_HUDText::Duskfall_HUDText(P_Scene* scene, P_Font* font, O_Script& script, float duration, float fadeIn,
                                   float fadeOut)
{
    unsigned referencePoint = 0;
    float position[3] = {};
    using S = O_Script;
    const O_Script::Variables variables[] = {
        {"ReferencePoint", &referencePoint, nullptr, S::t_unsigned},
        {"Position", position, nullptr, S::t_float3},
        {},
    };
    script.parse(variables, false);
    checkHUDObjectFades(script, duration, fadeIn, fadeOut);

    m_text = std::make_unique<P_Text>(font, P_BitmapInterface::REFERENCE_TOP_LEFT);
    m_text->addTo(scene);
    // Replaces the top-left point the text was constructed with.
    m_text->setReferencePoint(hudReferencePoint(referencePoint));
    m_x = position[0];
    m_y = position[1];
    m_z = position[2];
    m_text->setPosition(m_x, m_y);
    m_text->setDrawPriority(kDrawPriority);
    m_text->enable(false);
    m_timer.start(duration, fadeIn, fadeOut);
}

Duskfall_HUDText::~Duskfall_HUDText() = default;

void Duskfall_HUDText::print(const char* text)
{
    m_text->print(text);
    // Leaves the engine text disabled; the next draw that finds an alpha above 0 enables it.
    m_timer.refresh();
}

void Duskfall_HUDText::hold(bool force)
{
    // isEnabled reflects the last draw, so a text printed but not yet drawn is not held unless
    // forced. With a duration of 5 and a fade-out of 1, an unforced hold does nothing from time 4
    // on. Forcing an inactive timer starts it afresh, with the text last printed.
    if (force || (!m_timer.isFadingOut() && m_text->isEnabled())) {
        m_timer.refresh();
    }
}

// Both values make the text go; the argument only chooses between fading and vanishing.
void Duskfall_HUDText::setShown(bool smooth)
{
    m_timer.fadeOut(smooth);
}

std::os Duskfall_HUDText::getText() const
{
    return m_text->getText();
}

// Leaves m_x and m_y alone, so getX and getY keep giving the place read from the block, while
// getCurrentY asks the engine text.
void Duskfall_HUDText::moveTo(float x, float y)
{
    m_text->setPosition(x, y);
}

float Duskfall_HUDText::getCurrentY() const
{
    return m_text->getY();
}

void Duskfall_HUDText::draw(const X_TimeUpdate& timeUpdate, float weight)
{
    m_timer.advance(timeUpdate);
    // Tests the alpha and not isActive: an expired timer has alpha 0, and so has one just
    // refreshed from inactive that has not advanced yet. Written as a negation, the test hides the
    // text for a NaN alpha too.
    if (!(m_timer.getAlpha() > 0.0f)) {
        m_text->enable(false);
        return;
    }
    m_text->enable(true);
    const G_FColor colour(m_colour.r, m_colour.g, m_colour.b, m_timer.getAlpha() * m_colour.a * weight);
    // While the text stands at full alpha with the same colour and weight, the product does not
    // change and the recolouring is skipped.
    if (!(colour == m_text->getColor())) {
        m_text->setColor(colour); // marks the colour changed, so the glyphs are coloured afresh
    }
}

// The constructor parses at once, so the script must already stand in the object's block.
std::unique_ptr<Duskfall_HUDSprite> makeHUDSprite(P_Scene* scene, O_Script& script, float duration, float fadeIn,
                                                  float fadeOut, bool vertexColour)
{
    return std::make_unique<Duskfall_HUDSprite>(scene, script, duration, fadeIn, fadeOut, vertexColour);
}

std::unique_ptr<Duskfall_HUDSpriteWindow> makeHUDSpriteWindow(P_Scene* scene, P_Material* material, O_Script& script,
                                                              float duration, float fadeIn, float fadeOut)
{
    return std::make_unique<Duskfall_HUDSpriteWindow>(scene, material, script, duration, fadeIn, fadeOut);
}
