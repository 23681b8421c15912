#pragma once

// The level-item service: it owns the pickups of a level, makes those the level places and those that
// LI_CreateLevelItem asks for, gives back the spawned ones that left the rooms, releases everything at level end
// and writes the live items into save games. The level container, the game mode and projectiles (through
// X_LevelItemReceiver) call it; the implementation lives above the scripting objects it makes.

#include "M_Matrix4x3Template.h"
#include "M_Vector3Template.h"
#include "O_Exception.h"
#include "O_String.h"

class O_MemoryFile;
class X_LevelItemMessage_CreateLevelItem;
class X_LevelRuntimeObjectBase;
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

    // The live items of a save game (chunk 0, version 1); items are found in the level's rooms by name.
    virtual void load(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms) = 0;
    virtual void save(O_MemoryFile& file) = 0;
    // The level's room 0, right after the level built its rooms.
    virtual void setFirstRoom(X_LevelRuntimeRoom* room) = 0;
    // Level end: every live item goes back to the pool.
    virtual void releaseAll() = 0;
    // Every frame: spawned items that left the rooms go back to the pool.
    virtual void removeLostItems() = 0;
    // The character (a runtime object with an object ID; null for none) that the pickup lists are parsed for.
    virtual void setActivator(X_LevelRuntimeObjectBase* character) = 0;
    virtual void trimAllPools() = 0;
    virtual void trimPools() = 0;
    // An item the level file places, named by its placement; throws X_LevelItemException_MissingLevelItem.
    virtual void createPlacedItem(const std::os& definitionName, X_LevelRuntimeRoom* room,
                                  const M_Matrix4x3Template<float>& transform, const std::os& placementName) = 0;
    // The shared database's definition that the message names; throws X_LevelItemException_MissingLevelItem.
    virtual const X_SharedDBLevelItem* checkCreateLevelItem(const X_LevelItemMessage_CreateLevelItem& message) = 0;
    // Makes an item of the definition (the check has passed) at the room, position and transform; it gets no
    // object name.
    virtual void createLevelItem(const X_LevelItemMessage_CreateLevelItem& message, X_LevelRuntimeRoom* room,
                                 const M_Vector3Template<float>& position,
                                 const M_Matrix4x3Template<float>& transform) = 0;
    virtual void dump() = 0;
};
