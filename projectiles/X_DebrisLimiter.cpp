/*
 * Keeps a list of debris for each room, plus a list of the rooms that hold any, so that a random
 * victim is found without searching. init() must run before add(), which otherwise takes nothing
 * in. The limiter owns no projectile: whoever adds a piece finishes the one handed back.
 */
#include "projectiles/X_DebrisLimiter.h"

#include "runtime/X_LevelRuntimeRoom.h"

#include "O_Random.h"

#include <algorithm>

void X_DebrisLimiter::init(const X_LevelRuntimeRoomContainer* rooms, int levelCap, int roomCap)
{
    clear();
    // At least 1, so a full room or level holds a piece to draw and the remainders in add() do not
    // divide by zero.
    m_levelCap = std::max(1, levelCap);
    m_roomCap = std::max(1, roomCap);
    if (rooms) {
        for (int i = 0; i < rooms->getRoomCount(); ++i) {
            m_roomIndex.emplace(rooms->getRoom(i), i);
        }
        m_slots.resize(static_cast<std::size_t>(rooms->getRoomCount()));
    }
    m_initialised = true;
}

void X_DebrisLimiter::clear()
{
    m_roomIndex.clear();
    m_slots.clear();
    m_roomsWithDebris.clear();
    m_total = 0;
    m_initialised = false;
}

int X_DebrisLimiter::getCount(X_LevelRuntimeRoom* room) const
{
    const auto found = m_roomIndex.find(room);
    return found == m_roomIndex.end() ? 0 : static_cast<int>(m_slots[static_cast<std::size_t>(found->second)].size());
}

X_Projectile* X_DebrisLimiter::takeOut(int r, int i)
{
    std::vector<X_Projectile*>& slots = m_slots[static_cast<std::size_t>(r)];
    X_Projectile* taken = slots[static_cast<std::size_t>(i)];
    slots[static_cast<std::size_t>(i)] = slots.back();
    slots.pop_back();
    --m_total;
    if (slots.empty()) {
        // The list order carries no meaning, so the last entry can fill the gap.
        const auto entry = std::find(m_roomsWithDebris.begin(), m_roomsWithDebris.end(), r);
        *entry = m_roomsWithDebris.back();
        m_roomsWithDebris.pop_back();
    }
    return taken;
}

void X_DebrisLimiter::put(X_Projectile* p, int r)
{
    std::vector<X_Projectile*>& slots = m_slots[static_cast<std::size_t>(r)];
    if (slots.empty()) {
        m_roomsWithDebris.push_back(r);
    }
    slots.push_back(p);
    ++m_total;
}

X_Projectile* X_DebrisLimiter::add(X_Projectile* p, X_LevelRuntimeRoom* room)
{
    const auto found = m_roomIndex.find(room);
    if (!m_initialised || found == m_roomIndex.end()) {
        return nullptr;
    }
    const int r = found->second;
    const int count = static_cast<int>(m_slots[static_cast<std::size_t>(r)].size());
    if (count < m_roomCap) {
        X_Projectile* retired = nullptr;
        if (m_total >= m_levelCap) {
            // The room is drawn first, then the piece. With rooms of 1 and 9 pieces, the lone
            // piece goes about half the time.
            const int q = m_roomsWithDebris[static_cast<std::size_t>(O_Random::rand()) % m_roomsWithDebris.size()];
            const int i = O_Random::rand() % static_cast<int>(m_slots[static_cast<std::size_t>(q)].size());
            retired = takeOut(q, i);
        }
        put(p, r);
        return retired;
    }
    std::vector<X_Projectile*>& slots = m_slots[static_cast<std::size_t>(r)];
    const int i = O_Random::rand() % count;
    X_Projectile* retired = slots[static_cast<std::size_t>(i)];
    // The new piece takes over the slot, so neither the total nor the room list changes.
    slots[static_cast<std::size_t>(i)] = p;
    return retired;
}

void X_DebrisLimiter::remove(X_Projectile* p)
{
    for (std::size_t r = 0; r < m_slots.size(); ++r) {
        const auto at = std::find(m_slots[r].begin(), m_slots[r].end(), p);
        if (at != m_slots[r].end()) {
            takeOut(static_cast<int>(r), static_cast<int>(at - m_slots[r].begin()));
            return;
        }
    }
}
