#pragma once

// The movement network of one room: its room grid and the exits out of it, each exit as the exit grid over the
// opening and the network of the room beyond. The level's AI object owns one per room and the exit grids; a
// network owns only its room grid. Networks hold entries in a process-wide registry of their own. Main thread only.

#include "M_Vector3Template.h"

#include <memory>
#include <vector>

class Duskfall_Level;
class O_MemoryFile;
class X_InputSystem;
class X_LevelRuntimeRoom;
class X_MovementNodeArray;

class X_RoomMovementNetwork
{
public:
    // One exit out of the room. The two objects are looked up by their IDs when first asked for.
    class ExitLink
    {
    public:
        ExitLink(int exitGridID, int networkID) : m_exitGridID(exitGridID), m_networkID(networkID) {}
        ExitLink(X_MovementNodeArray* exitGrid, X_RoomMovementNetwork* network);

        int getExitGridID() const { return m_exitGridID; }
        int getNetworkID() const { return m_networkID; }
        X_MovementNodeArray* getExitGrid() const;
        X_RoomMovementNetwork* getNetwork() const;

    private:
        int m_exitGridID;
        int m_networkID;
        // Resolved on first use: the objects a file names may be read after this record.
        mutable X_MovementNodeArray* m_exitGrid = nullptr;
        mutable X_RoomMovementNetwork* m_network = nullptr;
    };

    X_RoomMovementNetwork();
    virtual ~X_RoomMovementNetwork();
    X_RoomMovementNetwork(const X_RoomMovementNetwork&) = delete;
    X_RoomMovementNetwork& operator=(const X_RoomMovementNetwork&) = delete;

    // Deletes the room grid, drops the exit links and leaves the registry; nothing happens to a network never set
    // up.
    void release();

    // Releases the network, registers it under the next ID, and places and links the room grid over the room's
    // box. Any exception (an abort among them) leaves the network released.
    void build(X_LevelRuntimeRoom* room, Duskfall_Level* level, const M_Vector3Template<float>& gravity,
               float capsuleTop, float capsuleBottom, float capsuleRadius, float spacing, float opennessRange,
               float maximumRise, float probeStep);
    // Joins each exit grid of the exit links not yet in connected to this room's grid and the room beyond's,
    // and adds it to connected: shared by all rooms, each exit is joined once, from the first of its rooms.
    void connectExits(std::vector<X_MovementNodeArray*>& connected);
    // Keeps whatever a character standing at the position (in the room's frame) can walk to.
    void seedReachable(const M_Vector3Template<float>& position);

    static X_RoomMovementNetwork* findByID(int id);
    static void clearRegistry();
    int getID() const { return m_id; }

    X_LevelRuntimeRoom* getRoom() const { return m_room; }
    X_MovementNodeArray* getRoomGrid() const { return m_roomGrid.get(); }
    const std::vector<ExitLink>& getExitLinks() const { return m_exitLinks; }
    void addExitLink(X_MovementNodeArray* exitGrid, X_RoomMovementNetwork* network);
    void setExitsMarked(bool marked);

    // The network record of the network file. read releases the network, registers it under the next ID and
    // reads it for the level; a room index the level lacks, or counts that do not fit in the file, are refused
    // (X_GlobalAIObjectException_IncompatibleFile, the network released).
    void read(O_MemoryFile& file, Duskfall_Level* level);
    void write(O_MemoryFile& file) const;

    // The developers' view, only with "developerkeys": the room grid's links (white) while F7 is held and its nodes
    // while F8 is, then every exit grid's links into this room (light green) and nodes, all drawn into this
    // room. The input handle is the game mode's; the keys are read from the keyboard.
    void drawDebug(const X_InputSystem* debugHandle) const;

private:
    // The process-wide registry of the class comment, from ID to network: made on first use, emptied by
    // clearRegistry whenever a level's network is loaded or calculated.
    struct NetworkRegistry;
    static NetworkRegistry& networkRegistry();

    void readFields(O_MemoryFile& file);

    bool m_initialised = false;
    Duskfall_Level* m_level = nullptr;
    std::unique_ptr<X_MovementNodeArray> m_roomGrid;
    X_LevelRuntimeRoom* m_room = nullptr;
    std::vector<ExitLink> m_exitLinks;
    int m_id = -1;
};
