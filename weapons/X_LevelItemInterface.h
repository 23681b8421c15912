#pragma once

// The level-item service as projectiles reach it: the check of an LI_CreateLevelItem line and the creation of the
// item where the projectile is. The service owns the items; projectiles hold it through X_LevelItemReceiver.

#include "M_Matrix4x3Template.h"
#include "M_Vector3Template.h"
#include "O_Exception.h"
#include "O_String.h"

class O_MemoryFile;
class X_LevelItemMessage_CreateLevelItem;
class X_LevelRuntimeRoom;
class X_LevelRuntimeRoomContainer;
class X_SharedDBLevelItem;

class X_LevelItemException : public O_Exception
{
};
// "X_LevelItem: Level item \"%s\" not defined in sharedDB"
class X_LevelItemException_MissingLevelItem final : public X_LevelItemException
{
};
// A receiver part asked to forward before it was given a service.
class X_LevelItemException_NoService final : public X_LevelItemException
{
};

class X_LevelItemInterface
{
public:
    virtual ~X_LevelItemInterface() = default;

    // The shared database's definition that the message names; throws X_LevelItemException_MissingLevelItem.
    virtual const X_SharedDBLevelItem* checkCreateLevelItem(const X_LevelItemMessage_CreateLevelItem& message) = 0;
    // Makes an item of the definition (the check has passed) at the room, position and transform; it gets no
    // object name.
    virtual void createLevelItem(const X_LevelItemMessage_CreateLevelItem& message, X_LevelRuntimeRoom* room,
                                 const M_Vector3Template<float>& position,
                                 const M_Matrix4x3Template<float>& transform) = 0;

    // What the level asks of the service while it loads, saves and takes itself down.
    // The room an item lands in when it has none of its own (the level's first room).
    virtual void setFirstRoom(X_LevelRuntimeRoom* room) = 0;
    // One item of the level file: the definition's name, its room and transform there, and the name of the
    // level's entry (null when it has none); a missing definition throws X_LevelItemException_MissingLevelItem.
    virtual void createPlacedItem(const std::os& name, X_LevelRuntimeRoom* room,
                                  const M_Matrix4x3Template<float>& transform, const char* placementName) = 0;
    // Every item back to its pool.
    virtual void releaseAll() = 0;
    // The items' state as one stretch of chunks inside the level's save chunk; load reads what save wrote and
    // finds rooms by name in rooms.
    virtual void save(O_MemoryFile& file) = 0;
    virtual void load(O_MemoryFile& file, X_LevelRuntimeRoomContainer* rooms) = 0;
};
