#pragma once

// What the AI's tests share: a level described in code, loaded through the level container as the game loads it,
// with its movement network file written beside it by the network writer, and the level's AI object.

#include "ai/navigation/X_GlobalAIObject.h"
#include "tests/level/LevelTestSupport.h"
#include "tools/levelwriter/NetworkWriter.h"

#include <string>
#include <vector>

namespace aitest {

namespace lw = levelwriter;

// The worlds start at the jump point "Entry" in their first room.
// Room "Hall", the box 0..10 (spacing 1: a grid of 10 x 10 nodes). With width, the box is 0..width along x.
lw::WorldDesc hallWorld(float width = 10.0f);
// Rooms "West" (box x 0..10) and "East" (box x 10..20, its frame turned a quarter about the vertical at (10, 0, 0)),
// joined through a 2 x 2 opening at the floor of their shared wall centred on z = 5 ("WestToEast", "EastToWest"); with
// a second portal, through two such openings centred on z = 3 and z = 7 ("WestToEast2", "EastToWest2" the second).
lw::WorldDesc twoRooms(bool secondPortal = false);
// Rooms "A", "B" and "C" in a row along x (boxes 0..10, 10..20, 20..30, frames at the level's origin), each joined to
// the next through a 2 x 2 opening at the floor of their shared wall centred on z = 5 ("AToB", "BToA", "BToC",
// "CToB"); room "D", the box x 100..110, joined to nothing. A pillar "Pillar" stands in A over x 4..6, z 7..9.
lw::WorldDesc threeRooms();

// The bytes of the network as the writer writes them.
std::vector<unsigned char> networkBytes(const lw::NetworkDesc& network);

class AINetworkLevel
{
public:
    // Writes and loads the level; its network file is not written yet.
    explicit AINetworkLevel(const lw::WorldDesc& world, const std::string& levelName = "world.lvl");
    ~AINetworkLevel();
    AINetworkLevel(const AINetworkLevel&) = delete;
    AINetworkLevel& operator=(const AINetworkLevel&) = delete;

    // The level's network file, written as given.
    void writeNetworkFile(const std::vector<unsigned char>& bytes) const;
    void writeNetworkFile(const lw::NetworkDesc& network) const { writeNetworkFile(networkBytes(network)); }
    const std::string& networkFile() const { return m_networkFile; }
    std::vector<unsigned char> readFile(const std::string& path) const;

    Duskfall_Level& level() { return m_rig.level; }
    X_LevelRuntimeRoom* room(int index) { return m_rig.level.getRoom(index); }
    const leveltest::LevelFiles& files() const { return m_rig.files; }
    X_GlobalAIObject& ai() { return m_ai; }
    // The AI object set up for the level as the game mode sets it up, the sample settings' capsule.
    void init(bool aiEnabled = true, bool calculate = false);

private:
    leveltest::LevelRig m_rig;
    std::string m_networkFile;
    X_GlobalAIObject m_ai; // after the level: it goes first
};

} // namespace aitest
