#pragma once

// The decal messages. D_CreateDecal names a decal of the shared database; projectiles receive it and, when they
// hit something, have the decal service put that decal where they hit.

#include "messages/X_LaggedMessage.h"
#include "messages/X_MessageTemplate.h"

#include "O_String.h"

class X_DecalMessage : public X_MessageFamily<X_LaggedMessage>
{
};

class X_DecalMessage_CreateDecal final
    : public X_MessageTemplate<X_DecalMessage_CreateDecal, X_DecalMessage, "D_CreateDecal", "%s">
{
public:
    const std::os& getDecalName() const { return m_decalName; }
    X_MESSAGE_ARGUMENTS(&X_DecalMessage_CreateDecal::m_decalName)

private:
    std::os m_decalName;
};
