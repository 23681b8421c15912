/*
 * Builds a two-room world in memory, writes it as a level file into a scratch folder and loads
 * such a file through the rig. The world's description is turned into records first, and the
 * lights are then added to those records by hand. The lock settings are made from script text that
 * names two pictures saved in the same folder, so a load depends on the folder outliving it.
 */
#include "tests/level/LevelTestSupport.h"

#include "settings/Duskfall_ParentalLockConfig.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBLevel.h"

#include "G_Image.h"
#include "O_MemoryFile.h"
#include "O_Script.h"

#include <cmath>
#include <stdexcept>

namespace leveltest {

namespace lw = levelwriter;

namespace {
constexpr float kLevelTestSupportPi = 3.14159265358979f;

std::unique_ptr<Duskfall_ParentalLockConfig> lockRecord(const std::string& colour, const std::string& alpha)
{
    const std::string text = "[parentallock]\n{\n    AdultContentReplaceTexture = \"" + colour +
                             "\"\n    AdultContentReplaceAlphaTexture = \"" + alpha + "\"\n}\n";
    O_Script script("globalconfig.txt", text);
    return std::make_unique<Duskfall_ParentalLockConfig>(script);
}
} // namespace

lw::WrittenWorld testWorld()
{
    lw::WorldDesc world;
    // The centre lies on the wall x = 10 that both boxes share, so the same portal serves the
    // hall's east face and the attic's west face. With size 4 it spans y 0..4 and z 3..7, its
    // lower edge on the floor.
    const lw::Portal portal{lw::Face::East, {10, 2, 5}, 4};
    const int hall = world.addRoom("Hall");
    world.addBox(hall, {0, 0, 0}, {10, 10, 10}, {{}, {portal}});
    const int attic =
        world.addRoom("Attic", lw::frameAt(lw::rotation({1, 0, 0}, 20.0f * kLevelTestSupportPi / 180.0f), {10, 0, 0}));
    // The corners are in level coordinates, not in the attic's tilted frame: x runs 10..20
    // although that frame already sits at x = 10.
    world.addBox(attic, {10, 0, 0}, {20, 10, 10}, {{}, {{lw::Face::West, portal.centre, 4}}});
    world.joinRooms(hall, attic, portal, "HallToAttic", "AtticToHall");
    world.addStartpoint(hall, "Approach", {2, 0, 2}, 1);
    world.addStartpoint(hall, "J1", {3, 0, 3}, 2);
    world.addStartpoint(attic, "J2", {15, 1, 5}, 2);
    world.addStateMachine(attic, "Alarm", {15, 2, 5}, {"Quiet", "Ringing"});
    // The reference is used up before the next add call, so it is not held while the world grows.
    lw::FSMDesc& clock = world.addStateMachine(hall, "Clock", {5, 2, 5}, {"Stopped", "Running"});
    clock.onInit.alwaysBefore = {"Clock->FSM_Switch( Running );"};
    clock.switchHandlers = {{"Running", {}}, {"Stopped", {}}};
    world.addTrigger(hall, "Switch", {2, 1, 8}, 1.0f, 0, {"Off", "On"});
    lw::LevelDesc& records = world.records();
    records.levelItems.push_back({world.placement(hall, "Medkit1", {5, 0, 6}), "Health", {}});
    // An item needs both entries: its record in the level's list and its name in the room's list.
    world.room(hall).record.levelItems.push_back("Medkit1");

    // The lights below go straight into the written records, so each must be entered in the
    // level's list and in its room's list, with the room found by index.
    lw::WrittenWorld written = world.write();
    lw::StaticLightDesc lamp;
    lamp.object = {"Lamp", lw::frameAt(lw::M3(), {2, 8, 3}), lw::M43(), hall, ""};
    lamp.colour = {200, 100, 50, 255};
    lamp.hotspotAngle = 0.4f;
    lamp.falloffAngle = 0.8f;
    lamp.falloffRange = 6.0f;
    written.level.staticLights.push_back(lamp);
    written.level.rooms[static_cast<std::size_t>(hall)].staticLights.push_back("Lamp");
    lw::PointLightDesc bulb;
    bulb.key = 7;
    bulb.object = {"Bulb", lw::frameAt(lw::M3(), {7, 5, 7}), lw::M43(), hall, ""};
    bulb.falloffRange = 3.5f;
    written.level.pointLights.push_back(bulb);
    // The room refers to a point light by its key, where the spot light above is listed by name.
    written.level.rooms[static_cast<std::size_t>(hall)].pointLights.push_back(7);
    return written;
}

X_SharedDBLevel* sharedLevel(const char* name)
{
    X_SharedDBLevel* entry = testworld::sampleSharedDB()->getLevels()->find(name);
    if (!entry) {
        // Throwing here means that callers never get a null entry.
        throw std::invalid_argument(std::string("no shared level ") + name);
    }
    return entry;
}

LevelFiles::LevelFiles()
{
    G_Image picture(4, 4);
    const std::string colour = (m_dir.path() / "Replace.tga").string();
    const std::string alpha = (m_dir.path() / "ReplaceAlpha.tga").string();
    picture.save(colour.c_str());
    picture.save(alpha.c_str());
    m_lock = lockRecord(colour, alpha);
}

// Defined here because the header only forward-declares the settings class, and unique_ptr needs
// the complete type to delete it.
LevelFiles::~LevelFiles() = default;

std::unique_ptr<Duskfall_ParentalLockConfig> LevelFiles::lockWithMissingAlpha() const
{
    return lockRecord((m_dir.path() / "Replace.tga").string(), (m_dir.path() / "Missing.tga").string());
}

std::string LevelFiles::write(const lw::WrittenWorld& world, const std::string& name) const
{
    O_MemoryFile out;
    lw::writeImportLevel(out, world.level, world.geometry);
    const std::string path = (m_dir.path() / name).string();
    // A return other than 1 counts as failure, so a test stops here and not later on a missing
    // file.
    if (out.save(path.c_str()) != 1) {
        throw std::runtime_error("cannot write " + path);
    }
    return path;
}

void LevelRig::load(const std::string& path, X_SharedDBLevel* entry, const Duskfall_ParentalLockConfig* lock,
                    X_LevelItemInterface* service)
{
    // A null entry, service or lock selects the rig's own; the docks' entry is looked up only when
    // none was given.
    level.load(path, testworld::sampleSharedDB(), entry ? entry : sharedLevel("Docks"), nullptr, nullptr, nullptr,
               service ? service : &items, nullptr, 2.0f, lock ? lock : &files.parentalLock());
}

} // namespace leveltest
