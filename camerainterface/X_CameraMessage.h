#pragma once

// The CAM_ script messages that start camera paths and camera attachments. Path names are CameraPaths.txt's (any
// letter case); the room name of CAM_AnimateAbsolute is a room of the level. A string argument longer than 255
// characters is refused when parsed.

#include "messages/X_LaggedMessage.h"
#include "messages/X_MessageTemplate.h"

#include "O_String.h"

class X_CameraMessage : public X_MessageFamily<X_LaggedMessage>
{
};

// The one-string messages: a path name.
template <class Derived, X_MessageText ScriptName>
class X_CameraMessagePathOnly : public X_MessageTemplate<Derived, X_CameraMessage, ScriptName, "%s">
{
public:
    const std::os& getPathName() const { return m_pathName; }
    X_MESSAGE_ARGUMENTS(&X_CameraMessagePathOnly::m_pathName)

protected:
    std::os m_pathName;
};

// A path at a room of its own, from the room's origin.
class X_CameraMessage_AnimateAbsolute final
    : public X_MessageTemplate<X_CameraMessage_AnimateAbsolute, X_CameraMessage, "CAM_AnimateAbsolute", "%s, %s">
{
public:
    const std::os& getPathName() const { return m_pathName; }
    const std::os& getRoomName() const { return m_roomName; }
    X_MESSAGE_ARGUMENTS(&X_CameraMessage_AnimateAbsolute::m_pathName, &X_CameraMessage_AnimateAbsolute::m_roomName)

private:
    std::os m_pathName;
    std::os m_roomName;
};

// A path around the receiving level object, from where it stands at the start.
class X_CameraMessage_AnimateParented final
    : public X_CameraMessagePathOnly<X_CameraMessage_AnimateParented, "CAM_AnimateParented">
{
};

// A path around the receiving character, following it.
class X_CameraMessage_AnimatePlayerParented final
    : public X_CameraMessagePathOnly<X_CameraMessage_AnimatePlayerParented, "CAM_AnimatePlayerParented">
{
public:
    // For senders that build the message in code: the arguments and the lag start afresh.
    void setPathName(const std::os& name)
    {
        reset();
        m_pathName = name;
        setArgumentPresent(true);
    }
};

// A path applied to the follow camera's own place.
class X_CameraMessage_AnimateInPlace final
    : public X_CameraMessagePathOnly<X_CameraMessage_AnimateInPlace, "CAM_AnimateInPlace">
{
};

// The camera rides the receiving dynamic object for a time (seconds of game time); any non-zero flag lets the
// player skip it.
class X_CameraMessage_AttachToDO final
    : public X_MessageTemplate<X_CameraMessage_AttachToDO, X_CameraMessage, "CAM_AttachToDO", "%f, %d">
{
public:
    float getTime() const { return m_time; }
    bool isAbortable() const { return m_abortable; }
    X_MESSAGE_ARGUMENTS(&X_CameraMessage_AttachToDO::m_time, &X_CameraMessage_AttachToDO::m_abortable)

private:
    float m_time = 0.0f;
    bool m_abortable = false;
};
