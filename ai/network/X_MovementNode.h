#pragma once

// One walkable place of the AI movement network: where the walking character's capsule rests, in the frame of its
// array's room, with up to four links to the nodes it can walk to and the list of the nodes that link to it. Every
// node holds an entry in one process-wide registry from numeric ID to node; links and incoming entries are kept as
// IDs, so that a network read from a file (or calculated) can be joined up once all its nodes exist. One network
// exists at a time: the level's AI object clears the registry before it loads or calculates one. Main thread only.

#include "M_Vector3Template.h"

#include <array>
#include <vector>

class O_MemoryFile;
class X_LevelRuntimeRoom;
class X_MovementNodeArray;

class X_MovementNode
{
public:
    static constexpr int kLinkSlots = 4;
    // The fixed part of a node record in the network file: ID, link count, position, four (ID, free run) pairs,
    // openness, area index and incoming count.
    static constexpr unsigned kRecordBytes = 64;

    X_MovementNode();
    virtual ~X_MovementNode();
    X_MovementNode(const X_MovementNode&) = delete;
    X_MovementNode& operator=(const X_MovementNode&) = delete;

    // Releases the node, then registers it under the next ID with no links, no incoming nodes, free runs and
    // openness 0, at the position (in the array's room frame).
    void init(const M_Vector3Template<float>& position, X_MovementNodeArray* array);
    // Leaves the registry and clears every field.
    void release();

    // Fills the next slot (at most four calls); none writes ID 0. Returns the link count after the call.
    int addLink(X_MovementNode* node);
    void setLink(int slot, X_MovementNode* node);
    // The node the slot leads to, looked up by its ID while the links are not yet resolved; none for an empty slot
    // or an ID no node holds.
    X_MovementNode* getLink(int slot) const;
    int getLinkID(int slot) const { return m_linkIDs[static_cast<unsigned>(slot)]; }
    int getLinkCount() const { return m_linkCount; }

    // 0 while the node is not registered.
    int getID() const { return m_id; }
    X_MovementNodeArray* getArray() const { return m_array; }
    X_LevelRuntimeRoom* getRoom() const;
    const M_Vector3Template<float>& getPosition() const { return m_position; }
    void setPosition(const M_Vector3Template<float>& position) { m_position = position; }
    bool isReachable() const { return m_reachable; }
    void setReachable(bool reachable) { m_reachable = reachable; }
    // The distance walkable along the slot's direction, and how open the ground around is (0 to 1).
    float getFreeRun(int slot) const { return m_freeRuns[static_cast<unsigned>(slot)]; }
    float getOpenness() const { return m_openness; }
    // The free run along each slot: the spacings stepped over while each next node along the slot links back
    // and the run stays below the range; openness is their sum over four ranges, 0 to 1.
    void computeOpenness(float range);

    // The exit grids (their array IDs) that the node's part of its array leads to: its array's area set.
    const std::vector<int>& getAreaExits() const;
    void setArea(int index) { m_area = index; }
    int getArea() const { return m_area; }

    // The searches' state: visited (or blocked), the node a search reached this one from, and the search cost.
    void setMarked(bool marked) { m_marked = marked; }
    bool isMarked() const { return m_marked; }
    void setSearchParent(X_MovementNode* node) { m_searchParent = node; }
    X_MovementNode* getSearchParent() const { return m_searchParent; }
    void setFloatValue(float cost) { m_searchCost = cost; }
    float getFloatValue() const { return m_searchCost; }

    // The incoming list grows while a network is calculated; frozen, it keeps its length.
    void addIncoming(X_MovementNode* node);
    void freezeIncoming();
    // -1 while the list still grows.
    int getIncomingCount() const { return m_incomingCount; }
    X_MovementNode* getIncoming(int i) const;
    int getIncomingID(int i) const;

    // Turns every registered node's link and incoming IDs into nodes. An ID no node holds becomes none; the
    // registry is left as it is.
    static void resolveAllLinks();
    // Empties the registry and starts its IDs again at 1 (0 stands for no node).
    static void clearRegistry();
    // The nodes registered now (the reserved entry of ID 0 not counted).
    static int getRegistrySize();
    // None for ID 0 or an ID no node holds.
    static X_MovementNode* findByID(int id);

    // The node record of the network file. read registers the node under its stored ID and refuses (through
    // X_GlobalAIObjectException_IncompatibleFile, the node released) a record the file cannot hold: an ID of 0 or
    // below or one already taken, a link count outside 0 to 4, an incoming count beyond the bytes left.
    void read(O_MemoryFile& file, X_MovementNodeArray* array);
    void write(O_MemoryFile& file) const;

private:
    // The process-wide registry of the class comment, from ID to node: made on first use, emptied by
    // clearRegistry whenever a level's network is loaded or calculated.
    struct NodeRegistry;
    static NodeRegistry& nodeRegistry();

    struct Incoming
    {
        int id = 0;
        X_MovementNode* node = nullptr;
    };

    void registerAs(int id);
    void readFields(O_MemoryFile& file);

    int m_id = 0;
    bool m_reachable = false;
    int m_linkCount = 0;
    M_Vector3Template<float> m_position{};
    std::array<int, kLinkSlots> m_linkIDs{};
    std::array<X_MovementNode*, kLinkSlots> m_linkNodes{};
    std::array<bool, kLinkSlots> m_linkResolved{};
    std::array<float, kLinkSlots> m_freeRuns{};
    float m_openness = 0.0f;
    X_MovementNodeArray* m_array = nullptr;
    X_MovementNode* m_searchParent = nullptr;
    float m_searchCost = 0.0f;
    int m_area = 0;
    bool m_marked = false;
    std::vector<int> m_growingIncoming;
    std::vector<Incoming> m_incoming; // the frozen list
    int m_incomingCount = -1;
};
