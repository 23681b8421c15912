#pragma once

// What the level container's tests share: level files written into a scratch folder with the parental-lock
// pictures beside them, the test world, and a rig that loads a file through Duskfall_Level on the recording
// render driver with a recording level-item service.

#include "level/Duskfall_Level.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/level/RecordingLevelItems.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/TestWorld.h"

#include <functional>
#include <memory>
#include <string>

class Duskfall_ParentalLockConfig;
class X_LevelItemInterface;
class X_SharedDBLevel;

namespace leveltest {

// The world the level's tests load. Room "Hall" (box 0..10, level frame) and room "Attic" (box x 10..20, its frame
// tilted 20° about x at (10, 0, 0)), joined through the 4 x 4 portal centred on (10, 2, 5) by the exits
// "HallToAttic" and "AtticToHall". Start points, in container order: the waypoint "Approach" and the jump point
// "J1" in the hall, the jump point "J2" in the attic. State machines "Alarm" (attic; Quiet, Ringing) and "Clock"
// (hall; Stopped, Running; its OnInit switches it to Running), the trigger "Switch.TRIGGER" with its state
// machine "Switch" (hall; Off, On). The spot light "Lamp" and the point light 7 "Bulb" in the hall, the level
// item "Medkit1" of definition "Health" in the hall.
levelwriter::WrittenWorld testWorld();

// The sample shared database's entry of a level ("Docks", "Tutorial").
X_SharedDBLevel* sharedLevel(const char* name);

// A scratch folder holding the two parental-lock pictures and a settings record that names them.
class LevelFiles
{
public:
    LevelFiles();
    ~LevelFiles();

    // Writes the level into the folder; returns its full path.
    std::string write(const levelwriter::WrittenWorld& world, const std::string& name = "world.lvl") const;
    const Duskfall_ParentalLockConfig& parentalLock() const { return *m_lock; }
    // A settings record whose alpha picture does not exist.
    std::unique_ptr<Duskfall_ParentalLockConfig> lockWithMissingAlpha() const;
    const ScratchDir& dir() const { return m_dir; }

private:
    ScratchDir m_dir;
    std::unique_ptr<Duskfall_ParentalLockConfig> m_lock;
};

struct LevelRig
{
    // Loads the file with the given shared-database entry (the docks' by default) and level-item service (the
    // recording one by default).
    void load(const std::string& path, X_SharedDBLevel* entry = nullptr,
              const Duskfall_ParentalLockConfig* lock = nullptr, X_LevelItemInterface* service = nullptr);

    RecordingEngine engine;
    LevelFiles files;
    RecordingLevelItems items;
    Duskfall_Level level;
};

} // namespace leveltest
