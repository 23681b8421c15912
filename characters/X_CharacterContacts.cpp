// What the character meets besides the rooms: the platforms that carry it and the triggers it stands in.

#include "characters/X_Character.h"

#include "messages/X_ObjectIDImplementation.h"
#include "runtime/X_LevelRuntimeCollisionInfo.h"
#include "scripting/X_LevelRuntimeTrigger.h"

bool X_Character::isTouchingKind4Trigger() const
{
    auto& triggers = X_ObjectIDImplementation<X_LevelRuntimeTrigger>::instance();
    for (const auto& entry : m_previousTriggers) {
        // A trigger freed meanwhile is passed over.
        const X_LevelRuntimeTrigger* trigger = triggers.getObject(entry.first.getObjectNumber());
        if (trigger && trigger->getActivationType() == X_LevelRuntimeTrigger::kPlayerTouch && trigger->isEnabled()) {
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
