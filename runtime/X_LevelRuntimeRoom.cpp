/*
 * Builds the runtime rooms of a loaded level and answers spatial questions about them. The
 * container first makes one engine mesh per static mesh, then one room per database room, and
 * finally has each room's collision tree index its surfaces against those meshes; positions in the
 * mesh container tie the three together. Each room heads an intrusive list whose nodes are the
 * objects' own memberships, so linking, moving and destroying a membership edits the room
 * directly. Path searches go from room to room through the exits, using marks that the owner's
 * rooms share, while the box query walks one collision tree. Rooms must be torn down before the
 * engine meshes, and both before the level pointer is dropped.
 */
#include "runtime/X_LevelRuntimeRoom.h"

#include "runtime/X_LevelRuntimeObjectBase.h"
#include "runtime/X_LevelRuntimeRecords.h"

#include "levelimport/X_LevelDBImportBSP.h"
#include "levelimport/X_LevelDBImportExit.h"
#include "levelimport/X_LevelDBImportRoom.h"
#include "levelimport/X_LevelDBImportStaticMesh.h"
#include "levelimport/X_LevelQuadtree.h"

#include "leveldb/X_LevelDBLevel.h"
#include "leveldb/X_LevelDBRoom.h"
#include "leveldb/X_LevelDBStaticMesh.h"
#include "leveldb/X_LevelPolygon.h"
#include "messages/X_Dump.h"
#include "messages/X_LoadingScreenInterface.h"
#include "shareddb/X_SharedDBSurfaceMaterial.h"

#include "M_FastInverseSqrt.h"
#include "O_Compat.h"
#include "O_Memory.h"
#include "O_Profile.h"
#include "O_String.h"
#include "O_System.h"
#include "P_VirtualObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace {
using V3 = M_Vector3Template<float>;
using M3 = M_Matrix3Template<float>;

// The largest finite float. Boxes start inside out, minimum at +kLargest and maximum at -kLargest,
// so the first vertex replaces both and an unfilled box contains no point.
constexpr float kLargest = 3.4028235e38f;

float roomFastLength(const V3& v)
{
    const float s = v.dot(v);
    return s == 0.0f ? 0.0f : s * M_fastInverseSqrt(s);
}

// The room's name as messages repeat it, its unprintable bytes escaped; rooms always have one, but a broken record
// must not crash the message.
std::os nameOf(const X_LevelDBRoom* room)
{
    // Returned by value: callers take c_str() inside the call that formats the message, and the
    // temporary lives until that call ends.
    return o_printable(room ? room->getName() : "");
}
} // namespace

// Multiplies v as a row from the left, so each result component is v against a column of m. For
// example (0, 0, 1) gives row[2] unchanged.
V3 X_multiplyRowVector(const V3& v, const M3& m)
{
    return {v.x * m.row[0].x + v.y * m.row[1].x + v.z * m.row[2].x,
            v.x * m.row[0].y + v.y * m.row[1].y + v.z * m.row[2].y,
            v.x * m.row[0].z + v.y * m.row[1].z + v.z * m.row[2].z};
}

// ---- room memberships: nodes of the rooms' object lists

bool isExactIdentity(const M_Matrix4x3Template<float>& transform)
{
    // The byte comparison needs a type without padding, which this guarantees. A -0.0 entry
    // differs in its bytes from 0.0, so such a transform is reported as not the identity and
    // simply takes the general path.
    static_assert(sizeof transform == 12 * sizeof(float), "a transform is its twelve floats");
    static const M_Matrix4x3Template<float> identity;
    return std::memcmp(&transform, &identity, sizeof transform) == 0;
}

X_LevelRuntimeRoomMembership::X_LevelRuntimeRoomMembership(X_LevelRuntimeRoom* room, X_LevelRuntimeObjectBase* object,
                                                           const M_Matrix4x3Template<float>& transform)
{
    link(room, object, transform);
}

X_LevelRuntimeRoomMembership::X_LevelRuntimeRoomMembership(X_LevelRuntimeRoomMembership&& other) noexcept
{
    // The default member values make this entry unlinked, so the unlink that takeOver begins with
    // does nothing.
    takeOver(other);
}

X_LevelRuntimeRoomMembership& X_LevelRuntimeRoomMembership::operator=(X_LevelRuntimeRoomMembership&& other) noexcept
{
    // Without this test a self-assignment would unlink the entry, then find its source unlinked,
    // and the object would vanish from the room.
    if (this != &other) {
        takeOver(other);
    }
    return *this;
}

X_LevelRuntimeRoomMembership::~X_LevelRuntimeRoomMembership()
{
    // The room's list never keeps a node whose memory is gone. This needs the room to be alive
    // still, or to have unlinked the entry in its own clear().
    unlink();
}

// This entry takes the other's place in its room's list, so the list neither grows nor loses a link.
void X_LevelRuntimeRoomMembership::takeOver(X_LevelRuntimeRoomMembership& other) noexcept
{
    // The entry may still stand in another room's list and must leave it before its pointers are
    // overwritten.
    unlink();
    // An unlinked source has no neighbours and no room to redirect, so only the transform and its
    // flag move over.
    if (!other.isLinked()) {
        m_transform = other.m_transform;
        m_identity = other.m_identity;
        return;
    }
    m_next = other.m_next;
    m_prev = other.m_prev;
    m_object = other.m_object;
    m_room = other.m_room;
    m_transform = other.m_transform;
    m_identity = other.m_identity;
    (m_next ? m_next->m_prev : m_room->m_tail) = this;
    (m_prev ? m_prev->m_next : m_room->m_head) = this;
    // The source must end up unlinked, or its destructor would take this entry's neighbours apart
    // and lower the room's count a second time.
    other.m_next = nullptr;
    other.m_prev = nullptr;
    other.m_object = nullptr;
    other.m_room = nullptr;
}

// The room must not be null, and neither may the object: a set m_object is what marks an entry as
// linked, so unlink would pass over an entry holding a null one and leave it in the list.
void X_LevelRuntimeRoomMembership::link(X_LevelRuntimeRoom* room, X_LevelRuntimeObjectBase* object,
                                        const M_Matrix4x3Template<float>& transform)
{
    unlink();
    m_room = room;
    m_object = object;
    m_transform = transform;
    m_identity = isExactIdentity(transform);
    m_prev = nullptr;
    // The old head becomes the next node. In an empty list there is none, and the tail is set to
    // this entry instead, so head and tail both name it.
    m_next = room->m_head;
    (m_next ? m_next->m_prev : room->m_tail) = this;
    room->m_head = this;
    ++room->m_objectCount;
}

void X_LevelRuntimeRoomMembership::unlink() noexcept
{
    // Makes a repeated unlink harmless, which link, takeOver and the destructor all depend on.
    if (!m_object) {
        return;
    }
    (m_next ? m_next->m_prev : m_room->m_tail) = m_prev;
    (m_prev ? m_prev->m_next : m_room->m_head) = m_next;
    // The room is still needed here and in the two relinking lines above, so m_room may be cleared
    // only afterwards. The transform keeps its last value.
    --m_room->m_objectCount;
    m_next = nullptr;
    m_prev = nullptr;
    m_object = nullptr;
    m_room = nullptr;
}

// ---- rooms

X_LevelRuntimeRoom::X_LevelRuntimeRoom(X_LevelDBRoom* room, X_LevelRuntimeRoomContainer* owner, const V3& up)
{
    // Gives the members their empty values first; the reset() at the start of build then finds
    // nothing built and returns.
    clear();
    build(room, owner, up);
}

X_LevelRuntimeRoom::~X_LevelRuntimeRoom()
{
    reset();
}

void X_LevelRuntimeRoom::build(X_LevelDBRoom* room, X_LevelRuntimeRoomContainer* owner, const V3& up)
{
    reset();
    // Set before anything can throw, because reset() does nothing on a room that is not marked as
    // built, and the catch block relies on it.
    m_built = true;
    try {
        m_owner = owner;
        m_dbRoom = room;
        for (X_LevelDBExit* exit : room->getExits()) {
            if (exit) {
                m_exits.push_back(exit);
            }
        }
        X_LevelDBStaticMesh* first = room->getFirstStaticMesh();
        // The frame comes from the first static mesh; without one the room has none.
        if (!first) {
            O_Exception::raise<X_LevelRuntimeRoomException>("Room '%s' has no static mesh", nameOf(room).c_str());
        }
        // Despite the two names, m_inverseTransform holds the first mesh's rotation as stored, and
        // m_transform is the one that gets inverted.
        m_inverseTransform = first->getTransform().R;
        const M3& r = m_inverseTransform;
        // The triple product of the rows; a pure rotation gives 1 or -1. The finite test comes
        // along because a NaN would pass the comparison with 1e-12.
        const float determinant = r.row[0].dot(r.row[1].cross(r.row[2]));
        // A singular rotation would give every position in the room a broken frame.
        if (!std::isfinite(determinant) || std::fabs(determinant) < 1e-12f) {
            O_Exception::raise<X_LevelRuntimeRoomException>("Room '%s' has a singular frame", nameOf(room).c_str());
        }
        m_transform = m_inverseTransform;
        m_transform.invert();
        // The up direction arrives in the level's frame and is turned by the inverted rotation, so
        // it is kept in the room's own frame.
        m_upVector = X_multiplyRowVector(up, m_transform);

        const X_LevelDBLevel* level = owner ? owner->getLevelDB() : nullptr;
        for (X_LevelDBStaticMesh* mesh : room->getStaticMeshes()) {
            if (!mesh || !level) {
                continue;
            }
            // Finds the mesh's position by counting through the container. The container's build
            // pushes engine meshes in the same order, so this number also indexes them. A mesh
            // that is not found adds no entry.
            int position = 0;
            for (const auto& entry : level->getStaticMeshContainer()->getEntries()) {
                if (entry.second == mesh) {
                    m_staticMeshIndices.push_back(position);
                    break;
                }
                ++position;
            }
        }
        computeBoundingBox();

        m_hasSkyBox = false;
        // One sky polygon is enough to set the flag, so the search stops at the first; a room
        // without a collision tree keeps it false.
        if (const X_LevelDBImportBSP* tree = static_cast<X_LevelDBImportRoom*>(room)->getCollisionTree()) {
            for (int i = 0; i < tree->getPolygonCount(); ++i) {
                const X_SharedDBSurfaceMaterial* material = tree->getPolygon(i).getMaterial();
                if (material && material->isSkyBox()) {
                    m_hasSkyBox = true;
                    break;
                }
            }
        }
    } catch (...) {
        // When build runs from the constructor, a throw means the destructor will not run, so the
        // half-built state is cleared here before the exception goes on.
        reset();
        throw;
    }
}

void X_LevelRuntimeRoom::computeBoundingBox()
{
    m_boxMin = V3(kLargest, kLargest, kLargest);
    m_boxMax = V3(-kLargest, -kLargest, -kLargest);
    for (const X_LevelDBStaticMesh* mesh : m_dbRoom->getStaticMeshes()) {
        if (!mesh) {
            continue;
        }
        // The vertices are taken as stored, without any mesh transform.
        for (const V3& v : mesh->getVertices()) {
            for (int a = 0; a < 3; ++a) {
                m_boxMin[a] = std::min(m_boxMin[a], v[a]);
                m_boxMax[a] = std::max(m_boxMax[a], v[a]);
            }
        }
    }
    const V3 extent = m_boxMax - m_boxMin;
    // The limit applies to the raw extent, before the box is enlarged below. Without any vertex
    // the extents are negative and pass.
    if (extent.x > kMaxExtent || extent.y > kMaxExtent || extent.z > kMaxExtent) {
        O_Exception::raise<X_LevelRuntimeRoomException_RoomBoundingBoxTooBig>(
            "Room '%s' has too big bounding box (%.02f %.02f %.02f)", nameOf(m_dbRoom).c_str(), extent.x, extent.y,
            extent.z);
    }
    // Widens the box by a fifth about its centre: 0 to 10 has centre 5 and becomes -1 to 11.
    const V3 centre = (m_boxMin + m_boxMax) * 0.5f;
    m_boxMin = (m_boxMin - centre) * 1.2f + centre;
    m_boxMax = (m_boxMax - centre) * 1.2f + centre;
}

void X_LevelRuntimeRoom::reset()
{
    if (m_built) {
        clear();
    }
}

// Leaves the members as in a room never built. Unlike reset() it does not ask m_built, so the
// constructor can use it to set the starting state.
void X_LevelRuntimeRoom::clear()
{
    m_exits.clear();
    m_staticMeshIndices.clear();
    // Entries still listed are unlinked, so that no object later unlinks itself from a room that is gone.
    while (m_head) {
        m_head->unlink();
    }
    m_tail = nullptr;
    m_objectCount = 0;
    m_boxMin = V3(kLargest, kLargest, kLargest);
    m_boxMax = V3(-kLargest, -kLargest, -kLargest);
    m_owner = nullptr;
    m_dbRoom = nullptr;
    m_built = false;
    m_drawn = false;
    m_hasSkyBox = false;
    m_sweepMark = false;
    m_gatherMark = false;
    m_pathMark = false;
    clearDebugPrimitives();
}

int X_LevelRuntimeRoom::getIndex() const
{
    return static_cast<const X_LevelDBImportRoom*>(m_dbRoom)->getRoomNumber();
}

const std::os* X_LevelRuntimeRoom::getName() const
{
    return &m_dbRoom->getName();
}

// The index counts this room's meshes and is not checked. It is translated to the container
// position, where the engine mesh may be null if none was built.
P_VirtualObject* X_LevelRuntimeRoom::getStaticMeshObject(int i) const
{
    return m_owner->getEngineMesh(m_staticMeshIndices[static_cast<std::size_t>(i)]);
}

// The borders count as inside, so a point on a face shared by two boxes lies in both. A NaN
// coordinate fails the comparisons and lies in none.
bool X_LevelRuntimeRoom::containsPoint(const V3& p) const
{
    return m_boxMin.x <= p.x && p.x <= m_boxMax.x && m_boxMin.y <= p.y && p.y <= m_boxMax.y && m_boxMin.z <= p.z &&
           p.z <= m_boxMax.z;
}

X_LevelRuntimeRoom* X_LevelRuntimeRoom::getRoomByIndex(int i) const
{
    return m_owner->getRoom(i);
}

int X_LevelRuntimeRoom::getRoomCount() const
{
    return m_owner->getRoomCount();
}

X_LevelRuntimeRoom* X_LevelRuntimeRoom::findRoomByName(const std::os& name) const
{
    return m_owner->findRoomByName(name);
}

// Relies on the imported room number being the index under which the owner keeps the runtime room.
// The room must not be null.
X_LevelRuntimeRoom* X_LevelRuntimeRoom::getRuntimeRoomOf(const X_LevelDBRoom* room) const
{
    return m_owner->getRoom(static_cast<const X_LevelDBImportRoom*>(room)->getRoomNumber());
}

// Clears the marks of all the owner's rooms, not just this one's. Sweeps, gatherings and path
// searches have separate marks, so clearing one kind does not disturb the others.
void X_LevelRuntimeRoom::clearSweepMarks() const
{
    for (int i = 0; i < m_owner->getRoomCount(); ++i) {
        m_owner->getRoom(i)->m_sweepMark = false;
    }
}

void X_LevelRuntimeRoom::clearGatherMarks() const
{
    for (int i = 0; i < m_owner->getRoomCount(); ++i) {
        m_owner->getRoom(i)->m_gatherMark = false;
    }
}

V3& X_LevelRuntimeRoom::getBoxCentre(V3& out) const
{
    out = (m_boxMin + m_boxMax) * 0.5f;
    return out;
}

// The longer of the distances of the two stored corners from the frame's origin: (-3, -4, 0) and
// (1, 2, 2) give about 5 and 3, so the result is about 5.
float X_LevelRuntimeRoom::getBoxReach() const
{
    return std::max(roomFastLength(m_boxMin), roomFastLength(m_boxMax));
}

void X_LevelRuntimeRoom::dump(int indent) const
{
    // Each indentation is taken back by its negative at the end, so the caller's level is as it
    // was.
    X_Dump::indent(indent);
    X_Dump::printf("Room name [index]: %s [%i]\n", o_printable(*getName()).c_str(), getIndex());
    X_Dump::printf("Room axes:\n");
    X_Dump::indent(2);
    const char* axes[3] = {"x(%6.2f %6.2f %6.2f)\n", "y(%6.2f %6.2f %6.2f)\n", "z(%6.2f %6.2f %6.2f)\n"};
    for (int r = 0; r < 3; ++r) {
        const V3& row = m_inverseTransform.row[r];
        X_Dump::printf(axes[r], row.x, row.y, row.z);
    }
    X_Dump::indent(-2);
    X_Dump::indent(-indent);
}

// ---- the container

X_LevelRuntimeRoomContainer::~X_LevelRuntimeRoomContainer()
{
    reset();
}

void X_LevelRuntimeRoomContainer::build(X_LevelDBLevel* level, const V3& up)
{
    O_MemoryScope scope("Level Runtime Room Container");
    // Must come before m_levelDB changes, because reset() walks the old level's meshes to give
    // back their engine objects.
    reset();
    m_built = true;
    m_levelDB = level;
    try {
        const auto& meshes = level->getStaticMeshContainer()->getEntries();
        const auto& rooms = level->getRoomContainer()->getEntries();
        const int meshCount = static_cast<int>(meshes.size());
        // Engine meshes by container position: records without a key of their own cannot collide.
        std::map<const X_LevelDBStaticMesh*, int> positionOf;
        int i = 0;
        for (const auto& [key, mesh] : meshes) {
            // Stays null for a mesh that no room lists, and is handed on as null. Otherwise it
            // points into the database room's own name.
            const char* roomName = nullptr;
            for (const auto& [roomKey, room] : rooms) {
                const auto& listed = room->getStaticMeshes();
                if (std::find(listed.begin(), listed.end(), mesh) != listed.end()) {
                    roomName = room->getName().c_str(); // the last room listing it names it
                }
            }
            // The slot is made before the engine object. Growing the vector can then no longer
            // fail while an object exists that nobody holds, and if the build throws, reset()
            // finds a null slot and skips it.
            m_engineMeshes.push_back(nullptr);
            P_VirtualObject* engineMesh = mesh->buildEngineObject(roomName);
            m_engineMeshes.back() = engineMesh;
            if (engineMesh) {
                engineMesh->setName(roomName);
                engineMesh->setCollisionGroup(1);
                // A room's geometry is drawn in the room's own frame, into which the level camera carries it: the
                // mesh's placement in the level, its rotation as much as its position, would move it a second time.
                engineMesh->setLocalTransform(M_Matrix4x3Template<float>());
                // Comes after the local transform has been set to the identity, so the volumes are
                // calculated with the final placement.
                engineMesh->calculateBoundingVolumes();
            }
            positionOf[mesh] = i;
            stepLoadingScreenItem("X_LRRC1", i, meshCount);
            ++i;
        }

        const int roomCount = static_cast<int>(rooms.size());
        std::map<int, const X_LevelRuntimeRoom*> tableTakenBy; // engine mesh position -> room that took its keys
        i = 0;
        for (const auto& [key, record] : rooms) {
            auto* room = static_cast<X_LevelDBImportRoom*>(record);
            // The room's constructor throws when there is no first static mesh, so the quadtree
            // step below can count on having one.
            m_rooms.push_back(new X_LevelRuntimeRoom(room, this, up));
            {
                O_Profile profile("Quadtree");
                X_LevelDBStaticMesh* first = room->getFirstStaticMesh();
                // at() throws if the first mesh is not among the level's meshes; the catch block
                // then takes the whole container down.
                const int position = positionOf.at(first);
                const auto taken = tableTakenBy.find(position);
                if (taken != tableTakenBy.end()) {
                    // The first build took the mesh's key table: this room indexes its surfaces as polygons.
                    Sys.verbose("Rooms '%s' and '%s' share their first static mesh; the second indexes collision "
                                "polygons only\n",
                                o_printable(*taken->second->getName()).c_str(), nameOf(room).c_str());
                } else {
                    tableTakenBy[position] = m_rooms.back();
                }
                room->getCollisionTree()->buildQuadtrees(m_engineMeshes[static_cast<std::size_t>(position)], *first);
            }
            stepLoadingScreenItem("X_LRRC2", i, roomCount);
            ++i;
        }
        O_Profile profile("Quadtree");
        X_LevelDBImportBSP::releaseBuildTables();
    } catch (...) {
        reset();
        throw;
    }
}

void X_LevelRuntimeRoomContainer::reset()
{
    if (m_built) {
        // Rooms go first, while m_levelDB is still set. Deleting a room unlinks its remaining
        // objects.
        while (!m_rooms.empty()) {
            delete m_rooms.back();
            m_rooms.pop_back();
        }
        std::size_t i = 0;
        for (const auto& [key, mesh] : m_levelDB->getStaticMeshContainer()->getEntries()) {
            // After a build that failed midway there are fewer slots than meshes: with 3 slots and
            // 10 meshes the loop ends at the fourth. The pairing holds because build filled the
            // slots in this same order.
            if (i >= m_engineMeshes.size()) {
                break;
            }
            P_VirtualObject* engineMesh = m_engineMeshes[i];
            m_engineMeshes[i] = nullptr;
            if (engineMesh) {
                engineMesh->remove();
                mesh->deleteEngineObject(engineMesh);
            }
            ++i;
        }
    }
    clear();
}

// Only forgets the pointers and deletes nothing, so with a built container it must follow the
// releases in reset().
void X_LevelRuntimeRoomContainer::clear()
{
    m_built = false;
    m_levelDB = nullptr;
    m_rooms.clear();
    m_engineMeshes.clear();
}

X_LevelRuntimeRoom* X_LevelRuntimeRoomContainer::findRoomByName(const std::os& name) const
{
    for (X_LevelRuntimeRoom* room : m_rooms) {
        // Room names match without regard to case, and the first match in container order wins.
        // Object names below are compared exactly.
        if (_stricmp(room->getName()->c_str(), name.c_str()) == 0) {
            return room;
        }
    }
    return nullptr;
}

X_LevelRuntimeObjectBase* X_LevelRuntimeRoomContainer::findObjectByName(const std::os& name) const
{
    // An object without a name answers to none: a saved movement source or marked object named "" would otherwise
    // find whichever unnamed object came first, which no save can name again.
    if (name.empty()) {
        return nullptr;
    }
    for (X_LevelRuntimeRoom* room : m_rooms) {
        // Goes from the head, where link() enters new nodes, so of two equally named objects in a
        // room the one linked later is usually met first.
        for (X_LevelRuntimeRoomMembership* link = room->getFirstObjectLink(); link; link = link->getNext()) {
            X_LevelRuntimeObjectBase* object = link->getObject();
            if (object && object->getName() == name) {
                return object;
            }
        }
    }
    return nullptr;
}

// ---- room paths

bool X_LevelRuntimeRoom::isPassable(const X_LevelDBExit* exit)
{
    // Rooms are built from imported levels only, so every exit is an imported one with its portal.
    return exit && exit->getDestinationRoom() && !static_cast<const X_LevelDBImportExit*>(exit)->getHull().empty();
}

// Returns true with an empty path when the target is this room. Otherwise it gives the first path
// that the depth-first search meets, which need not be the shortest.
bool X_LevelRuntimeRoom::findExitPath(X_LevelRuntimeRoom* target, std::vector<X_LevelDBExit*>& path)
{
    path.clear();
    for (int i = 0; i < m_owner->getRoomCount(); ++i) {
        m_owner->getRoom(i)->m_pathMark = false;
    }
    return searchExitPath(target, path);
}

bool X_LevelRuntimeRoom::searchExitPath(X_LevelRuntimeRoom* target, std::vector<X_LevelDBExit*>& path)
{
    if (this == target) {
        return true;
    }
    // The mark stays set after a dead end, so a room is searched at most once per query, and exits
    // leading round in a circle cannot recurse forever.
    m_pathMark = true;
    for (X_LevelDBExit* exit : m_exits) {
        if (!isPassable(exit)) {
            continue;
        }
        X_LevelRuntimeRoom* next = getRuntimeRoomOf(exit->getDestinationRoom());
        if (!next || next->m_pathMark) {
            continue;
        }
        // The exit is entered before descending and taken off again on failure, so path always
        // holds the exits from the start to the room being searched. If A leads to a dead end B
        // and then to C, B's exit is gone before C's is added.
        path.push_back(exit);
        if (next->searchExitPath(target, path)) {
            return true;
        }
        path.pop_back();
    }
    return false;
}

bool X_LevelRuntimeRoom::getRoomPath(X_LevelRuntimeRoom* target, M_Matrix4x3Template<float>& out)
{
    // A member reused between calls to save allocations; its contents last only until the next
    // call.
    std::vector<X_LevelDBExit*>& path = m_roomPathScratch;
    if (!findExitPath(target, path)) {
        return false;
    }
    // Starting from the identity gives the right answer when the target is this room and the path
    // is empty. On failure out is left untouched.
    M_Matrix4x3Template<float> m = M_Matrix4x3Template<float>::identity();
    for (const X_LevelDBExit* exit : path) {
        // Full composition: this exit's transform applied after the chain so far.
        m.multiply(m, exit->getTransform());
    }
    out = m;
    return true;
}

// ---- the geometry walk

bool X_intersectPlanes(V3& out, const M_Plane3Template<float>& a, const M_Plane3Template<float>& b,
                       const M_Plane3Template<float>& c, float eps)
{
    // With the normals as rows, the wanted point solves n * out = (da, db, dc).
    const M3 n(a.getNormal().x, a.getNormal().y, a.getNormal().z, b.getNormal().x, b.getNormal().y, b.getNormal().z,
               c.getNormal().x, c.getNormal().y, c.getNormal().z);
    const V3 bc = n.row[1].cross(n.row[2]);
    const float det = n.row[0].dot(bc);
    // Written as a negated comparison so that a NaN determinant is refused too. With eps 0 only a
    // determinant of exactly zero, or NaN, fails.
    if (!(std::fabs(det) > eps)) {
        return false;
    }
    // The plane offsets are normal times point. The planes x = 1, y = 2 and z = 3 have determinant
    // 1 and meet at (1, 2, 3).
    const float da = a.getNormal().dot(a.getPoint());
    const float db = b.getNormal().dot(b.getPoint());
    const float dc = c.getNormal().dot(c.getPoint());
    // N^-1 d by Cramer's rule: (da (b x c) + db (c x a) + dc (a x b)) / det.
    out = (bc * da + n.row[2].cross(n.row[0]) * db + n.row[0].cross(n.row[1]) * dc) * (1.0f / det);
    return true;
}

namespace {

// The state of one walk through a collision tree with a six-sided box. Corners A lie on one end
// face and B on the opposite one, with equal indices joined by an edge. The pointers are borrowed
// from the caller and must outlive the walk.
struct BoxWalk
{
    X_LevelDBImportBSP* tree = nullptr;
    V3 cornersA[4];
    V3 cornersB[4];
    V3 reference{};
    std::vector<X_LevelQuadtreeItem>* items = nullptr;
    std::vector<const void*>* polygonsSeen = nullptr;
    bool facingSideOnly = false;
    bool hasLists = false;

    void collectSide(int node, int side, const V3* cuts, int cutCount) const
    {
        const X_LevelQuadtree* quadtree = tree->getQuadtree(node, side);
        if (!quadtree || !quadtree->hasCells()) {
            return;
        }
        M_Vector2Template<float> min;
        M_Vector2Template<float> max;
        X_LevelQuadtree::resetBoundingBox(min, max);
        // The points where the node's plane cuts the box edges span the rectangle searched in the
        // quadtree, so items on the plane but away from the box are passed over.
        for (int i = 0; i < cutCount; ++i) {
            quadtree->widen(min, max, cuts[i]);
        }
        // Only the items added by this call are filtered; those before first are left alone.
        const std::size_t first = items->size();
        quadtree->collectInRect(*tree, min, max, *items);
        // The quadtrees stamp triangles, but a collision polygon comes again from every node that lists it;
        // decals and shadows would draw it twice.
        std::size_t kept = first;
        // Compacts in place; kept never passes i, so nothing unread is overwritten. New items p,
        // t, p, with p a polygon and t a triangle, become p, t.
        for (std::size_t i = first; i < items->size(); ++i) {
            const X_LevelQuadtreeItem& item = (*items)[i];
            if (item.isPolygon()) {
                if (std::find(polygonsSeen->begin(), polygonsSeen->end(), item.pointer) != polygonsSeen->end()) {
                    continue;
                }
                polygonsSeen->push_back(item.pointer);
            }
            (*items)[kept++] = item;
        }
        items->resize(kept);
    }

    // Recurses into the front child only and loops on to the back child, so the stack does not
    // grow along back children.
    void walk(int node)
    {
        for (;;) {
            const M_Plane3Template<float>& plane = tree->getNode(node).getPlane();
            const V3& n = plane.getNormal();
            const float nq = n.dot(plane.getPoint());
            float sA[4];
            float sB[4];
            float lo = kLargest;
            float hi = -kLargest;
            for (int i = 0; i < 4; ++i) {
                // Signed distances of the eight corners from the node's plane, scaled by the
                // normal's length; lo and hi enclose them.
                sA[i] = n.dot(cornersA[i]) - nq;
                sB[i] = n.dot(cornersB[i]) - nq;
                lo = std::min({lo, sA[i], sB[i]});
                hi = std::max({hi, sA[i], sB[i]});
            }
            // With lo 0.5 and hi 3 the box lies in front, with -2 and -1 behind. A corner exactly
            // on the plane, giving lo or hi 0, is handled as a cut, so this node's lists are still
            // looked at.
            if ((lo >= 0.0f) == (hi >= 0.0f) && lo != 0.0f && hi != 0.0f) {
                // Wholly on one side: go down that side without this node's lists.
                const int side = sA[0] >= 0.0f ? 0 : 1;
                const int child = tree->getNode(node).getSide(side).getChildNodeNumber();
                if (child == -1) {
                    return;
                }
                node = child;
                continue;
            }

            V3 cuts[4];
            int cutCount = 0;
            const auto cutEdge = [&](const V3& a, float sa, const V3& b, float sb) {
                // One end must be at or above zero and the other below, so the plane crosses the
                // edge and the divisor n.dot(d) is not zero. With distances 1 and -3 the cut lies
                // at -1 / -4 = 0.25 of the way from a to b.
                if (cutCount < 4 && (sa >= 0.0f) != (sb >= 0.0f)) {
                    const V3 d = b - a;
                    cuts[cutCount++] = a + d * ((nq - n.dot(a)) / n.dot(d));
                }
            };
            // First the four edges that join the two end faces, then the ring of face A and the
            // ring of face B. The % 4 in the rings closes them from corner 3 back to corner 0.
            for (int i = 0; i < 4; ++i) {
                cutEdge(cornersA[i], sA[i], cornersB[i], sB[i]);
            }
            for (int i = 1; i <= 4; ++i) {
                cutEdge(cornersA[i - 1], sA[i - 1], cornersA[i % 4], sA[i % 4]);
            }
            for (int i = 1; i <= 4; ++i) {
                cutEdge(cornersB[i - 1], sB[i - 1], cornersB[i % 4], sB[i % 4]);
            }
            if (hasLists) {
                // The side on which the reference point lies is collected first, and the far side
                // follows only if the caller wants both.
                const int facing = n.dot(reference) - nq >= 0.0f ? 0 : 1;
                collectSide(node, facing, cuts, cutCount);
                if (!facingSideOnly) {
                    collectSide(node, 1 - facing, cuts, cutCount);
                }
            }
            const int front = tree->getNode(node).getSide(0).getChildNodeNumber();
            const int back = tree->getNode(node).getSide(1).getChildNodeNumber();
            if (front != -1) {
                walk(front);
            }
            if (back == -1) {
                return;
            }
            node = back;
        }
    }
};

} // namespace

// Returns false only when the planes give no proper box; a missing or empty tree counts as a
// completed search. Found items are appended to the caller's list. Planes 0 and 1 must be the end
// faces, 2 and 3 one pair of sides, 4 and 5 the other.
bool X_LevelRuntimeRoom::collectGeometryInBox(const M_Plane3Template<float> planes[6], X_LevelDBImportBSP* tree,
                                              const V3& referencePoint, std::vector<X_LevelQuadtreeItem>& items,
                                              bool facingSideOnly)
{
    if (!tree) {
        return true;
    }
    BoxWalk w;
    // Corner i lies on the side faces (P3, P4), (P2, P4), (P2, P5), (P3, P5), on P0 for A and on P1 for B.
    static constexpr int kSides[4][2] = {{3, 4}, {2, 4}, {2, 5}, {3, 5}};
    for (int i = 0; i < 4; ++i) {
        const M_Plane3Template<float>& u = planes[kSides[i][0]];
        const M_Plane3Template<float>& v = planes[kSides[i][1]];
        // A corner the planes do not give would put the box through the origin: refuse the box instead.
        if (!X_intersectPlanes(w.cornersA[i], planes[0], u, v, 0.0f) ||
            !X_intersectPlanes(w.cornersB[i], planes[1], u, v, 0.0f)) {
            return false;
        }
    }
    // A fresh stamp for each query lets the quadtrees tell triangles already collected in this one
    // from those stamped earlier, so it has to precede the walk.
    X_LevelQuadtree::nextQueryStamp();
    if (tree->getNodeCount() < 1) {
        return true;
    }
    w.tree = tree;
    w.reference = referencePoint;
    w.items = &items;
    // Shared by all nodes of this walk, so a polygon found at one node is recognised at the next.
    // It must start empty, or polygons of the last query would be left out.
    std::vector<const void*>& polygonsSeen = m_polygonsSeenScratch;
    polygonsSeen.clear();
    w.polygonsSeen = &polygonsSeen;
    w.facingSideOnly = facingSideOnly;
    w.hasLists = tree->hasQuadtrees();
    w.walk(0);
    return true;
}

// ---- debug primitives

namespace {
// One switch for all rooms. The add functions also ask m_drawn, so a room that is not being drawn
// does not pile up primitives.
bool g_debugDrawing = true;
} // namespace

void X_LevelRuntimeRoom::setDebugDrawingEnabled(bool on)
{
    g_debugDrawing = on;
}

bool X_LevelRuntimeRoom::isDebugDrawingEnabled()
{
    return g_debugDrawing;
}

void X_LevelRuntimeRoom::addDebugLine(const V3& from, const V3& to, G_Color colour)
{
    if (g_debugDrawing && m_drawn) {
        // A plain line has no use for a second colour and passes opaque black; the last flag is
        // what differs from the gradient line below.
        m_debugLines.push_back({from, to, colour, G_Color(0, 0, 0, 255), true, false});
    }
}

void X_LevelRuntimeRoom::addDebugGradientLine(const V3& from, const V3& to, G_Color colour, G_Color endColour)
{
    if (g_debugDrawing && m_drawn) {
        m_debugLines.push_back({from, to, colour, endColour, true, true});
    }
}

void X_LevelRuntimeRoom::addDebugCapsule(const V3& from, float radius, const V3& to, G_Color colour)
{
    if (g_debugDrawing && m_drawn) {
        m_debugCapsules.push_back({from, to, radius, colour, true});
    }
}

void X_LevelRuntimeRoom::addDebugSphere(const V3& centre, float radius, G_Color colour)
{
    if (g_debugDrawing && m_drawn) {
        m_debugSpheres.push_back({centre, radius, colour, true});
    }
}

// The index must be valid. Later lines move down by one, so a loop that removes while counting
// upwards must not advance after a removal. The same holds for the two functions below.
void X_LevelRuntimeRoom::removeDebugLine(int i)
{
    m_debugLines.erase(m_debugLines.begin() + i);
}

void X_LevelRuntimeRoom::removeDebugCapsule(int i)
{
    m_debugCapsules.erase(m_debugCapsules.begin() + i);
}

void X_LevelRuntimeRoom::removeDebugSphere(int i)
{
    m_debugSpheres.erase(m_debugSpheres.begin() + i);
}

void X_LevelRuntimeRoom::clearDebugPrimitives()
{
    m_debugLines.clear();
    m_debugCapsules.clear();
    m_debugSpheres.clear();
}

void X_LevelRuntimeRoom::drawPolygonOutlines(const std::vector<const X_LevelPolygon*>& polygons,
                                             const M_Matrix4x3Template<float>& transform, G_Color colour)
{
    for (const X_LevelPolygon* polygon : polygons) {
        const int count = polygon->getVertexCount();
        // Guards both the access to vertex count - 1 and the division by count further down.
        if (count == 0) {
            continue;
        }
        // Starting from the last vertex makes the first line the closing edge, so a polygon of n
        // vertices gets exactly n lines.
        V3 previous = transform.transformPoint(polygon->getVertex(count - 1));
        V3 centroid(0.0f, 0.0f, 0.0f);
        for (int i = 0; i < count; ++i) {
            const V3 p = transform.transformPoint(polygon->getVertex(i));
            addDebugLine(previous, p, colour);
            previous = p;
            centroid = centroid + polygon->getVertex(i);
        }
        // The corners are averaged in the polygon's own frame and the mean is transformed once.
        // From there a short line of 0.2 times the normal shows which way the polygon faces.
        const V3 c = transform.transformPoint(centroid * (1.0f / static_cast<float>(count)));
        addDebugLine(c, c + transform.rotateDirection(polygon->getNormal()) * 0.2f, colour);
    }
}
