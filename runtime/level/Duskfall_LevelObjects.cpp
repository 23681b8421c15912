// The kinds of state machine objects that stand on their own classes: triggers and dynamic objects. Everything
// the level does with them beyond what every state machine does goes through these few functions.

#include "runtime/level/Duskfall_Level.h"

#include "scripting/X_LevelRuntimeFSM.h"

X_LevelRuntimeFSM* Duskfall_Level::createTrigger(const std::os&, X_LevelDBTrigger*, X_LevelRuntimeRoom*)
{
    // The level builds no triggers yet: their records advance the loading screen and keep their state machine
    // from becoming a plain one.
    return nullptr;
}

X_LevelRuntimeFSM* Duskfall_Level::createDynamicObject(const std::os&, X_LevelDBDynamicMesh*, X_LevelRuntimeRoom*)
{
    // The level builds no dynamic objects yet; see createTrigger.
    return nullptr;
}

X_LevelRuntimeTrigger* Duskfall_Level::findTrigger(const std::os&) const
{
    return nullptr;
}

X_LevelRuntimeDynamicObject* Duskfall_Level::findDynamicObject(const std::os&) const
{
    return nullptr;
}

void Duskfall_Level::dumpTriggerPart(const X_LevelRuntimeFSM*) const
{}

void Duskfall_Level::dumpDynamicObjectPart(const X_LevelRuntimeFSM*) const
{}
