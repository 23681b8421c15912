#pragma once

// The player as a level's scripts address it by its global name "player", where the tests run a level without a
// game: it takes the camera paths a script starts through the player and counts them, and takes the weapons and
// rounds a level's start hands the player and the crosshair it shows without keeping them (no arsenal here). Global scope, so that its
// run-time name is plain.

#include "messages/X_ObjectID.h"

#include <string>

class X_CameraMessage_AnimateAbsolute;
class X_CharacterMessage_PickupWeapon;
class X_CharacterMessage_PickupAmmo;
class X_CharacterMessage_RemoveAllWeapons;
class X_CharacterMessage_DisplayCrosshair;

class LevelPlayerStandIn
{
public:
    LevelPlayerStandIn();
    ~LevelPlayerStandIn();
    LevelPlayerStandIn(const LevelPlayerStandIn&) = delete;
    LevelPlayerStandIn& operator=(const LevelPlayerStandIn&) = delete;

    void onAnimateAbsolute(const X_CameraMessage_AnimateAbsolute& message);
    void onPickupWeapon(const X_CharacterMessage_PickupWeapon&) {}
    void onPickupAmmo(const X_CharacterMessage_PickupAmmo&) {}
    void onRemoveAllWeapons(const X_CharacterMessage_RemoveAllWeapons&) {}
    void onDisplayCrosshair(const X_CharacterMessage_DisplayCrosshair&) {}

    int getAbsolutePathCount() const { return m_absolutePaths; }
    // "path, room" of the last absolute path asked for.
    const std::string& getLastAbsolutePath() const { return m_lastAbsolutePath; }

private:
    X_ObjectID m_id;
    int m_absolutePaths = 0;
    std::string m_lastAbsolutePath;
};
