#pragma once

// A character of the level, the player's or an enemy's: a capsule in the rooms. So far what the scripting objects
// and the game mode's measurements read of it: the ID it sets handlers off with, whether it is the player, the
// triggers it touches, and its health and level counters, which the character's own update will keep and which
// are set directly until it does. Main thread only.

#include "scripting/X_LevelRuntimeCharacterLink.h"

#include "runtime/X_LevelRuntimeShapes.h"

#include "messages/X_ObjectID.h"

#include <map>
#include <set>

class X_LevelItem;
class X_LevelRuntimeFSM;
class X_TimeUpdate;

class X_Character : public X_LevelRuntimeCapsuleObjectBase, public X_LevelRuntimeCharacterLink
{
public:
    X_Character();
    ~X_Character() override;
    X_Character(const X_Character&) = delete;
    X_Character& operator=(const X_Character&) = delete;

    // Takes a number from the X_Character pool and places the capsule. A second call releases first; a capsule
    // whose first place collides throws X_LevelRuntimeObjectBase_Exception_InitialPositionCollides, released.
    void init(const std::os& name, float radius, const V3& halfAxis, X_LevelRuntimeRoom* room, const V3& position,
              const M3& rotation, bool player);
    void release();

    X_ObjectID getActivator() const override { return m_id; }
    bool isPlayerCharacter() const override { return m_player; }
    bool isDyingOrDead() const override { return m_dyingOrDead; }
    void setPlayerFlags(bool player) { m_player = player; }
    // Set directly until health and death come.
    void setDyingOrDead(bool dyingOrDead) { m_dyingOrDead = dyingOrDead; }

    X_ObjectID* getObjectID() override { return &m_id; }
    int getClassID() const override;

    // The triggers the character touches, kept by the contact rule of the triggers; observed.
    std::set<X_LevelRuntimeFSM*>& getTouchedTriggers() { return m_touchedTriggers; }

    // ---- level items
    // The item pass of the collision dispatch: in a real move (mode 0) every level item among the contacts goes
    // to touchLevelItem.
    void onCollision(const M43& transform, V3& motion, X_LevelRuntimeCollisionInfo& info, int mode) override;
    // Only the player notes an enabled item whose sphere, carried by the contact transform into this
    // character's frame, overlaps its capsule; the next updateItemPickups decides on it.
    void touchLevelItem(X_LevelItem& item, const M43& contactTransform);
    // Picks up or refuses (at the step's time) every item noted since the last call, in set order, then forgets
    // them all; a dying or dead character takes nothing. An item that stands for a weapon is taken when it may
    // bring a weapon the character lacks, or ammunition it has room for.
    void updateItemPickups(const X_TimeUpdate& timeUpdate);
    const std::set<X_LevelItem*>& getTouchedItems() const { return m_touchedItems; }

    // ---- weapons, as the item pickups ask; held weapons are set directly until the arsenal comes
    bool hasWeapon(int weaponID) const { return m_weapons.count(weaponID) > 0; }
    // False only for a held weapon whose ammunition is full.
    bool canTakeAmmo(int weaponID) const;
    void setWeapon(int weaponID, bool ammunitionFull) { m_weapons[weaponID] = ammunitionFull; }
    void removeWeapon(int weaponID) { m_weapons.erase(weaponID); }

    // ---- health and the counters of the current level
    int getLevelDeathCount() const { return m_levelDeathCount; }
    float getLevelPlayTime() const { return m_levelPlayTime; }
    float getLevelHealthSum() const { return m_levelHealthSum; }
    float getMaximumHealth() const { return m_maximumHealth; }
    float getHealth() const { return m_health; }
    // 0 to 1; 0 without maximum health.
    float getNormalizedHealth() const;
    float getNormalizedHealthRegen() const;
    // Health := maximum health x (health + regen), kept within 0 and the maximum.
    void rescaleHealthForStep(float normalisedHealth, float normalisedRegen);

    void setLevelDeathCount(int count) { m_levelDeathCount = count; }
    void setLevelPlayTime(float seconds) { m_levelPlayTime = seconds; }
    void setLevelHealthSum(float sum) { m_levelHealthSum = sum; }
    void setMaximumHealth(float health) { m_maximumHealth = health; }
    void setHealth(float health) { m_health = health; }
    void setRegenHealth(float health) { m_regenHealth = health; }

private:
    X_ObjectID m_id;
    bool m_player = false;
    std::set<X_LevelRuntimeFSM*> m_touchedTriggers;
    bool m_dyingOrDead = false;
    std::set<X_LevelItem*> m_touchedItems;
    std::map<int, bool> m_weapons; // weapon ID -> ammunition full
    int m_levelDeathCount = 0;
    float m_levelPlayTime = 0.0f;
    float m_levelHealthSum = 0.0f;
    float m_maximumHealth = 0.0f;
    float m_health = 0.0f;
    float m_regenHealth = 0.0f;
};
