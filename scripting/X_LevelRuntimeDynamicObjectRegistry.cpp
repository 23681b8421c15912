#include "scripting/X_LevelRuntimeDynamicObjectRegistry.h"

#include <map>

namespace {
// The registry of the header, one for the program: made on first use, entered and left by the dynamic objects.
std::map<const X_LevelDBDynamicMesh*, X_LevelRuntimeFSM*>& entries()
{
    static std::map<const X_LevelDBDynamicMesh*, X_LevelRuntimeFSM*> map;
    return map;
}
} // namespace

void X_LevelRuntimeDynamicObjectRegistry::enter(const X_LevelDBDynamicMesh* record, X_LevelRuntimeFSM* object)
{
    if (record) {
        entries()[record] = object;
    }
}

void X_LevelRuntimeDynamicObjectRegistry::leave(const X_LevelDBDynamicMesh* record, const X_LevelRuntimeFSM* object)
{
    const auto found = entries().find(record);
    if (found != entries().end() && found->second == object) {
        entries().erase(found);
    }
}

X_LevelRuntimeFSM* X_LevelRuntimeDynamicObjectRegistry::find(const X_LevelDBDynamicMesh* record)
{
    const auto found = entries().find(record);
    return found == entries().end() ? nullptr : found->second;
}

int X_LevelRuntimeDynamicObjectRegistry::getCount()
{
    return static_cast<int>(entries().size());
}
