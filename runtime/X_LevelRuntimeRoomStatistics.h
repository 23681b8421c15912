#pragma once

// The counts the statistics overlay prints about the room the camera stands in. One record for the game,
// filled by the camera once a frame.

class X_LevelRuntimeObjectBase;

class X_LevelRuntimeRoomStatistics
{
public:
    // The counts of the object's room, the rendered count as given, the level's rooms and the objects that ran
    // a collision dispatch since the previous fill. An object in no room leaves the record as it was.
    void fill(const X_LevelRuntimeObjectBase* object, int objectsRendered);

    int getObjectsInRoom() const { return m_objectsInRoom; }
    int getCollidableObjectsInRoom() const { return m_collidableObjectsInRoom; }
    int getMovementListenersInRoom() const { return m_movementListenersInRoom; }
    int getObjectsRendered() const { return m_objectsRendered; }
    int getDynamicCollisionChecks() const { return m_dynamicCollisionChecks; }
    int getLastDynamicCollisionCount() const { return m_lastDynamicCollisionCount; }
    int getLevelRooms() const { return m_levelRooms; }

private:
    int m_objectsInRoom = 0;
    int m_collidableObjectsInRoom = 0;
    int m_movementListenersInRoom = 0;
    int m_objectsRendered = 0;
    int m_dynamicCollisionChecks = 0;
    int m_lastDynamicCollisionCount = 0;
    int m_levelRooms = 0;
};

// The one record for the program: the drawing camera fills it each frame, the statistics screen reads it.
X_LevelRuntimeRoomStatistics& getRoomStatistics();
