/*
 * Each class pairs one script word with a scan format and names, through X_MESSAGE_ARGUMENTS, the
 * member that the scanned value lands in; the format and the member's type have to suit each
 * other, and a message with an empty format names no member. The objects only carry values: no
 * range is checked here, and the receiver's handlers read the arguments through the getters. State
 * machines keep parsed messages in their lists and send the same objects again on later runs, so a
 * handler must not use one up.
 */
#pragma once

// The messages of dynamic objects (DO_): start, pause, stop, resume and reverse their path animations, hide them,
// switch their collisions and continuous update, set their hitpoints. Script lines address them to the dynamic
// object's name; X_LevelRuntimeDynamicObject receives them.

#include "messages/X_LaggedMessage.h"
#include "messages/X_MessageTemplate.h"

#include "O_String.h"

#include <cstddef>

// The common base brings in X_LaggedMessage, so X_LevelRuntimeFSM::sendMessageList can set the lag
// on a DO_ message just before it goes out.
class X_LevelRuntimeDynamicObjectMessage : public X_MessageFamily<X_LaggedMessage>
{
};

// The animation name is scanned into 260 bytes, as the state machines' names: 259 characters at most.
class X_LevelRuntimeDynamicObjectMessage_Animate final
    : public X_MessageTemplate<X_LevelRuntimeDynamicObjectMessage_Animate, X_LevelRuntimeDynamicObjectMessage,
                               "DO_Animate", "%s">
{
public:
    static constexpr std::size_t kStringCapacity = 260;

    const std::os& getAnimationName() const { return m_animationName; }
    X_MESSAGE_ARGUMENTS(&X_LevelRuntimeDynamicObjectMessage_Animate::m_animationName)

private:
    std::os m_animationName;
};

// Seconds; a negative length freezes the animation until it is resumed.
class X_LevelRuntimeDynamicObjectMessage_PauseAnimation final
    : public X_MessageTemplate<X_LevelRuntimeDynamicObjectMessage_PauseAnimation, X_LevelRuntimeDynamicObjectMessage,
                               "DO_PauseAnimation", "%f">
{
public:
    float getPauseTime() const { return m_pauseTime; }
    X_MESSAGE_ARGUMENTS(&X_LevelRuntimeDynamicObjectMessage_PauseAnimation::m_pauseTime)

private:
    // The sign carries meaning, so a clamp to zero would lose the endless pause; the object's load
    // accepts a negative value too.
    float m_pauseTime = 0.0f;
};

class X_LevelRuntimeDynamicObjectMessage_StopAnimation final
    : public X_MessageTemplate<X_LevelRuntimeDynamicObjectMessage_StopAnimation, X_LevelRuntimeDynamicObjectMessage,
                               "DO_StopAnimation", "">
{
};

class X_LevelRuntimeDynamicObjectMessage_ResumeAnimation final
    : public X_MessageTemplate<X_LevelRuntimeDynamicObjectMessage_ResumeAnimation, X_LevelRuntimeDynamicObjectMessage,
                               "DO_ResumeAnimation", "">
{
};

class X_LevelRuntimeDynamicObjectMessage_InvertAnimation final
    : public X_MessageTemplate<X_LevelRuntimeDynamicObjectMessage_InvertAnimation, X_LevelRuntimeDynamicObjectMessage,
                               "DO_InvertAnimation", "">
{
};

class X_LevelRuntimeDynamicObjectMessage_Hide final
    : public X_MessageTemplate<X_LevelRuntimeDynamicObjectMessage_Hide, X_LevelRuntimeDynamicObjectMessage, "DO_Hide",
                               "%i">
{
public:
    // An argument of 1 hides the object and 0 shows it again; onHide ignores a value the object
    // already has.
    bool getHide() const { return m_hide; }
    X_MESSAGE_ARGUMENTS(&X_LevelRuntimeDynamicObjectMessage_Hide::m_hide)

private:
    bool m_hide = false;
};

// Whether the object blocks characters.
class X_LevelRuntimeDynamicObjectMessage_EnableCollisions final
    : public X_MessageTemplate<X_LevelRuntimeDynamicObjectMessage_EnableCollisions, X_LevelRuntimeDynamicObjectMessage,
                               "DO_EnableCollisions", "%d">
{
public:
    // Concerns characters only: an object that also blocks projectiles stays touchable and a hit
    // target when this is 0.
    bool getEnable() const { return m_enable; }
    X_MESSAGE_ARGUMENTS(&X_LevelRuntimeDynamicObjectMessage_EnableCollisions::m_enable)

private:
    bool m_enable = false;
};

class X_LevelRuntimeDynamicObjectMessage_EnableContinuousUpdate final
    : public X_MessageTemplate<X_LevelRuntimeDynamicObjectMessage_EnableContinuousUpdate,
                               X_LevelRuntimeDynamicObjectMessage, "DO_EnableContinuousUpdate", "%d">
{
public:
    // onAttachCamera warns while this is off, so a script turns it on before attaching a camera to
    // the object.
    bool getEnable() const { return m_enable; }
    X_MESSAGE_ARGUMENTS(&X_LevelRuntimeDynamicObjectMessage_EnableContinuousUpdate::m_enable)

private:
    bool m_enable = false;
};

class X_LevelRuntimeDynamicObjectMessage_SetHitpoints final
    : public X_MessageTemplate<X_LevelRuntimeDynamicObjectMessage_SetHitpoints, X_LevelRuntimeDynamicObjectMessage,
                               "DO_SetHitpoints", "%f">
{
public:
    float getHitpoints() const { return m_hitpoints; }
    X_MESSAGE_ARGUMENTS(&X_LevelRuntimeDynamicObjectMessage_SetHitpoints::m_hitpoints)

private:
    // Replaces the object's hitpoints rather than adding to them; onSetHitpoints stores it as
    // given, zero or negative included.
    float m_hitpoints = 0.0f;
};
