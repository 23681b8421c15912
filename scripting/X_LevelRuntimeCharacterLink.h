#pragma once

// What the scripting objects need of a character of the level: the characters sit above them and call them, so
// the objects see a character only through this. A runtime object that is a character derives from it.

#include "messages/X_ObjectID.h"

class X_LevelRuntimeCharacterLink
{
public:
    virtual ~X_LevelRuntimeCharacterLink() = default;

    // The character's ID, bound to "activator" while a handler it set off runs.
    virtual X_ObjectID getActivator() const = 0;
    virtual bool isPlayerCharacter() const = 0;
    virtual bool isDyingOrDead() const = 0;
};
