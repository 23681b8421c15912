// The kinds of state machine objects that stand on their own classes: triggers and dynamic objects. Everything
// the level does with them beyond what every state machine does goes through these few functions.

#include "level/Duskfall_Level.h"

#include "scripting/X_LevelRuntimeDynamicObject.h"
#include "scripting/X_LevelRuntimeFSM.h"
#include "scripting/X_LevelRuntimeTrigger.h"

#include "messages/X_Dump.h"

#include "O_String.h"

#include <memory>

X_LevelRuntimeFSM* Duskfall_Level::createTrigger(const std::os& name, X_LevelDBTrigger* record,
                                                 X_LevelRuntimeRoom* room)
{
    // A failing set-up leaves the trigger released; the pointer frees it on the way out.
    auto trigger = std::make_unique<X_LevelRuntimeTrigger>();
    trigger->setUp(name, record, room, m_audio, m_particles, m_projectiles);
    return trigger.release();
}

X_LevelRuntimeFSM* Duskfall_Level::createDynamicObject(const std::os& name, X_LevelDBDynamicMesh* record,
                                                       X_LevelRuntimeRoom* room)
{
    auto object = std::make_unique<X_LevelRuntimeDynamicObject>();
    object->init(name, record, room, m_audio, m_particles, m_projectiles, m_cameraPaths, m_minimumImpactSpeed);
    return object.release();
}

X_LevelRuntimeTrigger* Duskfall_Level::findTrigger(const std::os& name) const
{
    // By the full name, with ".TRIGGER": the short one is the state machine's.
    for (X_LevelRuntimeFSM* object : m_triggers) {
        auto* trigger = static_cast<X_LevelRuntimeTrigger*>(object);
        if (trigger->getName() == name) {
            return trigger;
        }
    }
    return nullptr;
}

X_LevelRuntimeDynamicObject* Duskfall_Level::findDynamicObject(const std::os& name) const
{
    return static_cast<X_LevelRuntimeDynamicObject*>(findNamed(m_dynamicObjects, name));
}

void Duskfall_Level::dumpTriggerPart(const X_LevelRuntimeFSM* object) const
{
    const auto* trigger = static_cast<const X_LevelRuntimeTrigger*>(object);
    const X_ObjectID& id = trigger->getTriggerID();
    X_Dump::printf("  Trigger:\n");
    X_Dump::printf("    Name: %s\n", o_printable(trigger->getName()).c_str());
    X_Dump::printf("    Class ID: %2d  ID: %2d\n", static_cast<int>(id.getClassID()),
                   static_cast<int>(id.getObjectNumber()));
}

void Duskfall_Level::dumpDynamicObjectPart(const X_LevelRuntimeFSM* object) const
{
    auto* dynamicObject = static_cast<X_LevelRuntimeDynamicObject*>(const_cast<X_LevelRuntimeFSM*>(object));
    const X_ObjectID& id = *dynamicObject->getObjectID();
    X_Dump::printf("  Dynamic Object:\n");
    X_Dump::printf("    Name: %s\n", o_printable(dynamicObject->getName()).c_str());
    X_Dump::printf("    Class ID: %2d  ID: %2d\n", static_cast<int>(id.getClassID()),
                   static_cast<int>(id.getObjectNumber()));
}
