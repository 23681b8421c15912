#pragma once

// What the scripting objects need of a character of the level: the characters sit above them and call them, so
// the objects see a character only through this. A runtime object that is a character derives from it.

#include "messages/X_ObjectID.h"

#include "M_Matrix4x3Template.h"

class X_LevelRuntimeTrigger;

class X_LevelRuntimeCharacterLink
{
public:
    virtual ~X_LevelRuntimeCharacterLink() = default;

    // The character's ID, bound to "activator" while a handler it set off runs.
    virtual X_ObjectID getActivator() const = 0;
    virtual bool isPlayerCharacter() const = 0;
    virtual bool isDyingOrDead() const = 0;

    // The trigger contact rule, kept by the character: whether the trigger may set anything off for it, and
    // being told by a trigger that it touches the character (transform: the trigger's room frame into the
    // character's) or no longer does.
    virtual bool canActivateTrigger(const X_LevelRuntimeTrigger& trigger) const = 0;
    virtual void addTriggerContact(X_LevelRuntimeTrigger& trigger, const M_Matrix4x3Template<float>& transform) = 0;
    virtual void removeTriggerContact(X_LevelRuntimeTrigger& trigger) = 0;

    // What a dynamic object asks of a character in its way or riding on it.
    // Dynamic objects block and report only characters with this switch on.
    virtual bool collidesWithDynamicObjects() const = 0;
    virtual bool isDead() const = 0;
    // A dead body whose support went away falls again.
    virtual void restartDying() = 0;
};
