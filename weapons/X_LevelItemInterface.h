#pragma once

// The level-item service as projectiles reach it: the check of an LI_CreateLevelItem line and the creation of the
// item where the projectile is. The service owns the items; projectiles hold it through X_LevelItemReceiver.

#include "M_Matrix4x3Template.h"
#include "M_Vector3Template.h"
#include "O_Exception.h"

class X_LevelItemMessage_CreateLevelItem;
class X_LevelRuntimeRoom;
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
};
