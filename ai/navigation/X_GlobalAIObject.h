#pragma once

// The level's artificial intelligence: the movement network of the running level (a network per room and a grid
// per exit) read from the level's network file, the nearest-node lookup and the two path searches over it, and the
// network's debug view. The game mode makes one per level and deletes it with the level. Main thread only; the
// searches are not reentrant.

#include "ai/network/X_GlobalAIObjectException.h"

#include "M_Vector3Template.h"
#include "O_String.h"

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <vector>

class Duskfall_Level;
struct LoadingPhaseTable;
class X_InputSystem;
class X_LevelRuntimeRoom;
class X_MovementNode;
class X_MovementNodeArray;
class X_RoomMovementNetwork;
class X_SharedDBLevel;
class X_TimeUpdate;

// The storage of paths: a block a path lets go of is kept for the next path, so that enemies planning anew every few
// seconds allocate nothing once their longest paths were planned; once no path is left, the kept blocks are freed.
struct X_MovementPathBlocks
{
    static void* take(std::size_t bytes);
    static void give(void* block, std::size_t bytes) noexcept;
};

template <class T>
class X_MovementPathAllocator
{
public:
    using value_type = T;
    X_MovementPathAllocator() noexcept = default;
    template <class U>
    X_MovementPathAllocator(const X_MovementPathAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n) { return static_cast<T*>(X_MovementPathBlocks::take(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { X_MovementPathBlocks::give(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const X_MovementPathAllocator<U>&) const noexcept
    {
        return true;
    }
};

// A path over the network: the nodes from start to goal, owned by whoever asked for it.
using X_MovementPath = std::deque<X_MovementNode*, X_MovementPathAllocator<X_MovementNode*>>;

class X_GlobalAIObject
{
public:
    X_GlobalAIObject();
    virtual ~X_GlobalAIObject();
    X_GlobalAIObject(const X_GlobalAIObject&) = delete;
    X_GlobalAIObject& operator=(const X_GlobalAIObject&) = delete;

    // The level's network for the running level. With calculate it is calculated from the level's geometry for
    // the walking character's capsule (bottom, top, radius) and written to the level's network file; Escape
    // abandons the calculation, and the level then goes on without a network, its AI counted as disabled.
    // Otherwise it is read from that file when the level's AI is enabled (X_GlobalAIObjectException_FileNotFound,
    // _IncompatibleFile naming the file), and nothing is read otherwise (a file there is reported as ignored). The
    // level, its entry and the input handle are observed. On failure the object ends released, as constructed.
    void init(Duskfall_Level* level, const X_SharedDBLevel* levelRecord, const X_InputSystem* debugHandle,
              float capsuleBottom, float capsuleTop, float capsuleRadius, bool aiEnabled, bool calculate);
    // Deletes the network and forgets the level.
    void release();
    void clearNetwork();

    bool isInitialised() const { return m_initialised; }
    Duskfall_Level* getLevel() const { return m_level; }
    const X_SharedDBLevel* getLevelRecord() const { return m_levelRecord; }
    const X_InputSystem* getDebugHandle() const { return m_debugHandle; }
    // The level's enemies follow their movement orders only with AI enabled; until the first order ignored for
    // want of it, the warning about that is still to be given.
    bool isAIEnabled() const { return m_aiEnabled; }
    bool isWarningPending() const { return m_warningPending; }
    void setWarningPending(bool pending) { m_warningPending = pending; }

    int getRoomNetworkCount() const { return static_cast<int>(m_roomNetworks.size()); }
    X_RoomMovementNetwork* getRoomNetwork(int i) const { return m_roomNetworks[static_cast<std::size_t>(i)].get(); }
    int getExitGridCount() const { return static_cast<int>(m_exitGrids.size()); }
    X_MovementNodeArray* getExitGrid(int i) const { return m_exitGrids[static_cast<std::size_t>(i)].get(); }

    // The node of the room's grid nearest to the position (in the room's frame); none when the grid has no node.
    // X_GlobalAIObjectException_RoomNotFound, naming the room, for a room without network.
    X_MovementNode* findNode(X_LevelRuntimeRoom* room, const M_Vector3Template<float>& position);

    // The nodes from start to goal over the links, fewest steps first and open ground among equals. Without
    // append the path is emptied and gets start to goal; with it, start up to the goal's predecessor is added at
    // its end. restrict keeps the search to the one array that start's and goal's links share. No way: nothing
    // added.
    void findLowLevelPath(X_MovementNode* start, X_MovementNode* goal, X_MovementPath& path, bool append,
                          bool restrict);
    // Start, the node where each exit grid on the way is entered, goal; empty when no way was found.
    void findHighLevelPath(X_MovementNode* start, X_MovementNode* goal, X_MovementPath& path);
    // The path as debug lines in its rooms: a yellow cross at each node after the first, blue segments between.
    void drawPath(const X_MovementPath& path) const;

    // The frame's AI step: the network's debug view.
    void drawDebug(const X_TimeUpdate& timeUpdate);

    // The network file: false for a file that is not a network file at all (its mark is not 123); a file that
    // is one but cannot be read is refused with X_GlobalAIObjectException_IncompatibleFile naming it, the network
    // deleted and the registries cleared. save reports whether the file was written (whole or not at all).
    bool load(const std::os& fileName);
    bool save(const std::os& fileName) const;

    // The level file's network file: its name less the last four characters, plus ".ai"; false when the file's
    // own name (its path's last part) is too short to have an extension.
    static bool networkFileName(const std::os& levelFile, std::os& out);
    // The level's network file exists and starts with the mark 123.
    static bool hasCompatibleNetworkFile(const std::os& levelFile);

    // The network of the level's rooms, calculated behind the loading screen: exit grids, room grids, their
    // joins, areas, pruning, incoming lists and openness. X_GlobalAIObjectException_Abort when Escape is held or
    // the program is asked to quit at one of the polls; the loading screen ends on every way out.
    void calculate(float capsuleBottom, float capsuleTop, float capsuleRadius);
    // The calculation's poll: handles the window messages waiting, then throws X_GlobalAIObjectException_Abort
    // while Escape is held. A quit request met here aborts too, and is posted again for the frame loop.
    static void checkAbort();

    // A file name relative to the data directory; "" for none.
    static void setCalculationPicture(const char* fileName);
    static const std::os& getCalculationPicture(); // "" until set

private:
    void readNetwork(O_MemoryFile& file);
    void saveCalculated(const std::os& fileName, bool named);
    void checkReferences(const O_MemoryFile& file) const;

    bool m_initialised = false;
    Duskfall_Level* m_level = nullptr;
    const X_SharedDBLevel* m_levelRecord = nullptr;
    bool m_aiEnabled = false;
    const X_InputSystem* m_debugHandle = nullptr;
    bool m_warningPending = false;
    std::vector<std::unique_ptr<X_RoomMovementNetwork>> m_roomNetworks; // in room index order
    std::vector<std::unique_ptr<X_MovementNodeArray>> m_exitGrids;
    std::map<X_LevelRuntimeRoom*, X_RoomMovementNetwork*> m_roomMap;

    // The searches' scratch lists, kept between searches so that their storage is reused. A high-level search
    // runs low-level ones inside it, so each level has its own.
    std::vector<X_MovementNode*> m_lowWave;
    std::vector<X_MovementNode*> m_lowNext;
    std::vector<X_MovementNode*> m_lowWalked;
    std::vector<X_MovementNode*> m_highWave;
    std::vector<X_MovementNode*> m_highNext;
    std::vector<X_MovementNode*> m_highWalked;

    // Class-wide: the picture the mode switch sets once, and the calculation's phase table, static data the
    // loading screen references, not copies, until it ends.
    static inline std::os sm_calculationPicture;
    static LoadingPhaseTable sm_calculationTable;
};
