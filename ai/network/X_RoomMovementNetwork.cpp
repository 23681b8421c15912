/*
 * Gives a room its grid of movement nodes, either generated from the level or read back from a
 * file, and ties that grid to neighbouring rooms through exit links. Both ways in begin with
 * release, take a fresh registry ID and undo themselves if filling the network throws. Links carry
 * integer IDs, which become pointers through the registries on first use, so a link can name a
 * network that is read later. connectExits works on the grids at both ends of a link, so the
 * networks on both sides must have theirs first.
 */
#include "ai/network/X_RoomMovementNetwork.h"

#include "ai/network/X_GlobalAIObjectException.h"
#include "ai/network/X_MovementNodeArray.h"
#include "control/X_InputDeviceKeyboard.h"
#include "control/X_InputSystem.h"
#include "level/Duskfall_Level.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "settings/DuskfallCommandLine.h"

#include "O_MemoryFile.h"

#include <algorithm>
#include <map>

namespace {
// DirectInput key codes.
constexpr int kLinksKey = 0x41; // F7
constexpr int kNodesKey = 0x42; // F8

// Size of one exit link record: two 4-byte ints, the exit grid's ID and the network's ID, so three
// links take 24 bytes.
constexpr unsigned kExitLinkBytes = 8;
} // namespace

// The map holds plain pointers and owns nothing. IDs count up from next and are not reused on
// release, only after clearRegistry.
struct X_RoomMovementNetwork::NetworkRegistry
{
    std::map<int, X_RoomMovementNetwork*> networks;
    int next = 0;
};

X_RoomMovementNetwork::NetworkRegistry& X_RoomMovementNetwork::networkRegistry()
{
    static NetworkRegistry r;
    return r;
}

// Copies both IDs at once, so neither argument may be null and the network must already be
// registered; before that its ID is still -1.
X_RoomMovementNetwork::ExitLink::ExitLink(X_MovementNodeArray* exitGrid, X_RoomMovementNetwork* network)
    : m_exitGridID(exitGrid->getID()), m_networkID(network->getID()), m_exitGrid(exitGrid), m_network(network)
{}

// Only a successful lookup is cached: a null result is looked up again on the next call, while a
// found pointer is kept without being checked again.
X_MovementNodeArray* X_RoomMovementNetwork::ExitLink::getExitGrid() const
{
    if (!m_exitGrid) {
        m_exitGrid = X_MovementNodeArray::findByID(m_exitGridID);
    }
    return m_exitGrid;
}

X_RoomMovementNetwork* X_RoomMovementNetwork::ExitLink::getNetwork() const
{
    if (!m_network) {
        m_network = X_RoomMovementNetwork::findByID(m_networkID);
    }
    return m_network;
}

X_RoomMovementNetwork::X_RoomMovementNetwork() = default;

X_RoomMovementNetwork::~X_RoomMovementNetwork()
{
    release();
}

void X_RoomMovementNetwork::release()
{
    if (!m_initialised) {
        return;
    }
    m_roomGrid.reset();
    m_exitLinks.clear();
    // The entry is erased only if it still points here. After clearRegistry numbering restarts at
    // 0, so an older network with ID 0 may find a newer one under that ID and must leave it
    // registered.
    if (const auto it = networkRegistry().networks.find(m_id);
        it != networkRegistry().networks.end() && it->second == this) {
        networkRegistry().networks.erase(it);
    }
    m_id = -1;
    m_level = nullptr;
    m_room = nullptr;
    m_initialised = false;
}

X_RoomMovementNetwork* X_RoomMovementNetwork::findByID(int id)
{
    const auto it = networkRegistry().networks.find(id);
    return it == networkRegistry().networks.end() ? nullptr : it->second;
}

void X_RoomMovementNetwork::clearRegistry()
{
    networkRegistry().networks.clear();
    networkRegistry().next = 0;
}

void X_RoomMovementNetwork::build(X_LevelRuntimeRoom* room, Duskfall_Level* level,
                                  const M_Vector3Template<float>& gravity, float capsuleTop, float capsuleBottom,
                                  float capsuleRadius, float spacing, float opennessRange, float maximumRise,
                                  float probeStep)
{
    release();
    // Set before the work that can throw, because release returns early while this is false and
    // would then leave the half-built grid and the registry entry behind.
    m_initialised = true;
    m_id = networkRegistry().next++;
    networkRegistry().networks[m_id] = this;
    m_level = level;
    m_room = room;
    try {
        m_roomGrid = std::make_unique<X_MovementNodeArray>();
        m_roomGrid->generate(room, level, gravity, capsuleTop, capsuleBottom, capsuleRadius, spacing, maximumRise,
                             opennessRange, probeStep, room->getBoxMin(), room->getBoxMax(), false);
        m_roomGrid->linkGrid();
    } catch (...) {
        release();
        throw;
    }
}

void X_RoomMovementNetwork::connectExits(std::vector<X_MovementNodeArray*>& connected)
{
    for (const ExitLink& link : m_exitLinks) {
        X_MovementNodeArray* grid = link.getExitGrid();
        if (std::find(connected.begin(), connected.end(), grid) != connected.end()) {
            continue;
        }
        grid->connectExit(*m_roomGrid, *link.getNetwork()->getRoomGrid());
        // Recorded only after the join, so the room on the other side, whose link names the same
        // grid, skips it.
        connected.push_back(grid);
    }
}

void X_RoomMovementNetwork::seedReachable(const M_Vector3Template<float>& position)
{
    m_roomGrid->markReachableFrom(position);
}

void X_RoomMovementNetwork::addExitLink(X_MovementNodeArray* exitGrid, X_RoomMovementNetwork* network)
{
    m_exitLinks.emplace_back(exitGrid, network);
}

// Exit grids are shared between rooms, so the mark set here is also seen from the room beyond.
// Links whose grid cannot be found are skipped.
void X_RoomMovementNetwork::setExitsMarked(bool marked)
{
    for (const ExitLink& link : m_exitLinks) {
        if (X_MovementNodeArray* grid = link.getExitGrid()) {
            grid->setAllMarked(marked);
        }
    }
}

// The record does not store the network's own ID; it comes from the order of reading. After
// clearRegistry the third network read gets ID 2, and links naming 2 resolve to it, so networks
// must be read in the order that reproduces the saved numbering.
void X_RoomMovementNetwork::read(O_MemoryFile& file, Duskfall_Level* level)
{
    release();
    m_initialised = true;
    m_id = networkRegistry().next++;
    networkRegistry().networks[m_id] = this;
    m_level = level;
    try {
        readFields(file);
    } catch (...) {
        release();
        throw;
    }
}

void X_RoomMovementNetwork::readFields(O_MemoryFile& file)
{
    m_roomGrid = std::make_unique<X_MovementNodeArray>();
    m_roomGrid->read(file, m_level);
    // Taken before the index is read, so that the refusal message gives the byte where the index
    // starts.
    const unsigned at = file.getPosition();
    int roomIndex = 0;
    file >> roomIndex;
    if (roomIndex < 0 || roomIndex >= m_level->getRoomCount()) {
        X_refuseNetworkFile(file, "the room network names room %d at byte %u, the level has %d rooms", roomIndex, at,
                            m_level->getRoomCount());
    }
    m_room = m_level->getRoom(roomIndex);
    const int count = X_readNetworkCount(file, kExitLinkBytes, "exit links");
    m_exitLinks.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        int exitGridID = 0;
        int networkID = 0;
        file >> exitGridID >> networkID;
        m_exitLinks.emplace_back(exitGridID, networkID);
    }
}

// Must keep the field order of readFields: grid, room index, link count, then the ID pairs. Needs
// a network that has both its grid and its room.
void X_RoomMovementNetwork::write(O_MemoryFile& file) const
{
    m_roomGrid->write(file);
    file << m_room->getIndex() << static_cast<int>(m_exitLinks.size());
    for (const ExitLink& link : m_exitLinks) {
        file << link.getExitGridID() << link.getNetworkID();
    }
}

void X_RoomMovementNetwork::drawDebug(const X_InputSystem*) const
{
    if (!DuskfallCommandLine::isDeveloperKeys() || !m_roomGrid) {
        return;
    }
    const X_InputDeviceKeyboard* keyboard = X_InputSystem::getKeyboard();
    // Without a keyboard both flags are false and nothing is drawn.
    const bool links = keyboard && keyboard->isKeyDown(kLinksKey);
    const bool nodes = keyboard && keyboard->isKeyDown(kNodesKey);
    if (links) {
        m_roomGrid->drawLinks(m_room, G_Color(255, 255, 255, 255), false);
    }
    if (nodes) {
        m_roomGrid->drawNodes(m_room);
    }
    for (const ExitLink& link : m_exitLinks) {
        const X_MovementNodeArray* grid = link.getExitGrid();
        if (!grid) {
            continue;
        }
        // An exit grid's links into the room beyond are drawn by that room's network.
        if (links) {
            grid->drawLinks(m_room, G_Color(80, 255, 80, 255), true);
        }
        if (nodes) {
            grid->drawNodes(m_room);
        }
    }
}
