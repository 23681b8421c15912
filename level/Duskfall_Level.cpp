// Loading, tearing down and running the level; the lookups, switches, jump points and the dump.

#include "level/Duskfall_Level.h"

#include "scripting/X_LevelRuntimeFSM.h"
#include "scripting/X_StaticLight.h"

#include "leveldb/X_LevelDBDynamicMesh.h"
#include "leveldb/X_LevelDBFSM.h"
#include "leveldb/X_LevelDBLevelItem.h"
#include "leveldb/X_LevelDBMaterial.h"
#include "leveldb/X_LevelDBStartpoint.h"
#include "leveldb/X_LevelDBStaticLight.h"
#include "leveldb/X_LevelDBStaticPointLight.h"
#include "leveldb/X_LevelDBTrigger.h"
#include "levelimport/X_LevelDBImportBSP.h"
#include "levelimport/X_LevelDBImportExit.h"
#include "levelimport/X_LevelDBImportLevel.h"
#include "levelimport/X_LevelDBImportStaticMesh.h"
#include "messages/X_Dump.h"
#include "messages/X_LoadingScreenInterface.h"
#include "messages/X_ObjectID.h"
#include "messages/X_TimeUpdate.h"
#include "runtime/X_LevelRuntimeExit.h"
#include "settings/DuskfallParentalLock.h"
#include "settings/Duskfall_ParentalLockConfig.h"
#include "shareddb/X_SharedDBLevel.h"
#include "weapons/X_LevelItemInterface.h"

#include "G_Color.h"
#include "G_Image.h"
#include "O_Compat.h"
#include "O_File.h"
#include "O_Memory.h"
#include "O_MemoryFile.h"
#include "O_Profile.h"
#include "O_String.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>

namespace {
using V3 = M_Vector3Template<float>;

// Exact, unlike the math library's fast normalise: the rows of a start point must come out orthonormal.
V3 normalised(const V3& v)
{
    // The square root and division are done in full precision steps here because alignToRoom feeds
    // its rows back into further cross and dot products, where an approximate length would tilt
    // the result.
    const float length = std::sqrt(v.dot(v));
    // A zero vector comes back as V3() instead of being divided by its length. alignToRoom
    // compares against that value to detect two parallel rows.
    return length > 0.0f ? v * (1.0f / length) : V3();
}

// Below this a start point's axes are taken as lying along the room's up row (or across it).
constexpr float kAlignmentEpsilon = 1e-5f;

bool startsWith(const char* text, const std::os& prefix)
{
    // The empty prefix is ruled out first, since strncmp over zero characters reports a match and
    // every message would then seem to begin with the name.
    return !prefix.empty() && std::strncmp(text, prefix.c_str(), prefix.size()) == 0;
}
} // namespace

Duskfall_Level::Duskfall_Level()
{
    // Must come first: reset reads m_loaded, which has no value until clear has set it. With it
    // false, reset returns at once.
    clear();
    reset();
}

Duskfall_Level::~Duskfall_Level()
{
    reset();
}

// Forgets pointers and empties containers without deleting anything, so whatever the level owns
// has to be freed beforehand. reset does that and calls this as its last step.
void Duskfall_Level::clear()
{
    m_loaded = false;
    m_levelDB = nullptr;
    m_sharedLevel = nullptr;
    m_audio = nullptr;
    m_particles = nullptr;
    m_projectiles = nullptr;
    m_levelItems = nullptr;
    m_cameraPaths = nullptr;
    m_parentalLock = nullptr;
    // The draw switches go off when a loaded level is torn down. Switches set while no level is
    // loaded survive the next load, because reset then returns early, and createExitsAndLights
    // applies them to the new lights.
    m_drawStaticLights = false;
    m_drawPointLights = false;
    m_drawStartpoints = false;
    m_filePath.clear();
    m_fsmObjects.clear();
    m_fsmPositions.clear();
    m_fsms.clear();
    m_triggers.clear();
    m_dynamicObjects.clear();
}

// ---- load

void Duskfall_Level::load(const std::os& levelFileName, X_SharedDB* sharedDB, X_SharedDBLevel* sharedLevel,
                          X_AudioImplementation* audio, X_ParticleSystemImplementation* particles,
                          X_ProjectileInterface* projectiles, X_LevelItemInterface* levelItems,
                          X_CameraInterface* cameraPaths, float minimumImpactSpeed,
                          const Duskfall_ParentalLockConfig* parentalLock)
{
    const O_MemoryScope scope("Duskfall_Level");
    const O_Profile profile("Duskfall_Level");
    // Tears down the previous level before the members are overwritten; its items have to be
    // released through the old m_levelItems, not the new one.
    reset();
    m_sharedLevel = sharedLevel;
    m_audio = audio;
    m_particles = particles;
    m_projectiles = projectiles;
    m_levelItems = levelItems;
    m_cameraPaths = cameraPaths;
    m_minimumImpactSpeed = minimumImpactSpeed;
    m_parentalLock = parentalLock;
    // Set before the first step rather than after the last: reset does nothing while this is
    // false, so a load that fails halfway could not be cleaned up.
    m_loaded = true;
    try {
        loadSteps(levelFileName, sharedDB, parentalLock);
    } catch (O_Exception* e) {
        // Copied before reset, which clears m_filePath. The path is still empty when the failure
        // came before loadDatabase resolved it, for example from a replacement picture; then the
        // caller's name is used.
        const std::os named = m_filePath.empty() ? levelFileName : m_filePath;
        reset();
        // The database's own errors name the file already, as it is or escaped; allocation failures keep their fixed
        // text.
        const auto namesFile = [e](const std::os& name) {
            return startsWith(e->getErrorMessage(), name) || startsWith(e->getErrorMessage(), o_printable(name));
        };
        // Both spellings are checked, the resolved path and the name as passed in, so that a
        // message already starting with either does not get a second file name in front.
        if (!dynamic_cast<O_MemoryException_Allocation*>(e) && !namesFile(named) && !namesFile(levelFileName)) {
            e->setError("%s: %s", o_printable(named).c_str(), e->getErrorMessage());
        }
        // Rethrows the same exception object, so callers still catch the original type, with the
        // text amended above.
        throw;
    } catch (...) {
        reset();
        throw;
    }
}

// Runs the load in dependency order: database, rooms, exits and lights, state machine objects,
// hierarchy, first update, level items. Any step may throw; load then calls reset, so each step
// has to leave the members in a state that reset can free.
void Duskfall_Level::loadSteps(const std::os& levelFileName, X_SharedDB* sharedDB,
                               const Duskfall_ParentalLockConfig* parentalLock)
{
    loadDatabase(levelFileName, sharedDB, parentalLock);
    {
        const O_Profile profile("Room creation");
        m_rooms.build(m_levelDB, m_sharedLevel->getUpDirection());
    }
    if (m_levelItems) {
        // The items learn the first room before placeLevelItems creates any of them. With no item
        // interface both steps are skipped.
        m_levelItems->setFirstRoom(m_rooms.getRoom(0));
    }
    createExitsAndLights();
    // A level needs at least one jump point, and waypoints do not count. Checked before the state
    // machine objects are created, so an unusable level fails early.
    if (getJumppointCount() == 0) {
        O_Exception::raise<Duskfall_LevelException_JumppointNotFound>("Level \"%s\" doesn't contain any jumppoints",
                                                                      o_printable(m_sharedLevel->getName()).c_str());
    }
    createStateMachineObjects();
    linkHierarchy();
    const X_TimeUpdate start(0.0f, 0.0f, 1.0f);
    // The first update waits until linkHierarchy has finished the root list and the relative
    // frames. Only the roots are visited here.
    for (X_LevelRuntimeFSM* root = m_rootObjects.getFirstChild(); root; root = root->getNextSibling()) {
        root->update(start);
    }
    stepLoadingScreen("DF_GM_LEVEL_INIT5", 1.0f);
    placeLevelItems();
    {
        const O_Profile profile("Duskfall_Level flush");
        X_LevelDBImportStaticMesh::printStatistics();
        m_levelDB->flush();
    }
    stepLoadingScreen("DF_GM_LEVEL_INIT6", 1.0f);
}

// Reads the level file into m_levelDB. The parental lock configuration must not be null, as both
// picture names are taken from it whether or not the lock is on.
void Duskfall_Level::loadDatabase(const std::os& levelFileName, X_SharedDB* sharedDB,
                                  const Duskfall_ParentalLockConfig* parentalLock)
{
    const O_Profile profile("LevelDB");
    // Both pictures at every load, so that a missing one shows at once and not only with the lock on.
    const G_Image colour(parentalLock->getAdultContentReplaceTexture().c_str());
    const G_Image alpha(parentalLock->getAdultContentReplaceAlphaTexture().c_str());
    // Stored before the file is opened, so that load can name the full path if opening or parsing
    // fails.
    m_filePath = O_File().getFullPathName(levelFileName.c_str());
    O_MemoryFile file;
    file.construct(m_filePath.c_str(), 0);
    // Assigned to the member before anything is read, so that reset deletes the database when load
    // throws partway.
    m_levelDB = new X_LevelDBImportLevel(sharedDB);
    if (isParentalLockOn()) {
        // The replacement maps have to be in the material container before the database is loaded
        // in the next step.
        m_levelDB->getMaterialContainer()->setAdultContentReplaceMaps(colour, alpha);
    }
    m_levelDB->load(file);
    stepLoadingScreen("DF_GM_LEVEL_INIT1", 1.0f);
}

// Translates a database room into its runtime room, with null giving null. The lookup goes through
// room 0, so a non-null room may only be passed once m_rooms has been built.
X_LevelRuntimeRoom* Duskfall_Level::runtimeRoomOf(const X_LevelDBRoom* room) const
{
    return room ? m_rooms.getRoom(0)->getRuntimeRoomOf(room) : nullptr;
}

void Duskfall_Level::createExitsAndLights()
{
    for (const auto& entry : m_levelDB->getExitContainer()->getEntries()) {
        auto* dbExit = static_cast<X_LevelDBImportExit*>(entry.second);
        // The exit receives the address of the container's key, not a copy. The database therefore
        // has to outlive the exits, which is why reset deletes them first.
        m_exits.push_back(new X_LevelRuntimeExit(&entry.first, dbExit));
        dbExit->setRuntimeExit(m_exits.back());
    }
    const O_Profile profile("LDB: lights");
    for (const auto& entry : m_levelDB->getStaticLightContainer()->getEntries()) {
        // The slot is made before the light. If the constructor throws, the vector ends in a null
        // that reset can delete harmlessly, and growing the vector can never lose a finished
        // light.
        m_staticLights.push_back(nullptr);
        m_staticLights.back() = new X_StaticLight(m_rooms, entry.second);
        m_staticLights.back()->setDebugDraw(m_drawStaticLights);
    }
    for (const auto& entry : m_levelDB->getStaticPointLightContainer()->getEntries()) {
        m_staticPointLights.push_back(nullptr);
        m_staticPointLights.back() = new X_StaticPointLight(m_rooms, entry.second);
        m_staticPointLights.back()->setDebugDraw(m_drawPointLights);
    }
}

void Duskfall_Level::enter(const X_LevelDBFSM* record, X_LevelRuntimeFSM* object)
{
    const auto position = m_fsmPositions.find(record);
    // A trigger or dynamic object without a state machine of the container still runs and saves, after the
    // others.
    const int key = position != m_fsmPositions.end() ? position->second
                                                     : static_cast<int>(m_fsmPositions.size() + m_fsmObjects.size());
    m_fsmObjects[key] = object;
}

void Duskfall_Level::createStateMachineObjects()
{
    const auto& fsmRecords = m_levelDB->getFSMContainer()->getEntries();
    int position = 0;
    for (const auto& entry : fsmRecords) {
        // Numbers all records before any object exists, because enter uses these positions as
        // keys. Triggers and dynamic objects thus take their state machine's place in the
        // container's order, although they are created ahead of the plain ones.
        m_fsmPositions[entry.second] = position++;
    }
    std::map<const X_LevelDBFSM*, bool> claimed;
    {
        const O_Profile profile("LDB: Triggers");
        const auto& records = m_levelDB->getTriggerContainer()->getEntries();
        const int n = static_cast<int>(records.size());
        int i = 0;
        for (const auto& entry : records) {
            X_LevelDBTrigger* record = entry.second;
            // Claimed even if createTrigger returns null: the state machine belongs to the trigger
            // record, so the last loop must not create a plain object for it.
            claimed[record->getFSM()] = true;
            if (X_LevelRuntimeFSM* object = createTrigger(entry.first, record, runtimeRoomOf(record->getRoom()))) {
                m_triggers.push_back(object);
                enter(record->getFSM(), object);
            }
            stepLoadingScreenItem("DF_GM_LEVEL_INIT2", i++, n);
        }
    }
    {
        const O_Profile profile("LDB: Dynamic objects");
        const auto& records = m_levelDB->getDynamicMeshContainer()->getEntries();
        const int n = static_cast<int>(records.size());
        int i = 0;
        for (const auto& entry : records) {
            X_LevelDBDynamicMesh* record = entry.second;
            claimed[record->getStateMachine()] = true;
            if (X_LevelRuntimeFSM* object =
                    createDynamicObject(entry.first, record, runtimeRoomOf(record->getRoom()))) {
                m_dynamicObjects.push_back(object);
                enter(record->getStateMachine(), object);
            }
            stepLoadingScreenItem("DF_GM_LEVEL_INIT3", i++, n);
        }
        const O_Profile quadtrees("Quadtree (DYN)");
        // Released only after the loop, when the last dynamic object of the level has been
        // created.
        X_LevelDBImportBSP::releaseBuildTables();
    }
    const O_Profile profile("LDB: FSMs");
    const int n = static_cast<int>(fsmRecords.size());
    int i = 0;
    for (const auto& entry : fsmRecords) {
        X_LevelDBFSM* record = entry.second;
        // What is left are state machines that no trigger or dynamic mesh refers to; they become
        // plain objects.
        if (!claimed.count(record)) {
            // Held by the unique_ptr while initialize runs, since reset cannot find the object
            // before it is in m_fsms and an exception would otherwise leak it.
            auto object = std::make_unique<X_LevelRuntimeFSM>();
            object->initialize(entry.first, X_LevelRuntimeFSM::kPlainRadius, runtimeRoomOf(record->getRoom()), record,
                               m_audio, m_particles, m_projectiles, X_LevelRuntimeFSM::kPlainFlags);
            m_fsms.push_back(object.release());
            enter(record, m_fsms.back());
        }
        stepLoadingScreenItem("DF_GM_LEVEL_INIT4", i++, n);
    }
}

// Works in three passes: objects without a parent key become roots, then every object looks for
// its parent, then the relative frames are computed from each root. The passes cannot be merged,
// because a parent may come later in the map than its child, and the frames need the finished
// links.
void Duskfall_Level::linkHierarchy()
{
    for (const auto& entry : m_fsmObjects) {
        if (!entry.second->hasParentKey()) {
            m_rootObjects.pushFront(nullptr, entry.second);
        }
    }
    // An object whose parent is not a dynamic object of the level is reported here and stays a root.
    for (const auto& entry : m_fsmObjects) {
        entry.second->linkToParent();
    }
    for (X_LevelRuntimeFSM* root = m_rootObjects.getFirstChild(); root; root = root->getNextSibling()) {
        root->computeRelativeFrames(root);
    }
}

void Duskfall_Level::placeLevelItems()
{
    const O_Profile profile("LDB: Level items");
    if (!m_levelItems) {
        return;
    }
    for (const auto& entry : m_levelDB->getLevelItemContainer()->getEntries()) {
        X_LevelDBLevelItem* record = entry.second;
        m_levelItems->createPlacedItem(record->getItemName(), runtimeRoomOf(record->getRoom()), record->getTransform(),
                                       entry.first.c_str());
    }
}

// ---- reset

void Duskfall_Level::reset()
{
    // Makes repeated calls harmless: clear sets the flag to false at the end, so the destructor
    // after an explicit reset, or after a failed load, finds nothing to do.
    if (!m_loaded) {
        return;
    }
    if (m_levelItems) {
        // Items go first, while the rooms they were placed in still exist.
        m_levelItems->releaseAll();
    }
    // All links are undone before the first delete. The lists below are freed by kind, not by
    // hierarchy, so a child may be destroyed before its parent or after it.
    m_rootObjects.removeAll();
    for (const auto& entry : m_fsmObjects) {
        entry.second->unlinkChildren();
    }
    for (std::vector<X_LevelRuntimeFSM*>* objects : {&m_dynamicObjects, &m_triggers, &m_fsms}) {
        for (X_LevelRuntimeFSM* object : *objects) {
            delete object;
        }
        objects->clear();
    }
    // This map only refers to objects; the three vectors above own them, and each object is
    // deleted once through its vector.
    m_fsmObjects.clear();
    while (!m_exits.empty()) {
        delete m_exits.back();
        m_exits.pop_back();
    }
    while (!m_staticLights.empty()) {
        delete m_staticLights.back();
        m_staticLights.pop_back();
    }
    while (!m_staticPointLights.empty()) {
        delete m_staticPointLights.back();
        m_staticPointLights.pop_back();
    }
    // Rooms follow the lights, which were constructed with m_rooms, and the database goes last
    // because rooms and exits were built from its records.
    m_rooms.reset();
    delete m_levelDB;
    m_levelDB = nullptr;
    clear();
}

// ---- per frame and the level start

void Duskfall_Level::update(const X_TimeUpdate& update)
{
    for (X_LevelRuntimeFSM* root = m_rootObjects.getFirstChild(); root; root = root->getNextSibling()) {
        root->updateActivity(update);
        root->update(update);
    }
    // The database test matters because the switch can be on while no level is loaded.
    if (!m_drawStartpoints || !m_levelDB) {
        return;
    }
    for (const auto& entry : m_levelDB->getStartpointContainer()->getEntries()) {
        const X_LevelDBStartpoint* point = entry.second;
        // A start point without a room is not drawn, as there is no room to add the sphere to.
        // Jump points get the lighter colour.
        if (X_LevelRuntimeRoom* room = runtimeRoomOf(point->getRoom())) {
            const G_Color colour = point->isJumpPoint() ? G_Color(210, 210, 255, 255) : G_Color(100, 100, 220, 255);
            room->addDebugSphere(point->getPosition(), 1.0f, colour);
        }
    }
}

// Replaces the previous activator: the table is emptied, the new ID bound, and the message lists
// of every entered object rebuilt against it. Objects have to exist already, so this belongs after
// load.
void Duskfall_Level::bindActivator(const X_ObjectID& activator)
{
    m_nameTable.removeAll();
    m_nameTable.bind(activator, "activator");
    for (const auto& entry : m_fsmObjects) {
        entry.second->buildMessageLists(&m_nameTable);
    }
}

void Duskfall_Level::sendOnInitMessages()
{
    for (const auto& entry : m_fsmObjects) {
        entry.second->runOnInit();
    }
}

// Gives the objects of all three kinds in the order of their keys. The vector is a copy but the
// level keeps ownership, so the pointers are valid only until the next reset or load.
std::vector<X_LevelRuntimeFSM*> Duskfall_Level::getFSMObjects() const
{
    std::vector<X_LevelRuntimeFSM*> objects;
    for (const auto& entry : m_fsmObjects) {
        objects.push_back(entry.second);
    }
    return objects;
}

// ---- lookups and switches

X_LevelRuntimeFSM* Duskfall_Level::findNamed(const std::vector<X_LevelRuntimeFSM*>& objects, const std::os& name)
{
    for (X_LevelRuntimeFSM* object : objects) {
        if (object->getName() == name) {
            return object;
        }
    }
    return nullptr;
}

// Searches the plain state machines only; triggers and dynamic objects are kept in their own
// vectors and are not found here.
X_LevelRuntimeFSM* Duskfall_Level::findFSM(const std::os& name) const
{
    return findNamed(m_fsms, name);
}

X_LevelRuntimeExit* Duskfall_Level::findExit(const std::os& name) const
{
    for (X_LevelRuntimeExit* exit : m_exits) {
        // Exit names match regardless of letter case, and the first match wins.
        if (_stricmp(exit->getName()->c_str(), name.c_str()) == 0) {
            return exit;
        }
    }
    return nullptr;
}

X_LevelRuntimeExit* Duskfall_Level::requireExit(const std::os& name) const
{
    X_LevelRuntimeExit* exit = findExit(name);
    if (!exit) {
        O_Exception::raise<Duskfall_LevelException_ExitNotFound>("Level doesn't contain exit \"%s\"",
                                                                 o_printable(name).c_str());
    }
    return exit;
}

void Duskfall_Level::checkExitExists(const std::os& name) const
{
    // The result is dropped on purpose: the exception for an unknown name is the answer.
    requireExit(name);
}

void Duskfall_Level::enableExit(const std::os& name, bool flag)
{
    requireExit(name)->setEnabled(flag);
}

void Duskfall_Level::enableExitAIActivation(const std::os& name, bool flag)
{
    requireExit(name)->setAIActivationEnabled(flag);
}

void Duskfall_Level::setDrawStaticLights(bool on)
{
    // Remembered as well as passed on, because createExitsAndLights reads it for lights made
    // later.
    m_drawStaticLights = on;
    for (X_StaticLight* light : m_staticLights) {
        light->setDebugDraw(on);
    }
}

void Duskfall_Level::setDrawPointLights(bool on)
{
    m_drawPointLights = on;
    for (X_StaticPointLight* light : m_staticPointLights) {
        light->setDebugDraw(on);
    }
}

// ---- jump points

int Duskfall_Level::getJumppointCount() const
{
    int count = 0;
    if (m_levelDB) {
        for (const auto& entry : m_levelDB->getStartpointContainer()->getEntries()) {
            count += entry.second->isJumpPoint() ? 1 : 0;
        }
    }
    return count;
}

// The index counts jump points only. With the entries A (jump point), B (waypoint) and C (jump
// point), C has index 1. An unknown name, or no loaded level, gives -1.
int Duskfall_Level::findJumppointIndex(const char* name) const
{
    int index = 0;
    if (m_levelDB) {
        for (const auto& entry : m_levelDB->getStartpointContainer()->getEntries()) {
            if (!entry.second->isJumpPoint()) {
                continue;
            }
            if (_stricmp(entry.first.c_str(), name) == 0) {
                return index;
            }
            ++index;
        }
    }
    return -1;
}

const std::os& Duskfall_Level::getJumppointName(int index) const
{
    // Static, so that the reference returned for an index out of range, or without a level, stays
    // valid after the call.
    static const std::os none;
    int at = 0;
    if (m_levelDB) {
        for (const auto& entry : m_levelDB->getStartpointContainer()->getEntries()) {
            // The counter advances only for jump points, since && skips at++ for the others. This
            // keeps the numbering equal to findJumppointIndex.
            if (entry.second->isJumpPoint() && at++ == index) {
                return entry.first;
            }
        }
    }
    return none;
}

// Takes a position among all start points, waypoints included, unlike the jump point index: in A
// (jump point), B (waypoint), C (jump point), C is at 2 here but has index 1. A level must be
// loaded and the position must lie below the number of entries.
X_LevelRuntimeRoom* Duskfall_Level::getJumppoint(int containerPosition, M_Matrix4x3Template<float>& out) const
{
    auto entry = m_levelDB->getStartpointContainer()->getEntries().begin();
    std::advance(entry, containerPosition);
    return alignToRoom(*entry->second, out);
}

X_LevelRuntimeRoom* Duskfall_Level::alignToRoom(const X_LevelDBLevelObject& record,
                                                M_Matrix4x3Template<float>& out) const
{
    // The record must belong to a room, as the room's transform is read straight away.
    X_LevelRuntimeRoom* room = runtimeRoomOf(record.getRoom());
    out = record.getTransform();
    const M_Matrix3Template<float>& roomAxes = *room->getTransform();
    // Points into out, so the writes below change the result directly. Only the rotation rows are
    // altered.
    V3* rows = out.R.row;
    // A dot product near zero means that the start point's up row lies across the room's. The sign
    // is ignored, so an upside-down start point is turned upright rather than given the room's
    // axes.
    bool takeRoom = std::fabs(roomAxes.row[1].dot(rows[1])) < kAlignmentEpsilon;
    if (!takeRoom) {
        rows[1] = roomAxes.row[1];
        // An x row along the room's up row leaves no z row to build: then the room's axes, as when across it.
        takeRoom = normalised(rows[0].cross(rows[1])) == V3();
    }
    if (takeRoom) {
        rows[0] = roomAxes.row[0];
        rows[1] = roomAxes.row[1];
        rows[2] = roomAxes.row[2];
    }
    // Drops the tilt and keeps the heading. With x (0.8, 0.6, 0) and y already set to (0, 1, 0),
    // the cross product (0, 0, 0.8) becomes z (0, 0, 1), and y cross z gives x (1, 0, 0).
    rows[2] = normalised(rows[0].cross(rows[1]));
    rows[0] = rows[1].cross(rows[2]);
    // Removes what is left of non-orthogonality: each row loses its share along the earlier rows
    // and is then scaled to unit length. Row 0 has no earlier rows and is only scaled. A zero row
    // is skipped to avoid dividing by zero.
    for (int r = 0; r < 3; ++r) {
        for (int before = 0; before < r; ++before) {
            const float square = rows[before].dot(rows[before]);
            if (square > 0.0f) {
                rows[r] -= rows[before] * (rows[r].dot(rows[before]) / square);
            }
        }
        rows[r] = normalised(rows[r]);
    }
    return room;
}

// ---- dump

namespace {
void heading(const char* title)
{
    X_Dump::printf("%s\n", title);
    // Underlines the title at its own length: "Triggers:" gets nine equals signs.
    X_Dump::printf("%s\n", std::os(std::strlen(title), '=').c_str());
}

void dumpStateMachinePart(const X_LevelRuntimeFSM* object, const char* indent)
{
    const X_LevelRuntimeRoom* room = object->getRoom();
    X_Dump::printf("%sName: %s\n", indent, o_printable(object->getName()).c_str());
    X_Dump::printf("%sRoom: %s\n", indent, o_printable(room ? *room->getName() : "").c_str());
    // The cast is needed because getObjectID is not callable on a const object; the ID is only
    // read.
    const X_ObjectID& id = *const_cast<X_LevelRuntimeFSM*>(object)->getObjectID();
    X_Dump::printf("%sClass ID: %2d  ID: %2d\n", indent, static_cast<int>(id.getClassID()),
                   static_cast<int>(id.getObjectNumber()));
}
} // namespace

void Duskfall_Level::dump() const
{
    heading("Finite State Machines:");
    for (const X_LevelRuntimeFSM* fsm : m_fsms) {
        dumpStateMachinePart(fsm, "  ");
        X_Dump::printf("\n");
    }
    if (m_fsms.empty()) {
        X_Dump::printf("  None\n\n");
    }
    heading("Triggers:");
    for (const X_LevelRuntimeFSM* trigger : m_triggers) {
        X_Dump::printf("  FSM:\n");
        dumpStateMachinePart(trigger, "    ");
        dumpTriggerPart(trigger);
        X_Dump::printf("\n");
    }
    if (m_triggers.empty()) {
        X_Dump::printf("  None\n\n");
    }
    heading("Dynamic Objects:");
    for (const X_LevelRuntimeFSM* dynamicObject : m_dynamicObjects) {
        X_Dump::printf("  FSM:\n");
        dumpStateMachinePart(dynamicObject, "    ");
        dumpDynamicObjectPart(dynamicObject);
        X_Dump::printf("\n");
    }
    if (m_dynamicObjects.empty()) {
        X_Dump::printf("  None\n\n");
    }
    // Without a level the three sections above print "None", and the dump ends here because start
    // points are read from the database.
    if (!m_levelDB) {
        return;
    }
    heading("Startpoints:");
    for (const auto& entry : m_levelDB->getStartpointContainer()->getEntries()) {
        X_Dump::printf("  Name: %s (%s)\n", o_printable(entry.first).c_str(),
                       entry.second->isWaypoint() ? "Waypoint" : "Jumppoint");
    }
    X_Dump::printf("\n\n");
    heading("Exits:");
    for (const X_LevelRuntimeExit* exit : m_exits) {
        X_Dump::printf("  Name: %s\n", o_printable(*exit->getName()).c_str());
    }
    X_Dump::printf("\n\n");
}
