/*
 * Turns health and slow-motion amounts into bars that are cut from the top, so that a value of 1
 * shows the whole picture and 0 none of it. Both show methods size, colour and place sprites built
 * elsewhere, and drawBars then draws them in a separate step. A cut changes the sprite's height
 * and its texture coordinates together, because changing one alone would squash the picture
 * instead of trimming it.
 */
#include "hud/Duskfall_HUDDisplays.h"

#include "modes/X_AdvSprite.h"

#include "P_Sprite.h"

#include <algorithm>

namespace {
// Shows the lower part of the bar's picture: the upper edge moves down as the part shrinks.
void cutHUDBar(Duskfall_HUDSprite& bar, float part)
{
    // With part 0.25 the sprite gets a quarter of its height and its top edge samples at 0.75, so
    // the lowest quarter appears unscaled.
    X_AdvSprite& sprite = bar.getSprite();
    sprite.setSize(bar.getWidth(), bar.getHeight() * part);
    sprite.setTextureCoordinate(P_Sprite::CORNER_TOP_LEFT, 0.0f, 1.0f - part);
    sprite.setTextureCoordinate(P_Sprite::CORNER_TOP_RIGHT, sprite.getTextureCoordinate(P_Sprite::CORNER_TOP_RIGHT).x,
                                1.0f - part);
    sprite.setTextureCoordinate(P_Sprite::CORNER_BOTTOM_LEFT, 0.0f,
                                sprite.getTextureCoordinate(P_Sprite::CORNER_BOTTOM_LEFT).y);
}
} // namespace

void Duskfall_HUDDisplays::showSlowMotion(float amount, bool active, float threshold)
{
    slowMotionBackground->show();
    slowMotion->show();
    cutHUDBar(*slowMotion, amount);
    // Active wins over the threshold, and an amount exactly at the threshold counts as
    // unavailable.
    const G_FColor& colour = active ? slowMotionActive : threshold >= amount ? slowMotionUnavailable : slowMotionNormal;
    slowMotion->setColour(colour);
    slowMotionBackground->setColour(colour);
}

void Duskfall_HUDDisplays::showHealth(float health, float regeneration)
{
    if (!(health > lowHealth)) {
        healthBackground->show();
        Duskfall_HUDSprite& bar = *this->health;
        bar.show();
        float part = showInverseHealth ? health + regeneration : health;
        part = std::min(part, 1.0f);
        if (showInverseHealth) {
            part = 1.0f - part;
        }
        cutHUDBar(bar, part);
        if (regeneration > 0.0f) {
            // Clipped so that bar and band never pass the full height: health 0.9 with
            // regeneration 0.3 leaves a band of 0.1.
            regeneration = health + regeneration > 1.0f ? 1.0f - health : regeneration;
            Duskfall_HUDSprite& band = *this->regeneration;
            band.show();
            X_AdvSprite& sprite = band.getSprite();
            // The band starts where the bar ends. Health 0.3 and regeneration 0.2 put it at 0.3 to
            // 0.5, or at 0.5 to 0.7 when inverse.
            sprite.setPosition(band.getX(), band.getY() - band.getHeight() * part);
            sprite.setSize(band.getWidth(), band.getHeight() * regeneration);
            sprite.setTextureCoordinates(0.0f, 1.0f - (regeneration + part), 1.0f, 1.0f - part);
        }
    }
    if (!(regeneration > 0.0f)) {
        this->regeneration->hide(false);
    }
}

void Duskfall_HUDDisplays::drawBars(const X_TimeUpdate& timeUpdate, float weight)
{
    for (Duskfall_HUDSprite* sprite :
         {health.get(), regeneration.get(), healthBackground.get(), slowMotion.get(), slowMotionBackground.get()}) {
        sprite->draw(timeUpdate, weight);
    }
}
