#pragma once

// The CAM_ script messages that start camera paths. So far the one the game mode keeps for its pause camera:
// a path that circles the player, addressed to the player's character.

#include "messages/X_LaggedMessage.h"
#include "messages/X_MessageTemplate.h"

#include "O_String.h"

class X_CameraMessage : public X_MessageFamily<X_LaggedMessage>
{
};

// A camera path played around a character, named as CameraPaths.txt names it (any letter case).
class X_CameraMessage_AnimatePlayerParented final
    : public X_MessageTemplate<X_CameraMessage_AnimatePlayerParented, X_CameraMessage, "CAM_AnimatePlayerParented",
                               "%s">
{
public:
    const std::os& getPathName() const { return m_pathName; }
    // For senders that build the message in code: the arguments and the lag start afresh.
    void setPathName(const std::os& name)
    {
        reset();
        m_pathName = name;
        setArgumentPresent(true);
    }
    X_MESSAGE_ARGUMENTS(&X_CameraMessage_AnimatePlayerParented::m_pathName)

private:
    std::os m_pathName;
};
