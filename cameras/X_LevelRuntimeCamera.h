#pragma once

// A camera of a running level: the sphere-shaped level object through which the level is seen and heard. It owns
// the engine camera that carries the sound listener, the one engine scene every visible room is drawn through and
// a room-frame container that carries one room's geometry into the camera's room. Each frame it walks from its room
// through the visible open exits and hands the renderer one prepared scene per room node, deepest first, with the
// developers' debug views; the engine objects in a scene stay the runtime objects' own. The game's cameras derive
// from it. Main thread only.

#include "cameras/X_Camera.h"
#include "runtime/X_LevelRuntimeShapes.h"

#include "G_Color.h"
#include "M_Matrix4x3Template.h"
#include "M_Plane3Template.h"
#include "M_Vector2Template.h"
#include "O_Exception.h"

#include <memory>
#include <vector>

class O_MemoryFile;
class P_BaseObject;
class P_Camera;
class P_Scene;
class S_Listener;
struct X_LevelQuadtreeCell;
class X_LevelRuntimeRoom;

class X_LevelRuntimeCameraException : public O_Exception
{
};
// A save game's camera chunk of a version this game does not read.
class X_LevelRuntimeCameraException_Version final : public X_LevelRuntimeCameraException
{
};
// A save game's camera chunk holding a value no running game writes.
class X_LevelRuntimeCameraException_BadValue final : public X_LevelRuntimeCameraException
{
};

class X_LevelRuntimeCamera : public X_LevelRuntimeSphereObjectBase
{
public:
    using Plane = M_Plane3Template<float>;
    using V2 = M_Vector2Template<float>;

    static constexpr unsigned kChunk = 0;
    static constexpr unsigned kChunkVersion = 1;
    // Nodes one deeper than this are still drawn, with their room's geometry only.
    static constexpr int kDefaultMaxDepth = 10;

    // One room seen through a chain of exits. Its points, rectangle corners and objects are index ranges into
    // the camera's shared vectors.
    struct Node
    {
        Plane entryPlane{}; // the plane of the exit it was entered through, in view space; unused for the root
        M43 roomToView{};   // from the node's room frame into view space (eye at 0, x right, y up, z forward)
        int firstPoint = 0, endPoint = 0;
        int firstProjected = 0, endProjected = 0;
        int firstCorner = 0, endCorner = 0; // four corners: (minX, maxY), (maxX, maxY), (maxX, minY), (minX, minY)
        int firstEntry = 0, endEntry = 0;
        X_LevelRuntimeRoom* room = nullptr;
        int depth = 0; // exits crossed from the camera's room
    };

    // An object listed in a node, with its transform from its own room into the node's room.
    struct ObjectEntry
    {
        X_LevelRuntimeObjectBase* object = nullptr;
        P_BaseObject* engineObject = nullptr; // while its node's scene is prepared and the object was not culled
        M43 transform{};
        // The two bounding spheres, each at its object's position carried by its entry's transform, intersect.
        bool overlaps(const ObjectEntry& other) const;
    };

    X_LevelRuntimeCamera();
    ~X_LevelRuntimeCamera() override;
    X_LevelRuntimeCamera(const X_LevelRuntimeCamera&) = delete;
    X_LevelRuntimeCamera& operator=(const X_LevelRuntimeCamera&) = delete;

    // Releases first, then places the sphere (it never pulls other objects into the walk), makes the scene with the
    // ambient colour clamped to 0..255 and the fog distances, gives every material the fog colour, makes the room
    // frame and takes its own copy of the listener (none when null). Planes 0.05 and 100, minimum back plane 10.
    // Any failure releases again and passes on: O_MemoryException_Allocation, or
    // X_LevelRuntimeObjectBase_Exception_InitialPositionCollides for a place inside the room's geometry.
    void init(const S_Listener* listener, float radius, const G_FColor& ambientColour, bool fogging,
              const G_FColor& fogColour, float fogStart, float fogEnd, X_LevelRuntimeRoom* room, const V3& position,
              const M3& orientation);
    // Empties the scene and frees what init made, each part only when present; then the sphere's release.
    void release();
    bool isSetUp() const { return m_initialised; }

    // Field of view horizontal, in radians; planes in level units.
    void setFOV(float fieldOfView) { m_fieldOfView = fieldOfView; }
    float getFOV() const { return m_fieldOfView; }
    void setFrontPlane(float distance) { m_frontPlane = distance; }
    float getFrontPlane() const { return m_frontPlane; }
    void setMinimumBackPlane(float distance) { m_minimumBackPlane = distance; }
    float getMinimumBackPlane() const { return m_minimumBackPlane; }
    // As the last getFirstScene chose it: at least the minimum, far enough for every room seen.
    float getBackPlane() const { return m_backPlane; }
    // The fog colour goes to every engine material and to those made later, whichever camera is asked; the
    // distances to this camera's scene. Each camera keeps the values it was given last.
    void setFogColour(const G_FColor& colour);
    // The fog colour of every engine material and of those made later, without a camera.
    static void setMaterialsFogColour(const G_FColor& colour);
    void setFogStart(float start);
    void setFogEnd(float end);
    const G_FColor& getFogColour() const { return m_fogColour; }
    float getFogStart() const { return m_fogStart; }
    float getFogEnd() const { return m_fogEnd; }
    bool isFogEnabled() const { return m_fogging; }
    // The scene's; black while the camera is not set up.
    G_FColor getAmbientColour() const;

    // The engine camera at the camera's place with its planes and field of view, for the frame about to be drawn.
    P_Camera* getCamera();
    // The camera's listener becomes the one the game is heard through.
    virtual void activate();
    virtual void deactivate();
    // Null while the camera is not set up or was given no listener.
    S_Listener* getListener() const { return m_camera.getListener(); }

    // The frame, after getCamera: the first scene (null when the camera stands in no room), whether a room seen
    // opens to the sky, each further scene after the previous one was rendered until null, then endScenes.
    P_Scene* getFirstScene();
    bool hasSkyScene() const;
    P_Scene* getNextScene();
    // Prepares the node at the current index and advances; null when the list is done.
    P_Scene* getSceneToRender();
    // Takes everything of the node at that index of the render order back out of the scene.
    void releaseScene(unsigned index);
    // Every room of the level forgets its queued debug primitives; the run-time fog goes off.
    void endScenes();

    // The walk of the last getFirstScene: nodes in the order they were made and in render order.
    const std::vector<Node>& getNodes() const { return m_nodes; }
    const std::vector<Node*>& getSortedNodes() const { return m_sortedNodes; }
    const std::vector<ObjectEntry>& getEntries() const { return m_entries; }
    const std::vector<V3>& getPortalPoints() const { return m_portalPoints; }
    const std::vector<V2>& getScreenRects() const { return m_screenRects; }
    int getRenderedObjects() const { return m_renderedObjects; }
    P_Scene* getScene() const { return m_scene.get(); }
    P_Camera* getRoomFrame() const { return m_roomFrame.get(); }

    // The points of the convex polygon strictly behind the plane (its normal points out), in order, with the
    // crossings of its edges; a point equal to the one emitted before is dropped.
    static void clipPolygon(const std::vector<V3>& input, std::vector<V3>& output, const Plane& plane);
    // Queued colours are bytes (blue, green, red, alpha); the weight divides each byte, 0 gives black.
    static G_FColor colourFromBytes(G_Color colour);
    static G_FColor scaleColourBytes(G_Color colour, float weight);

    // The developers' views, shared by every camera and off at start.
    static void setDumpRenderedObjects(bool on) { sm_dumpRenderedObjects = on; }
    static bool getDumpRenderedObjects() { return sm_dumpRenderedObjects; }
    static void setDrawOverdraw(bool on) { sm_drawOverdraw = on; }
    static bool getDrawOverdraw() { return sm_drawOverdraw; }
    static void setDrawOutlines(bool on) { sm_drawOutlines = on; }
    static bool getDrawOutlines() { return sm_drawOutlines; }
    static void setDrawBSP(bool on) { sm_drawBSP = on; }
    static bool getDrawBSP() { return sm_drawBSP; }
    static void setDrawQuadtree(bool on) { sm_drawQuadtree = on; }
    static bool getDrawQuadtree() { return sm_drawQuadtree; }
    static void setDrawExits(bool on) { sm_drawExits = on; }
    static bool getDrawExits() { return sm_drawExits; }
    static void setDrawOrigin(bool on) { sm_drawOrigin = on; }
    static bool getDrawOrigin() { return sm_drawOrigin; }

    // Chunk 0, version 1: whether the listener is the active one, the place, the planes, the field of view and the
    // fog. The room stays. loadView throws X_LevelRuntimeCameraException_Version for another version or a short
    // chunk and X_LevelRuntimeCameraException_BadValue for a value no running game writes (not a number, beyond
    // any level, a flag other than 0 or 1), naming its byte; it changes nothing then, and moves behind the chunk's
    // end otherwise.
    void saveView(O_MemoryFile& file) const;
    void loadView(O_MemoryFile& file);

private:
    // One cell of a collision tree's plane quadtree waiting to be drawn, with its depth.
    struct QueuedCell
    {
        const X_LevelQuadtreeCell* cell;
        int level;
    };

    void resetCamera();
    void placeEngineCamera();
    void traverseRoom(int nodeIndex, int depth);
    void listObjects(int nodeIndex);
    void openExits(int nodeIndex);
    bool isListedIn(int nodeIndex, const X_LevelRuntimeObjectBase* object) const;
    void chooseBackPlane();
    bool startSecondPass();
    void finishSecondPass();
    void prepareRoom(const Node& node);
    void prepareObjects(const Node& node);
    bool isListedAfter(const X_LevelRuntimeObjectBase* object) const;
    void removeLeftovers();
    void drawDebugViews(const Node& node);
    void drawOrigin();
    void drawBSP(const X_LevelRuntimeRoom& room);
    void drawQuadtree(const X_LevelRuntimeRoom& room);
    void drawExits(const Node& node);
    void drawRoomDebugPrimitives(X_LevelRuntimeRoom& room);
    void drawMarker(const X_LevelRuntimeRoom& room, const V3& from, const V3& to, float radius, G_Color colour,
                    G_Color halfColour);
    void setLineColour(const G_FColor& colour);

    static inline bool sm_dumpRenderedObjects = false;
    static inline bool sm_drawOverdraw = false;
    static inline bool sm_drawOutlines = false;
    static inline bool sm_drawBSP = false;
    static inline bool sm_drawQuadtree = false;
    static inline bool sm_drawExits = false;
    static inline bool sm_drawOrigin = false;

    X_Camera m_camera;
    std::unique_ptr<P_Scene> m_scene;
    std::unique_ptr<P_Camera> m_roomFrame;
    bool m_initialised = false;
    int m_renderedObjects = 0;
    float m_frontPlane = 0.0f;
    float m_backPlane = 0.0f;
    float m_minimumBackPlane = 0.0f;
    float m_fieldOfView = 0.0f;
    bool m_fogging = false;
    G_FColor m_fogColour{};
    float m_fogStart = 0.0f;
    float m_fogEnd = 0.0f;
    std::vector<Node> m_nodes;
    std::vector<Node*> m_sortedNodes;
    unsigned m_currentScene = 0;
    int m_maxDepth = kDefaultMaxDepth;
    std::vector<ObjectEntry> m_entries;
    std::vector<V3> m_portalPoints;
    std::vector<V2> m_projectedPoints;
    std::vector<V2> m_screenRects;
    // Working space of the walk and of the collision-tree view, kept so that a frame allocates nothing.
    std::vector<V3> m_polygon;
    std::vector<V3> m_clipped;
    std::vector<QueuedCell> m_cellQueue;
    // The overdraw and outline views run the list twice: the second run is pending after the first, and the
    // outline view keeps the scene's ambient colour while its second run draws white.
    bool m_secondPassPending = true;
    bool m_secondPassRunning = false;
    bool m_secondPassWhiteAmbient = false;
    bool m_secondPassWhiteEmissive = false;
    G_FColor m_savedAmbient{};
};
