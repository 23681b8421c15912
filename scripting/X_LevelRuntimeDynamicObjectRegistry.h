#pragma once

// The dynamic objects of the running level by their level-database record: how a state machine finds the
// object it rides on. Dynamic objects enter themselves at set-up and leave at release; the entries are
// observed, never owned. Main thread only.

class X_LevelDBDynamicMesh;
class X_LevelRuntimeFSM;

class X_LevelRuntimeDynamicObjectRegistry
{
public:
    // A record entered again takes the new object.
    static void enter(const X_LevelDBDynamicMesh* record, X_LevelRuntimeFSM* object);
    // Only when the record is held by that object.
    static void leave(const X_LevelDBDynamicMesh* record, const X_LevelRuntimeFSM* object);
    // Null when no object has the record (also for a null record).
    static X_LevelRuntimeFSM* find(const X_LevelDBDynamicMesh* record);
    static int getCount();
};
