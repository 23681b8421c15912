#pragma once

// Every display of the HUD as hud.txt lays it out: the print and tip lines, the health and bullet-time bars, the
// active weapon with its ammunition and painkiller displays, the inventory, objective and time-left texts, the
// scope overlay, the weapon-selection inventory, the look-at marker and the optional constant sprite. Read once
// from the folder "hud"; every object lives in the HUD's scene.

#include "hud/Duskfall_HUDSprite.h"

#include "G_Color.h"
#include "O_String.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class O_Script;
class P_Font;
class P_Map;
class P_Material;
class P_Scene;
class X_AudioMessage_PlaySound;
class X_SharedDB;
class X_TimeUpdate;

struct Duskfall_HUDDisplays
{
    // The sound category every HUD sound is played from.
    static constexpr const char* kSoundCategory = "HUD";

    struct ActiveWeapon
    {
        unsigned lowAmmunition = 0;
        std::os unlimitedAmmoText;
        std::unique_ptr<Duskfall_HUDSprite> sprite;
    };
    struct SlotWeapon
    {
        enum State
        {
            kNormal = 0,
            kSelected = 1,
            kOutOfAmmo = 2,
            kNotOwned = 3,
        };
        int weaponID = 0;
        int state = kOutOfAmmo;
        std::unique_ptr<Duskfall_HUDSpriteWindow> window;
    };
    struct Slot
    {
        std::unique_ptr<Duskfall_HUDSpriteWindow> number;
        std::vector<SlotWeapon> weapons;
    };
    struct Area
    {
        float ySpacing = 0.0f;
        std::vector<std::unique_ptr<Duskfall_HUDText>> lines;
    };

    // Reads hud.txt into the scene; the names it gives are taken in the current folder. Throws O_ScriptException_* for
    // the script's faults, Duskfall_HUDModeException_BadValue naming the file for a font or picture that does not load,
    // Duskfall_HUDModeException_InvalidDuration and Duskfall_HUDModeException_MissingHUDWeapon.
    Duskfall_HUDDisplays(P_Scene* scene, const X_SharedDB* sharedDB, O_Script& script);
    ~Duskfall_HUDDisplays();
    Duskfall_HUDDisplays(const Duskfall_HUDDisplays&) = delete;
    Duskfall_HUDDisplays& operator=(const Duskfall_HUDDisplays&) = delete;

    // The bullet-time bar shows the lower part amount (0 to 1) of its picture, coloured by whether bullet time
    // runs, is below its threshold or could start.
    void showSlowMotion(float amount, bool active, float threshold);
    // The health bar, with the band of health coming back above it; shown only at or below the low-health mark.
    void showHealth(float health, float regeneration);
    // Advances the bars and their backgrounds with the mode clock and draws them at the weight.
    void drawBars(const X_TimeUpdate& timeUpdate, float weight);

    // What the weapon displays read of the player and the weapon selection in one frame.
    struct WeaponState
    {
        int currentWeaponID = 0;
        int selectedWeaponID = 0;
        int ammoInPocket = 0;
        int ammoInClips = 0;
        int selectedWeaponAmmo = 0;
        int painkillers = 0;
        bool selecting = false;
        bool confirmed = false;
        bool aborted = false;
        bool changePending = false;
        std::function<bool(int)> ownsWeapon;
        std::function<bool(int)> hasAmmo;
        std::function<bool(int)> hasInfiniteAmmo;
    };
    // The weapon-selection inventory: fades out once the choice is confirmed or aborted; while choosing, lays the
    // slots out with the weapons the player owns coloured by their state. Returns the sound to play this frame
    // (confirmed, aborted, or a weapon that just became the selected one), or null.
    X_AudioMessage_PlaySound* showWeaponInventory(const WeaponState& state);
    // The active weapon's picture, its ammunition texts and the painkillers. Another weapon's picture takes the place
    // of the one shown in the same frame as its counts do.
    void showActiveWeapon(const WeaponState& state);
    // The timed-mode clock: minutes, seconds and hundredths of the time left; true on the frame the time runs
    // out, when the caller prints the time-out text. Outside timed mode the clock is emptied.
    bool showTimeLeft(bool timedMode, float timeLeft);
    // The next line of the print or tip area: a free line (the last one), else the top line; the lines already
    // shown move up by the area's spacing.
    void printLine(const char* text, bool toTipArea);
    // The text as the lines of the print or tip area it takes to show it within the screen in the area's font: broken
    // at spaces (a word wider than a line where the line ends), no more lines than the area has, the last cut with
    // an ellipsis when the rest does not fit. A text that fits is one line; an area without lines gives none.
    std::vector<std::os> breakIntoLines(const char* text, bool toTipArea) const;
    // Advances and draws every display: those the game state drives at the weight, the lines, pause and time-left
    // texts at the game's fade only, the constant sprite fully.
    void drawDisplays(const X_TimeUpdate& timeUpdate, float weight, float gameFade);

    std::unique_ptr<P_Font> font;
    std::unique_ptr<P_Font> inventoryFont;
    std::unique_ptr<X_AudioMessage_PlaySound> soundPrintTip;
    std::unique_ptr<X_AudioMessage_PlaySound> soundSelectionChanges;
    std::unique_ptr<X_AudioMessage_PlaySound> soundSelectionConfirmed;
    std::unique_ptr<X_AudioMessage_PlaySound> soundSelectionAborted;
    Area print;
    Area tip;
    std::unique_ptr<Duskfall_HUDSprite> health;
    std::unique_ptr<Duskfall_HUDSprite> healthBackground;
    std::unique_ptr<Duskfall_HUDSprite> regeneration;
    std::unique_ptr<Duskfall_HUDSprite> slowMotion;
    std::unique_ptr<Duskfall_HUDSprite> slowMotionBackground;
    std::unique_ptr<Duskfall_HUDText> ammoInPocket;
    std::unique_ptr<Duskfall_HUDText> ammoInClips;
    std::unique_ptr<Duskfall_HUDSprite> painkiller;
    std::unique_ptr<Duskfall_HUDText> painkillerAmount;
    std::unique_ptr<Duskfall_HUDSprite> constantSprite; // null without a ConstantSprite block
    std::unique_ptr<Duskfall_HUDSprite> lookAt;
    G_FColor slowMotionNormal;
    G_FColor slowMotionActive;
    G_FColor slowMotionUnavailable;
    std::unique_ptr<P_Map> overlayMap;
    std::unique_ptr<P_Material> overlayMaterial;
    std::vector<std::unique_ptr<Duskfall_HUDSpriteWindow>> overlay;
    std::array<std::unique_ptr<Duskfall_HUDText>, 4> inventory; // Slot0 to Slot2, then PauseSlot
    std::array<std::unique_ptr<Duskfall_HUDText>, 3> objectives;
    std::unique_ptr<Duskfall_HUDText> timeLeft;
    std::os timeLeftFormat;
    std::os timeOutText;
    float lowHealth = 0.0f;
    bool showInverseHealth = false;
    std::map<int, ActiveWeapon> activeWeapons;
    ActiveWeapon* shownWeapon = nullptr; // the first entry until the game asks for another
    int shownWeaponID = 0;
    float previousTimeLeft = 0.0f;
    std::vector<Slot> slots;
    std::vector<std::unique_ptr<Duskfall_HUDSpriteWindow>> frames;
    G_FColor inventoryNormal;
    G_FColor inventorySelected;
    G_FColor inventoryOutOfAmmo;
    std::unique_ptr<P_Map> inventoryMap;
    std::unique_ptr<P_Material> inventoryMaterial;
    float offsetInsideSlot[2] = {};
};

// A 0xRRGGBBAA word as four channels of 0 to 255.
G_FColor hudColour(unsigned rgba);
