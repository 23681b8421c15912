#pragma once

// The level-item part of an object that makes level items on request (a projectile, for LI_CreateLevelItem): it
// holds the level-item service and hands the check and the creation over to it unchanged. The service is
// observed, never owned; it outlives every object that holds it.

#include "messages/X_ReceiverPart.h"
#include "weapons/X_LevelItemInterface.h"

class X_LevelItemReceiver : public X_ReceiverPart<X_LevelItemInterface>
{
public:
    // The service's answers and exceptions pass through unchanged; without a service both throw
    // X_LevelItemException_NoService.
    const X_SharedDBLevelItem* checkCreateLevelItem(const X_LevelItemMessage_CreateLevelItem& message) const;
    void createLevelItem(const X_LevelItemMessage_CreateLevelItem& message, X_LevelRuntimeRoom* room,
                         const M_Vector3Template<float>& position, const M_Matrix4x3Template<float>& transform) const;

private:
    X_LevelItemInterface& service() const;
};
