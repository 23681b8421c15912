// What the game state does to the HUD's displays each frame, beyond the two bars: the weapon-selection
// inventory, the active weapon with its ammunition and painkillers, the timed-mode clock, the print and tip
// lines, and drawing them all.

#include "hud/Duskfall_HUDDisplays.h"

#include "audio/X_AudioMessage.h"

#include "O_String.h"
#include "P_Sprite.h"
#include "P_Text.h"

#include <cstdio>

namespace {
const G_FColor& slotWeaponColour(const Duskfall_HUDDisplays& hud, int state)
{
    using W = Duskfall_HUDDisplays::SlotWeapon;
    return state == W::kSelected ? hud.inventorySelected
           : state == W::kNormal ? hud.inventoryNormal
                                 : hud.inventoryOutOfAmmo;
}
} // namespace

X_AudioMessage_PlaySound* Duskfall_HUDDisplays::showWeaponInventory(const WeaponState& state)
{
    if (state.confirmed || state.aborted) {
        for (const auto& frame : frames) {
            frame->hide(true);
        }
        for (Slot& slot : slots) {
            for (SlotWeapon& weapon : slot.weapons) {
                weapon.window->hide(true);
            }
            slot.number->hide(true);
        }
        return state.confirmed ? soundSelectionConfirmed.get() : soundSelectionAborted.get();
    }
    if (!state.selecting) {
        return nullptr; // the windows fade out on their own timers
    }
    X_AudioMessage_PlaySound* sound = nullptr;
    for (Slot& slot : slots) {
        for (SlotWeapon& weapon : slot.weapons) {
            int now = SlotWeapon::kNotOwned;
            if (state.ownsWeapon(weapon.weaponID)) {
                now = !state.hasAmmo(weapon.weaponID)             ? SlotWeapon::kOutOfAmmo
                      : weapon.weaponID == state.selectedWeaponID ? SlotWeapon::kSelected
                                                                  : SlotWeapon::kNormal;
            }
            if (now == SlotWeapon::kSelected && weapon.state != SlotWeapon::kSelected) {
                sound = soundSelectionChanges.get();
            }
            weapon.state = now;
        }
    }
    for (const auto& frame : frames) {
        frame->show();
    }
    for (Slot& slot : slots) {
        // The weapons the player owns stack from the slot's top; the slot number takes the colour of the best.
        float offsetX = 0.0f;
        float offsetY = 0.0f;
        const G_FColor* slotColour = &inventoryOutOfAmmo;
        for (SlotWeapon& weapon : slot.weapons) {
            if (weapon.state == SlotWeapon::kNotOwned) {
                weapon.window->hide(false);
                continue;
            }
            Duskfall_HUDSpriteWindow& window = *weapon.window;
            window.show();
            window.getSprite().setPosition(window.getX() + offsetX, window.getY() + offsetY);
            window.setColour(slotWeaponColour(*this, weapon.state));
            offsetX += offsetInsideSlot[0];
            offsetY += offsetInsideSlot[1];
            if (weapon.state == SlotWeapon::kSelected) {
                slotColour = &inventorySelected;
            } else if (weapon.state == SlotWeapon::kNormal && slotColour != &inventorySelected) {
                slotColour = &inventoryNormal;
            }
        }
        slot.number->show();
        slot.number->setColour(*slotColour);
    }
    return sound;
}

void Duskfall_HUDDisplays::showActiveWeapon(const WeaponState& state)
{
    const bool choosing = state.selecting || state.changePending;
    const int id = choosing ? state.selectedWeaponID : state.currentWeaponID;
    if (id != shownWeaponID) {
        // A weapon this HUD has no display for leaves the one shown as it is.
        const auto entry = activeWeapons.find(id);
        if (entry != activeWeapons.end()) {
            if (shownWeapon) {
                // The picture changes at the frame the weapon does, as the count beside it does: the new one takes
                // over the old one's visibility, and the old one goes at once. Crossfading the two in one place
                // would show the old weapon over the new weapon's count.
                entry->second.sprite->getTimer() = shownWeapon->sprite->getTimer();
                shownWeapon->sprite->hide(false);
            }
            shownWeapon = &entry->second;
            shownWeaponID = id;
        }
    }
    if (shownWeapon) {
        shownWeapon->sprite->show();
    }

    const int painkillers = state.painkillers;
    if (painkillers < 1) {
        painkillerAmount->getEngineText().print(O_STR("%d", painkillers));
        painkillerAmount->setShown(true);
        painkiller->hide(true);
    } else {
        painkillerAmount->print(O_STR("%d", painkillers));
        painkiller->show();
    }

    if (state.hasInfiniteAmmo(id)) {
        ammoInPocket->print(shownWeapon ? shownWeapon->unlimitedAmmoText.c_str() : "");
        ammoInClips->print("");
    } else if (choosing) {
        ammoInPocket->print(O_STR("%d", state.selectedWeaponAmmo));
        ammoInClips->print("");
    } else {
        ammoInPocket->print(O_STR("%d", state.ammoInPocket));
        ammoInClips->print(O_STR("%d", state.ammoInClips));
    }
}

bool Duskfall_HUDDisplays::showTimeLeft(bool timedMode, float seconds)
{
    if (!timedMode) {
        timeLeft->getEngineText().print("");
        return false;
    }
    const int minutes = static_cast<int>(seconds / 60.0f);
    const int wholeSeconds = static_cast<int>(seconds - static_cast<float>(minutes) * 60.0f);
    const int hundredths =
        static_cast<int>((seconds - (static_cast<float>(wholeSeconds) + static_cast<float>(minutes) * 60.0f)) * 100.0f);
    // The format was checked to convert exactly three ints when hud.txt was read.
    char text[260];
    std::snprintf(text, sizeof(text), timeLeftFormat.c_str(), minutes, wholeSeconds, hundredths);
    timeLeft->print(text);
    const bool runOut = seconds == 0.0f && previousTimeLeft > 0.0f;
    previousTimeLeft = seconds;
    return runOut;
}

void Duskfall_HUDDisplays::printLine(const char* text, bool toTipArea)
{
    Area& area = toTipArea ? tip : print;
    if (area.lines.empty()) {
        return;
    }
    Duskfall_HUDText* target = nullptr;
    for (const auto& line : area.lines) {
        if (!line->getTimer().isActive()) {
            target = line.get();
        }
    }
    if (!target) {
        // Every line is showing: the oldest, at the top, gives way.
        target = area.lines.front().get();
        for (const auto& line : area.lines) {
            if (line->getCurrentY() < target->getCurrentY()) {
                target = line.get();
            }
        }
    }
    for (const auto& line : area.lines) {
        if (line.get() != target && line->getTimer().isActive()) {
            line->moveTo(line->getX(), line->getCurrentY() - area.ySpacing);
        }
    }
    target->print(text);
    target->moveTo(target->getX(), target->getY());
}

void Duskfall_HUDDisplays::drawDisplays(const X_TimeUpdate& timeUpdate, float weight, float gameFade)
{
    for (auto& [id, entry] : activeWeapons) {
        if (entry.sprite->getTimer().isActive()) {
            entry.sprite->draw(timeUpdate, weight);
        }
    }
    for (const auto& frame : frames) {
        if (frame->getTimer().isActive()) {
            frame->draw(timeUpdate, weight);
        }
    }
    for (Slot& slot : slots) {
        for (SlotWeapon& weapon : slot.weapons) {
            if (weapon.window->getTimer().isActive()) {
                weapon.window->draw(timeUpdate, weight);
            }
        }
        if (slot.number->getTimer().isActive()) {
            slot.number->draw(timeUpdate, weight);
        }
    }
    if (constantSprite) {
        constantSprite->draw(timeUpdate, 1.0f);
    }
    lookAt->draw(timeUpdate, weight);
    drawBars(timeUpdate, weight);
    for (const Area* area : {&print, &tip}) {
        for (const auto& line : area->lines) {
            line->draw(timeUpdate, gameFade);
        }
    }
    for (const auto& window : overlay) {
        window->draw(timeUpdate, weight);
    }
    for (Duskfall_HUDText* text : {ammoInPocket.get(), ammoInClips.get(), painkillerAmount.get()}) {
        text->draw(timeUpdate, weight);
    }
    painkiller->draw(timeUpdate, weight);
    for (std::size_t i = 0; i < inventory.size(); ++i) {
        inventory[i]->draw(timeUpdate, i + 1 == inventory.size() ? gameFade : weight);
    }
    for (const auto& objective : objectives) {
        objective->draw(timeUpdate, weight);
    }
    timeLeft->draw(timeUpdate, gameFade);
}
