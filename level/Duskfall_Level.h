#pragma once

// The level while it runs: loads a level file through the importer and builds from its database the rooms, the
// runtime exits, the static lights, the triggers, dynamic objects and plain state machines with their hierarchy,
// and has the level-item service place the items. Each frame it runs the roots of the hierarchy; it answers the
// lookups by name and the exit, light and start-point switches of the game mode's messages, dumps itself, and
// writes and reads the level's part of a save game. It owns the database and every object it built; those keep
// plain pointers into both until reset. Main thread only.

#include "messages/X_MessageNameTable.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "runtime/X_ObjectChild.h"

#include "M_Matrix4x3Template.h"
#include "O_Exception.h"
#include "O_String.h"

#include <map>
#include <vector>

class Duskfall_ParentalLockConfig;
class O_MemoryFile;
class X_AudioImplementation;
class X_CameraInterface;
class X_LevelDBDynamicMesh;
class X_LevelDBFSM;
class X_LevelDBImportLevel;
class X_LevelDBLevelObject;
class X_LevelDBTrigger;
class X_LevelItemInterface;
class X_LevelRuntimeDynamicObject;
class X_LevelRuntimeExit;
class X_LevelRuntimeFSM;
class X_LevelRuntimeTrigger;
class X_ObjectID;
class X_ParticleSystemImplementation;
class X_ProjectileInterface;
class X_SharedDB;
class X_SharedDBLevel;
class X_StaticLight;
class X_StaticPointLight;
class X_TimeUpdate;

class Duskfall_LevelException : public O_Exception
{
};
// "Level \"%s\" doesn't contain any jumppoints"
class Duskfall_LevelException_JumppointNotFound final : public Duskfall_LevelException
{
};
// "Level doesn't contain exit \"%s\""
class Duskfall_LevelException_ExitNotFound final : public Duskfall_LevelException
{
};

class Duskfall_Level
{
public:
    // The level-state chunks: the level, then per group the group and its name chunks.
    static constexpr unsigned kLevelChunk = 0;
    static constexpr unsigned kFSMGroup = 19;
    static constexpr unsigned kTriggerGroup = 21;
    static constexpr unsigned kDynamicObjectGroup = 23;
    static constexpr unsigned kExitGroup = 25;
    static constexpr unsigned kChunkVersion = 1;

    Duskfall_Level();
    ~Duskfall_Level();
    Duskfall_Level(const Duskfall_Level&) = delete;
    Duskfall_Level& operator=(const Duskfall_Level&) = delete;

    // Tears down what was loaded, then loads the file and builds the level. The services are observed and must
    // outlive the level; minimumImpactSpeed goes to every dynamic object. Every error passes on with the level
    // file's name in front of its text, after the level was reset (nothing it built stays).
    void load(const std::os& levelFileName, X_SharedDB* sharedDB, X_SharedDBLevel* sharedLevel,
              X_AudioImplementation* audio, X_ParticleSystemImplementation* particles,
              X_ProjectileInterface* projectiles, X_LevelItemInterface* levelItems, X_CameraInterface* cameraPaths,
              float minimumImpactSpeed, const Duskfall_ParentalLockConfig* parentalLock);
    // Deletes everything the load built; nothing happens on an unloaded level.
    void reset();
    void clear();
    bool isLoaded() const { return m_loaded; }

    // The roots' activity and update (each takes its children along), then the start-point spheres.
    void update(const X_TimeUpdate& update);
    // Binds "activator" to the player and rebuilds every object's message lists with it.
    void bindActivator(const X_ObjectID& activator);
    // The local names the level's lists are parsed with ("activator" once bound).
    const X_MessageNameTable& getNameTable() const { return m_nameTable; }
    void sendOnInitMessages();

    X_LevelDBImportLevel* getLevelDB() const { return m_levelDB; }
    X_SharedDBLevel* getSharedLevel() const { return m_sharedLevel; }
    const std::os& getFilePath() const { return m_filePath; }
    X_LevelRuntimeRoomContainer* getRoomContainer() { return &m_rooms; }
    X_LevelRuntimeRoom* getRoom(int index) const { return m_rooms.getRoom(index); }
    int getRoomCount() const { return m_rooms.getRoomCount(); }

    // Exact names; null when none.
    X_LevelRuntimeFSM* findFSM(const std::os& name) const;
    X_LevelRuntimeTrigger* findTrigger(const std::os& name) const;
    X_LevelRuntimeDynamicObject* findDynamicObject(const std::os& name) const;
    // Any letter case; null when none.
    X_LevelRuntimeExit* findExit(const std::os& name) const;
    // Throws Duskfall_LevelException_ExitNotFound naming the exit.
    void checkExitExists(const std::os& name) const;
    void enableExit(const std::os& name, bool flag);
    void enableExitAIActivation(const std::os& name, bool flag);

    void setDrawStaticLights(bool on);
    void setDrawPointLights(bool on);
    void setDrawStartpoints(bool on) { m_drawStartpoints = on; }

    // Jump points (start points of kind 2) counted among themselves, in container order.
    int getJumppointCount() const;
    // -1 when no jump point has that name (any letter case).
    int findJumppointIndex(const char* name) const;
    // Empty for an index past the last jump point.
    const std::os& getJumppointName(int index) const;
    // The start point at that position of the whole start-point container (waypoints too): its runtime room, and
    // its transform with the axes brought to the room's up direction. The position must be valid.
    X_LevelRuntimeRoom* getJumppoint(int containerPosition, M_Matrix4x3Template<float>& out) const;
    // Any placed record of the level database (a start point, a character): its runtime room, and its transform
    // with the axes brought to the room's up direction as a jump point's are.
    X_LevelRuntimeRoom* alignToRoom(const X_LevelDBLevelObject& record, M_Matrix4x3Template<float>& out) const;

    void dump() const;

    // The level's part of a save game.
    void save(O_MemoryFile& file);
    // Reads what save wrote into the objects found by name; entries without an object are skipped. A chunk the
    // level does not know throws O_MemoryFileException_* naming it; the objects read before then keep their new
    // state, so a level whose state failed to load must not run.
    void loadState(O_MemoryFile& file);

    // Plain state machines, triggers and dynamic objects seen as state machines, for tests and tools.
    const std::vector<X_LevelRuntimeFSM*>& getFSMs() const { return m_fsms; }
    const std::vector<X_LevelRuntimeFSM*>& getTriggers() const { return m_triggers; }
    const std::vector<X_LevelRuntimeFSM*>& getDynamicObjects() const { return m_dynamicObjects; }
    const std::vector<X_StaticLight*>& getStaticLights() const { return m_staticLights; }
    const std::vector<X_StaticPointLight*>& getStaticPointLights() const { return m_staticPointLights; }
    const std::vector<X_LevelRuntimeExit*>& getExits() const { return m_exits; }
    // Every state machine object in state-machine container order.
    std::vector<X_LevelRuntimeFSM*> getFSMObjects() const;
    X_LevelRuntimeFSM* getFirstRoot() const { return m_rootObjects.getFirstChild(); }
    int getRootCount() const { return static_cast<int>(m_rootObjects.getChildCount()); }

private:
    using RootList = X_ObjectParent<X_LevelRuntimeFSM, X_LevelRuntimeFSM>;

    void loadSteps(const std::os& levelFileName, X_SharedDB* sharedDB, const Duskfall_ParentalLockConfig* parentalLock);
    void loadDatabase(const std::os& levelFileName, X_SharedDB* sharedDB,
                      const Duskfall_ParentalLockConfig* parentalLock);
    void createExitsAndLights();
    void createStateMachineObjects();
    void linkHierarchy();
    void placeLevelItems();
    void enter(const X_LevelDBFSM* record, X_LevelRuntimeFSM* object);
    X_LevelRuntimeRoom* runtimeRoomOf(const X_LevelDBRoom* room) const;
    // The first of the objects whose name equals name exactly; null when none.
    static X_LevelRuntimeFSM* findNamed(const std::vector<X_LevelRuntimeFSM*>& objects, const std::os& name);
    X_LevelRuntimeExit* requireExit(const std::os& name) const;

    // The objects built on the state machine: each makes and sets up one object (deleting it again when the
    // set-up fails) and returns it for the level to own, or null while the level builds none of that kind.
    X_LevelRuntimeFSM* createTrigger(const std::os& name, X_LevelDBTrigger* record, X_LevelRuntimeRoom* room);
    X_LevelRuntimeFSM* createDynamicObject(const std::os& name, X_LevelDBDynamicMesh* record, X_LevelRuntimeRoom* room);
    // The dump lines of a trigger's or dynamic object's own name and identifier.
    void dumpTriggerPart(const X_LevelRuntimeFSM* trigger) const;
    void dumpDynamicObjectPart(const X_LevelRuntimeFSM* dynamicObject) const;

    // The name a group's entry carries for its object.
    using SavedName = const std::os& (*)(const X_LevelRuntimeFSM& object);
    void saveGroup(O_MemoryFile& file, unsigned groupID, const std::vector<X_LevelRuntimeFSM*>& objects,
                   SavedName nameOf);
    void loadGroup(O_MemoryFile& file, unsigned groupID, const std::vector<X_LevelRuntimeFSM*>& objects);
    void loadTriggers(O_MemoryFile& file);
    void saveExits(O_MemoryFile& file);
    void loadExits(O_MemoryFile& file);

    std::os m_filePath;
    X_LevelDBImportLevel* m_levelDB = nullptr;
    X_SharedDBLevel* m_sharedLevel = nullptr;
    X_AudioImplementation* m_audio = nullptr;
    X_ParticleSystemImplementation* m_particles = nullptr;
    X_ProjectileInterface* m_projectiles = nullptr;
    X_LevelItemInterface* m_levelItems = nullptr;
    X_CameraInterface* m_cameraPaths = nullptr;
    float m_minimumImpactSpeed = 0.0f;
    X_LevelRuntimeRoomContainer m_rooms;
    std::vector<X_StaticLight*> m_staticLights;
    std::vector<X_StaticPointLight*> m_staticPointLights;
    std::vector<X_LevelRuntimeExit*> m_exits;
    X_MessageNameTable m_nameTable;
    // Keyed by the record's position in the state-machine container, so that OnInit, binding, the roots and the
    // teardown follow the level file, the same in every run.
    std::map<int, X_LevelRuntimeFSM*> m_fsmObjects;
    std::map<const X_LevelDBFSM*, int> m_fsmPositions;
    std::vector<X_LevelRuntimeFSM*> m_fsms;
    std::vector<X_LevelRuntimeFSM*> m_triggers;
    std::vector<X_LevelRuntimeFSM*> m_dynamicObjects;
    RootList m_rootObjects;
    const Duskfall_ParentalLockConfig* m_parentalLock = nullptr;
    bool m_drawStaticLights = false;
    bool m_drawPointLights = false;
    bool m_drawStartpoints = false;
    bool m_loaded = false;
};
