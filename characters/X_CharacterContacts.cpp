// What the character meets besides the rooms: the platforms that carry it and the triggers it stands in.

#include "characters/X_Character.h"

#include "runtime/X_LevelRuntimeCollisionInfo.h"
#include "scripting/X_LevelRuntimeTrigger.h"

bool X_Character::isTouchingKind4Trigger() const
{
    for (const auto& entry : m_previousTriggers) {
        if (entry.first->getActivationType() == X_LevelRuntimeTrigger::kPlayerTouch && entry.first->isEnabled()) {
            return true;
        }
    }
    return false;
}

void X_Character::onMovementSourceMoved(X_LevelRuntimeObjectBase*, const V3& delta)
{
    if (!isInRoom()) {
        return;
    }
    X_LevelRuntimeCollisionInfo record;
    setPositionAndUpdate(getPosition() + delta, record, false);
    forceUpdate();
}
