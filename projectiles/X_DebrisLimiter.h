#pragma once

// Caps the debris resting in a level: at most roomCap pieces per room and levelCap in the whole level. A piece
// over either cap retires one already there, drawn at random, which the caller finishes. Main thread only.

#include <map>
#include <vector>

class X_LevelRuntimeRoom;
class X_LevelRuntimeRoomContainer;
class X_Projectile;

class X_DebrisLimiter
{
public:
    // Numbers the container's rooms; a cap below 1 counts as 1.
    void init(const X_LevelRuntimeRoomContainer* rooms, int levelCap, int roomCap);
    // The projectile to retire to make room for p, or null. A room the level does not have counts nothing.
    X_Projectile* add(X_Projectile* p, X_LevelRuntimeRoom* room);
    // p leaves its slot, when it has one: a released projectile must not be retired once its pool reuses it.
    void remove(X_Projectile* p);
    void clear();

    bool isInitialised() const { return m_initialised; }
    int getTotal() const { return m_total; }
    int getCount(X_LevelRuntimeRoom* room) const;
    int getRoomsWithDebrisCount() const { return static_cast<int>(m_roomsWithDebris.size()); }
    int getLevelCap() const { return m_levelCap; }
    int getRoomCap() const { return m_roomCap; }

private:
    // Takes slot i of room r out: the last slot moves into it, and an emptied room leaves the list.
    X_Projectile* takeOut(int r, int i);
    void put(X_Projectile* p, int r);

    std::map<const X_LevelRuntimeRoom*, int> m_roomIndex;
    std::vector<std::vector<X_Projectile*>> m_slots;
    std::vector<int> m_roomsWithDebris;
    int m_total = 0;
    int m_levelCap = 1;
    int m_roomCap = 1;
    bool m_initialised = false;
};
