#pragma once

// The rooms of a loaded level as the game runs them: per room of the level database its exits, the objects now
// in it (an intrusive list of their room memberships), a bounding box, the room's frame and the level's up
// direction in it, and the engine meshes of its static geometry. The container builds one room per database
// room, in room-key order (so a room's index is its database room number), builds every static mesh's engine
// mesh and the quadtrees of every room's collision tree, and owns all of it until reset. Main thread only.

#include "O_Exception.h"
#include "O_String.h"

#include "G_Color.h"
#include "M_Matrix3Template.h"
#include "M_Matrix4x3Template.h"
#include "M_Plane3Template.h"
#include "M_Vector3Template.h"

#include <vector>

class P_VirtualObject;
class X_LevelDBExit;
class X_LevelDBImportBSP;
class X_LevelPolygon;
struct X_LevelQuadtreeItem;
class X_LevelDBLevel;
class X_LevelDBRoom;
class X_LevelRuntimeObjectBase;
class X_LevelRuntimeRoomContainer;
class X_LevelRuntimeRoomMembership;

class X_LevelRuntimeRoomException : public O_Exception
{
};

class X_LevelRuntimeRoomException_RoomBoundingBoxTooBig final : public X_LevelRuntimeRoomException
{
};

// Debug primitives a room queues for the camera that draws it, in the room's frame; each is drawn once.
struct X_LevelRuntimeDebugLine
{
    M_Vector3Template<float> from{};
    M_Vector3Template<float> to{};
    G_Color colour{};
    G_Color endColour{};
    bool removeAfterDrawing = false;
    bool hasEndColour = false;
};

struct X_LevelRuntimeDebugCapsule
{
    M_Vector3Template<float> from{};
    M_Vector3Template<float> to{};
    float radius = 0.0f;
    G_Color colour{};
    bool removeAfterDrawing = false;
};

struct X_LevelRuntimeDebugSphere
{
    M_Vector3Template<float> centre{};
    float radius = 0.0f;
    G_Color colour{};
    bool removeAfterDrawing = false;
};

// The common point of three planes, when the absolute determinant of their normals is above eps; out is left
// alone otherwise.
bool X_intersectPlanes(M_Vector3Template<float>& out, const M_Plane3Template<float>& a,
                       const M_Plane3Template<float>& b, const M_Plane3Template<float>& c, float eps);

// v as a row vector times m: (v.x m00 + v.y m10 + v.z m20, ...).
M_Vector3Template<float> X_multiplyRowVector(const M_Vector3Template<float>& v, const M_Matrix3Template<float>& m);

class X_LevelRuntimeRoom
{
public:
    // Larger than this on any axis, a room's vertex box stops the level load.
    static constexpr float kMaxExtent = 5000.0f;

    X_LevelRuntimeRoom(X_LevelDBRoom* room, X_LevelRuntimeRoomContainer* owner, const M_Vector3Template<float>& up);
    virtual ~X_LevelRuntimeRoom();
    X_LevelRuntimeRoom(const X_LevelRuntimeRoom&) = delete;
    X_LevelRuntimeRoom& operator=(const X_LevelRuntimeRoom&) = delete;

    // Exits, frame, up vector, static-mesh positions, box and sky flag. X_LevelRuntimeRoomException naming the
    // room for a room without static mesh, one whose frame is singular, or (_RoomBoundingBoxTooBig) one whose
    // vertex box exceeds kMaxExtent; the room is reset then.
    void build(X_LevelDBRoom* room, X_LevelRuntimeRoomContainer* owner, const M_Vector3Template<float>& up);
    void reset();
    void clear();

    // The database room's number (its place among the rooms in key order).
    int getIndex() const;
    const std::os* getName() const;
    X_LevelDBRoom* getLevelDBRoom() const { return m_dbRoom; }
    int getExitCount() const { return static_cast<int>(m_exits.size()); }
    X_LevelDBExit* getExit(int i) const { return m_exits[static_cast<std::size_t>(i)]; }
    X_LevelRuntimeRoomMembership* getFirstObjectLink() const { return m_head; }
    X_LevelRuntimeRoomMembership* getLastObjectLink() const { return m_tail; }
    int getObjectCount() const { return m_objectCount; }
    int getStaticMeshCount() const { return static_cast<int>(m_staticMeshIndices.size()); }
    // The engine mesh of the room's i-th static mesh.
    P_VirtualObject* getStaticMeshObject(int i) const;
    const M_Matrix3Template<float>* getTransform() const { return &m_transform; }
    const M_Matrix3Template<float>* getInverseTransform() const { return &m_inverseTransform; }
    const M_Vector3Template<float>* getUpVector() const { return &m_upVector; }
    const M_Vector3Template<float>& getBoxMin() const { return m_boxMin; }
    const M_Vector3Template<float>& getBoxMax() const { return m_boxMax; }
    // Both bounds inclusive.
    bool containsPoint(const M_Vector3Template<float>& p) const;
    bool hasSkyBox() const { return m_hasSkyBox; }
    bool isBuilt() const { return m_built; }

    X_LevelRuntimeRoom* getRoomByIndex(int i) const;
    int getRoomCount() const;
    X_LevelRuntimeRoom* findRoomByName(const std::os& name) const;
    // The runtime room of a database room.
    X_LevelRuntimeRoom* getRuntimeRoomOf(const X_LevelDBRoom* room) const;

    void setSweepMark(bool mark) { m_sweepMark = mark; }
    bool getSweepMark() const { return m_sweepMark; }
    void clearSweepMarks() const;
    void setGatherMark(bool mark) { m_gatherMark = mark; }
    bool getGatherMark() const { return m_gatherMark; }
    void clearGatherMarks() const;
    void setPathMark(bool mark) { m_pathMark = mark; }
    bool getPathMark() const { return m_pathMark; }
    void setDrawn(bool drawn) { m_drawn = drawn; }
    bool isDrawn() const { return m_drawn; }

    // False for an exit a walk from room to room cannot follow: one without destination room, or whose outline
    // gave no portal.
    static bool isPassable(const X_LevelDBExit* exit);

    // The first chain of passable exits (depth first, exits in each room's order; not the shortest) from this
    // room to target. The path is rebuilt on every call; the path marks of all rooms are used.
    bool findExitPath(X_LevelRuntimeRoom* target, std::vector<X_LevelDBExit*>& path);
    // The transform from this room's frame into target's along that path; out stays as it was without one.
    bool getRoomPath(X_LevelRuntimeRoom* target, M_Matrix4x3Template<float>& out);
    // Appends the quadtree items of the tree's node planes that lie inside the convex box of six planes (two
    // ends, then two pairs of sides), each at most once per walk. With facingSideOnly only the side of each node
    // that faces referencePoint is asked. False, with nothing appended, when the box has a corner the planes do
    // not give (two faces parallel); a null tree gives nothing.
    bool collectGeometryInBox(const M_Plane3Template<float> planes[6], X_LevelDBImportBSP* tree,
                              const M_Vector3Template<float>& referencePoint, std::vector<X_LevelQuadtreeItem>& items,
                              bool facingSideOnly);

    // Debug primitives: queued only while the class-wide switch is on and a camera has drawn the room.
    static void setDebugDrawingEnabled(bool on);
    static bool isDebugDrawingEnabled();
    void addDebugLine(const M_Vector3Template<float>& from, const M_Vector3Template<float>& to, G_Color colour);
    void addDebugGradientLine(const M_Vector3Template<float>& from, const M_Vector3Template<float>& to, G_Color colour,
                              G_Color endColour);
    void addDebugCapsule(const M_Vector3Template<float>& from, float radius, const M_Vector3Template<float>& to,
                         G_Color colour);
    void addDebugSphere(const M_Vector3Template<float>& centre, float radius, G_Color colour);
    int getDebugLineCount() const { return static_cast<int>(m_debugLines.size()); }
    int getDebugCapsuleCount() const { return static_cast<int>(m_debugCapsules.size()); }
    int getDebugSphereCount() const { return static_cast<int>(m_debugSpheres.size()); }
    X_LevelRuntimeDebugLine* getDebugLine(int i) { return &m_debugLines[static_cast<std::size_t>(i)]; }
    X_LevelRuntimeDebugCapsule* getDebugCapsule(int i) { return &m_debugCapsules[static_cast<std::size_t>(i)]; }
    X_LevelRuntimeDebugSphere* getDebugSphere(int i) { return &m_debugSpheres[static_cast<std::size_t>(i)]; }
    void removeDebugLine(int i);
    void removeDebugCapsule(int i);
    void removeDebugSphere(int i);
    void clearDebugPrimitives();
    // Each polygon's edges (from its last vertex round) and a 0.2 long normal from its centroid, carried by
    // transform into this room's frame.
    void drawPolygonOutlines(const std::vector<const X_LevelPolygon*>& polygons,
                             const M_Matrix4x3Template<float>& transform, G_Color colour);

    M_Vector3Template<float>& getBoxCentre(M_Vector3Template<float>& out) const;
    // The larger distance of the box's corners from the frame origin.
    float getBoxReach() const;
    // The name and index, then the room's axes, to the debug dump.
    void dump(int indent) const;

private:
    friend class X_LevelRuntimeRoomMembership;

    void computeBoundingBox();
    bool searchExitPath(X_LevelRuntimeRoom* target, std::vector<X_LevelDBExit*>& path);

    std::vector<X_LevelRuntimeDebugLine> m_debugLines;
    std::vector<X_LevelRuntimeDebugCapsule> m_debugCapsules;
    std::vector<X_LevelRuntimeDebugSphere> m_debugSpheres;

    X_LevelRuntimeRoomContainer* m_owner = nullptr;
    X_LevelDBRoom* m_dbRoom = nullptr;
    std::vector<X_LevelDBExit*> m_exits;
    X_LevelRuntimeRoomMembership* m_head = nullptr;
    X_LevelRuntimeRoomMembership* m_tail = nullptr;
    int m_objectCount = 0;
    std::vector<int> m_staticMeshIndices;
    M_Vector3Template<float> m_boxMin{};
    M_Vector3Template<float> m_boxMax{};
    M_Vector3Template<float> m_upVector{};
    M_Matrix3Template<float> m_transform{};
    M_Matrix3Template<float> m_inverseTransform{};
    bool m_built = false;
    bool m_drawn = false;
    bool m_pathMark = false;
    bool m_hasSkyBox = false;
    bool m_sweepMark = false;
    bool m_gatherMark = false;
    // Scratch lists kept so that their storage is reused: the room path is asked by every character and camera
    // each frame, the box walk runs for every shadow every frame.
    std::vector<X_LevelDBExit*> m_roomPathScratch;
    std::vector<const void*> m_polygonsSeenScratch;
};

class X_LevelRuntimeRoomContainer
{
public:
    X_LevelRuntimeRoomContainer() = default;
    ~X_LevelRuntimeRoomContainer();
    X_LevelRuntimeRoomContainer(const X_LevelRuntimeRoomContainer&) = delete;
    X_LevelRuntimeRoomContainer& operator=(const X_LevelRuntimeRoomContainer&) = delete;

    // The engine mesh of every static mesh, then one room per database room with its tree's quadtrees, then
    // the level-wide quadtree pass. The level must be an imported one with its geometry. Any failure resets the
    // container (no room and no engine mesh stays) and passes on.
    void build(X_LevelDBLevel* level, const M_Vector3Template<float>& up);
    // Deletes the rooms, last first, and hands every engine mesh back to its static mesh.
    void reset();

    bool isBuilt() const { return m_built; }
    int getRoomCount() const { return static_cast<int>(m_rooms.size()); }
    X_LevelRuntimeRoom* getRoom(int index) const { return m_rooms[static_cast<std::size_t>(index)]; }
    int getEngineMeshCount() const { return static_cast<int>(m_engineMeshes.size()); }
    P_VirtualObject* getEngineMesh(int index) const { return m_engineMeshes[static_cast<std::size_t>(index)]; }
    X_LevelDBLevel* getLevelDB() const { return m_levelDB; }
    // Ignoring the case of ASCII letters.
    X_LevelRuntimeRoom* findRoomByName(const std::os& name) const;
    // Rooms in index order, each from the front of its object list; names compare exactly. An empty name finds no
    // object.
    X_LevelRuntimeObjectBase* findObjectByName(const std::os& name) const;

private:
    void clear();

    X_LevelDBLevel* m_levelDB = nullptr;
    std::vector<X_LevelRuntimeRoom*> m_rooms;
    std::vector<P_VirtualObject*> m_engineMeshes;
    bool m_built = false;
};
