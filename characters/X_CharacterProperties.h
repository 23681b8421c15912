#pragma once

// The flags a character and the game mode pass each other every frame: what the character may do now, and the
// requests and events of bullet time and the shoot-dodge that the character raises and the game mode answers.
// Set by the character's own code; until that comes, set directly. A plain record.

class X_CharacterProperties
{
public:
    // Something usable (a trigger, a door) is at hand: the use control serves it, not the sniper zoom.
    bool canUse() const { return m_canUse; }
    void setCanUse(bool on) { m_canUse = on; }

    // The character asked for bullet time where it cannot come (the game mode answers with the refusal
    // messages); read and cleared by the game mode.
    bool isCantSwitchOnRequested() const { return m_cantSwitchOn; }
    void setDodgeFlagC(bool on) { m_cantSwitchOn = on; }
    // Enough bullet time is left for a shoot-dodge; set by the game mode every frame.
    bool canShootDodge() const { return m_canShootDodge; }
    void setCanShootDodge(bool on) { m_canShootDodge = on; }
    // A shoot-dodge began; read and cleared by the game mode, which counts it and charges the meter.
    bool isShootDodgePerformed() const { return m_shootDodgePerformed; }
    void setDodgeFlagB(bool on) { m_shootDodgePerformed = on; }

    // Another character aims at this one: an ally, an enemy. Cleared for every character at the start of the
    // characters' update, set again by those who aim during it.
    bool isAllyAiming() const { return m_allyAiming; }
    void setAllyAiming(bool on) { m_allyAiming = on; }
    bool isEnemyAiming() const { return m_enemyAiming; }
    void setEnemyAiming(bool on) { m_enemyAiming = on; }

    // Locked in an action (a scripted move, a death throe): the player cannot leave for the menu meanwhile.
    bool isActionLocked() const { return m_actionLocked; }
    void setActionLocked(bool on) { m_actionLocked = on; }

private:
    bool m_canUse = false;
    bool m_cantSwitchOn = false;
    bool m_canShootDodge = false;
    bool m_shootDodgePerformed = false;
    bool m_allyAiming = false;
    bool m_enemyAiming = false;
    bool m_actionLocked = false;
};
