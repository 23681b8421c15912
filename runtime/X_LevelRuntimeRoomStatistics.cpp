/*
 * Fills one static record with counts about the room an object is in, walking that room's links
 * once and adding up as it goes. The getters return whatever the latest successful fill left
 * there.
 */
#include "runtime/X_LevelRuntimeRoomStatistics.h"

#include "runtime/X_LevelRuntimeObjectBase.h"
#include "runtime/X_LevelRuntimeRecords.h"
#include "runtime/X_LevelRuntimeRoom.h"

void X_LevelRuntimeRoomStatistics::fill(const X_LevelRuntimeObjectBase* object, int objectsRendered)
{
    const X_LevelRuntimeRoom* room = object ? object->getRoom() : nullptr;
    if (!room) {
        return;
    }
    m_objectsInRoom = 0;
    m_collidableObjectsInRoom = 0;
    m_movementListenersInRoom = 0;
    for (const X_LevelRuntimeRoomMembership* link = room->getFirstObjectLink(); link; link = link->getNext()) {
        const X_LevelRuntimeObjectBase* other = link->getObject();
        ++m_objectsInRoom;
        if (other->isTouchable()) {
            ++m_collidableObjectsInRoom;
        }
        m_movementListenersInRoom += static_cast<int>(other->getMovementListeners().size());
    }
    m_objectsRendered = objectsRendered;
    m_levelRooms = room->getRoomCount();
    const int count = X_LevelRuntimeObjectBase::getCollisionDispatchCount();
    // The dispatch count is treated as a running total, so the share since the previous fill is a
    // difference: 130 now against 100 kept gives 30. A fill that returned early kept the old
    // total, so the next one covers the whole gap.
    m_dynamicCollisionChecks = count - m_lastDynamicCollisionCount;
    m_lastDynamicCollisionCount = count;
}

X_LevelRuntimeRoomStatistics& getRoomStatistics()
{
    static X_LevelRuntimeRoomStatistics statistics;
    return statistics;
}
