#pragma once

// A set of movement nodes that belong together: the grid of one room, or the grid over one exit between two rooms.
// The array owns its nodes; every node position is in the frame of the array's room, and the array keeps the
// transforms from that frame into the frames of the rooms next to it. Its area sets name the exit grids that each
// connected part of the array leads to (entry 0 is the empty set). Arrays hold entries in a process-wide registry
// of their own, like the nodes. Main thread only.

#include "G_Color.h"
#include "M_Matrix4x3Template.h"
#include "M_Vector3Template.h"

#include <memory>
#include <utility>
#include <vector>

class Duskfall_Level;
class O_MemoryFile;
class X_LevelRuntimeCapsuleObjectBase;
class X_LevelRuntimeRoom;
class X_MovementNode;

// The standard HSV model: hue in degrees (a sector beyond the sixth takes the last), saturation and value 0 to 1;
// each channel rounded to the nearest of 0 to 255, alpha 255.
G_Color hsvToColor(float hue, float saturation, float value);

class X_MovementNodeArray
{
public:
    X_MovementNodeArray();
    virtual ~X_MovementNodeArray();
    X_MovementNodeArray(const X_MovementNodeArray&) = delete;
    X_MovementNodeArray& operator=(const X_MovementNodeArray&) = delete;

    // Deletes the nodes, leaves the registry and clears every field; nothing happens to an array never set up.
    void reset();

    // None when no array holds the ID.
    static X_MovementNodeArray* findByID(int id);
    static void clearRegistry();
    int getID() const { return m_id; }

    Duskfall_Level* getLevel() const { return m_level; }
    X_LevelRuntimeRoom* getRoom() const { return m_room; }
    int getNodeCount() const { return static_cast<int>(m_nodes.size()); }
    X_MovementNode* getNode(int i) const { return m_nodes[static_cast<std::size_t>(i)].get(); }

    // The grid spacing. (A node's float value is its search cost; an array's is its spacing.)
    float getFloatValue() const { return m_spacing; }
    float getProbeStep() const { return m_probeStep; }
    float getMaximumRise() const { return m_maximumRise; }
    float getOpennessRange() const { return m_opennessRange; }

    // The transform of a position from this array's room frame into the room's frame; stored again, it replaces
    // the one before. For a room without one the identity.
    void setRoomTransform(X_LevelRuntimeRoom* room, const M_Matrix4x3Template<float>& transform);
    const M_Matrix4x3Template<float>& getRoomTransform(X_LevelRuntimeRoom* room) const;
    int getRoomTransformCount() const { return static_cast<int>(m_roomTransforms.size()); }
    // A node's position in the room's frame, through its own array's transform when it lies in another room.
    static M_Vector3Template<float> positionIn(const X_MovementNode& node, X_LevelRuntimeRoom* room);

    void setAllMarked(bool marked);
    // The unmarked node nearest to the position (the earlier of equally near ones); none when every node is
    // marked.
    X_MovementNode* findNearestNode(const M_Vector3Template<float>& position) const;

    int getAreaSetCount() const { return static_cast<int>(m_areaSets.size()); }
    // The exit-grid IDs of the area set; a file that names a set the array lacks is refused when it is read, so an
    // index outside the sets only comes from a fault: it throws std::out_of_range.
    const std::vector<int>& getAreaSet(int index) const;

    // ---- calculation (the grid cells live from generate until pruneUnreachable moves their nodes to the list)

    // A grid holds at most this many cells; a larger one is not made.
    static constexpr long long kMaxGridCells = 1000000;

    // Resets the array and drops the walking character's capsule down the columns of a grid over the top of the
    // box: every floor it comes to rest on and fits becomes a node of the column's cell, the upper first. A room
    // grid keeps only floors of its own room; an exit grid (exit set) those of any room. A spacing of 0 or
    // below, one not finite, or a grid past kMaxGridCells gives no grid and a dump line naming the room. Any
    // exception resets the array.
    void generate(X_LevelRuntimeRoom* room, Duskfall_Level* level, const M_Vector3Template<float>& gravity,
                  float capsuleTop, float capsuleBottom, float capsuleRadius, float spacing, float maximumRise,
                  float opennessRange, float probeStep, const M_Vector3Template<float>& boxMin,
                  const M_Vector3Template<float>& boxMax, bool exit);
    // Links every node of a room grid to the first node of each of its four neighbour cells it can walk to, slot
    // k always direction k (previous row, next column, next row, previous column). Polls for an abort at every
    // row.
    void linkGrid();
    // Whether the capsule walks from source to target: mode 2 within the room without crossing an exit, mode 1
    // only arriving after it left the room, mode 0 arriving at any step. A rise above the maximum always fails.
    bool testWalk(X_LevelRuntimeRoom* room, X_LevelRuntimeCapsuleObjectBase& capsule, const X_MovementNode& target,
                  const X_MovementNode& source, int mode) const;
    // Adds one link to the node: the first node of the cell it walks to (mode 2), or none.
    void linkToCell(X_LevelRuntimeRoom* room, X_LevelRuntimeCapsuleObjectBase& capsule, int cell, X_MovementNode& node);
    // On an exit grid: joins every exit node to the nearest free node of each side it walks to and back, slot 0
    // into the first side and slot 1 into the second; both room nodes link back in their first empty slot.
    void connectExit(X_MovementNodeArray& firstSide, X_MovementNodeArray& secondSide);

    int getRowCount() const { return m_rows; }
    int getColumnCount() const { return m_columns; }
    int getCellCount() const { return static_cast<int>(m_cells.size()); }
    // Cell row * columns + column, its nodes in list order.
    int getCellNodeCount(int cell) const { return static_cast<int>(m_cells[static_cast<std::size_t>(cell)].size()); }
    X_MovementNode* getCellNode(int cell, int i) const
    {
        return m_cells[static_cast<std::size_t>(cell)][static_cast<std::size_t>(i)].get();
    }

    // The index of the first stored area set holding every ID of the set; -1 for none. The empty set finds 0.
    int findAreaSet(const std::vector<int>& set) const;
    // Labels each connected part of a room grid with the set of exit grids it links to (0 for none); leaves every
    // node marked.
    void computeRoomAreas();
    // Labels each exit node with the exit grids its room nodes' parts lead to, this grid left out.
    void computeExitAreas();
    // Flags reachable every node linked, however far, from the node nearest to a character standing at the
    // position, when that node lies within twice the spacing.
    void markReachableFrom(const M_Vector3Template<float>& position);
    static void markReachable(X_MovementNode& node);
    // Deletes the nodes not flagged reachable, clears the links to them, and keeps the others as the node list.
    void pruneUnreachable();
    // Tells every node linked from the list that its node links to it; freezing follows once all arrays
    // collected.
    void collectIncoming();
    void freezeIncoming();
    void computeOpenness();

    // Exit grids only, while a network is calculated.
    void setExitNormal(const M_Vector3Template<float>& normal) { m_exitNormal = normal; }
    const M_Vector3Template<float>& getExitNormal() const { return m_exitNormal; }
    void setExitCentre(const M_Vector3Template<float>& centre) { m_exitCentre = centre; }
    const M_Vector3Template<float>& getExitCentre() const { return m_exitCentre; }

    // The array record of the network file. read resets the array, registers it under the next ID and reads it
    // for the level; it refuses (X_GlobalAIObjectException_IncompatibleFile, the array reset) a record whose room
    // or transform names a room the level lacks, whose counts do not fit in the file, or whose nodes name an area
    // set it does not have.
    void read(O_MemoryFile& file, Duskfall_Level* level);
    void write(O_MemoryFile& file) const;

    // The debug view: each link as a half-line from its node, the colour fading to a fifth toward the middle
    // (ownRoomOnly: only links to nodes of the room drawn into); each node as a cross of three 0.2 lines coloured
    // by its openness (red closed, green half, blue open). Positions are brought into the room's frame.
    void drawLinks(X_LevelRuntimeRoom* room, G_Color colour, bool ownRoomOnly) const;
    void drawNodes(X_LevelRuntimeRoom* room) const;

private:
    // The process-wide registry of the class comment, from ID to array: made on first use, emptied by
    // clearRegistry whenever a level's network is loaded or calculated.
    struct ArrayRegistry;
    static ArrayRegistry& arrayRegistry();

    void readFields(O_MemoryFile& file);

    // reset, then registered under the next ID for the level.
    void setUp(Duskfall_Level* level);
    // Appends the set unless a stored one holds it; its index.
    int storeAreaSet(const std::vector<int>& set);
    void placeColumn(X_LevelRuntimeCapsuleObjectBase& probe, int row, int column, float dropHeight);
    // The probe of the walking character's capsule, not yet placed, colliding as an AI node does.
    void makeProbe(X_LevelRuntimeCapsuleObjectBase& probe) const;

    std::vector<std::unique_ptr<X_MovementNode>> m_nodes;
    std::vector<std::vector<std::unique_ptr<X_MovementNode>>> m_cells;
    int m_rows = 0;
    int m_columns = 0;
    bool m_exitGrid = false; // while calculated: keeps the floors of every room its columns reach
    Duskfall_Level* m_level = nullptr;
    X_LevelRuntimeRoom* m_room = nullptr;
    bool m_initialised = false;
    float m_spacing = 0.0f;
    float m_probeStep = 0.0f;
    float m_maximumRise = 0.0f;
    float m_opennessRange = 0.0f;
    M_Vector3Template<float> m_gravity{};
    float m_capsuleTop = 0.0f;
    float m_capsuleBottom = 0.0f;
    float m_capsuleRadius = 0.0f;
    // In the order they were stored, which is the order they are written: a file read and written again stays
    // the same byte for byte.
    std::vector<std::pair<X_LevelRuntimeRoom*, M_Matrix4x3Template<float>>> m_roomTransforms;
    M_Vector3Template<float> m_boxMin{};
    M_Vector3Template<float> m_boxMax{};
    std::vector<std::vector<int>> m_areaSets;
    int m_id = -1;
    M_Vector3Template<float> m_exitNormal{};
    M_Vector3Template<float> m_exitCentre{};
};
