#include "tools/levelwriter/SampleLevels.h"

#include <cmath>
#include <string>

namespace levelwriter {
namespace {

constexpr float kPi = 3.14159265358979f;

// The categories of the shared database's Materials.txt that the levels use, one material each, in index order.
enum Look
{
    kConcrete,
    kMetal,
    kWood,
    kGlass,
    kSky,
};

struct LookDesc
{
    const char* category;
    const char* material;
    const char* image;
    unsigned char blue, green, red;
};

constexpr LookDesc kLooks[] = {
    {"concrete", "QuayStone", "quay_stone", 120, 124, 128},
    {"metal", "Corrugated", "corrugated", 140, 120, 100},
    {"wood", "Planks", "planks", 40, 90, 140},
    {"glass", "Pane", "pane", 200, 190, 170},
    {"sky", "Dusk", "dusk", 150, 90, 60},
};

// An 8 × 8 picture of two tones in a checker of 2 × 2 squares, so that the mapping shows.
ImageDesc checker(unsigned char blue, unsigned char green, unsigned char red)
{
    ImageDesc image = tgaImage(8, 8, blue, green, red);
    constexpr std::size_t kHeader = 18;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            if (((x / 2) + (y / 2)) % 2 == 0) {
                continue;
            }
            unsigned char* pixel = &image.bytes[kHeader + static_cast<std::size_t>(y * 8 + x) * 4];
            for (int c = 0; c < 3; ++c) {
                pixel[c] = static_cast<unsigned char>(pixel[c] * 3 / 4);
            }
        }
    }
    return image;
}

void addLooks(LevelDesc& level, int rooms)
{
    level.materials = MaterialsDesc();
    for (int i = 0; i < static_cast<int>(std::size(kLooks)); ++i) {
        const LookDesc& look = kLooks[i];
        level.materials.images.push_back({look.image, checker(look.blue, look.green, look.red)});
        level.materials.indexTable.push_back({i, {look.category, look.material}});
        level.materials.nameTable.push_back({{look.category, look.material}, i});
        level.materials.categories.push_back({look.category, {{look.material, look.image, "", false, false}}});
    }
    // A lightmap per room, a little warmer room by room.
    level.lightmaps.clear();
    for (int r = 0; r < rooms; ++r) {
        const auto warm = static_cast<unsigned char>(200 + 20 * r);
        level.lightmaps.push_back({r, tgaImage(4, 4, 200, 210, warm)});
    }
}

// The look of a room polygon by its name: floors of concrete (curved, so drawn by render triangles), walls of
// the room's own category, the named blocks and panes as given.
struct Dressing
{
    Look walls = kConcrete;
    std::vector<std::pair<std::string, Look>> blocks{}; // name prefix -> look (curved)
    std::vector<std::pair<std::string, Look>> flat{};   // name prefix -> look (flat)
};

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

void dress(WrittenWorld& world, const WorldDesc& desc, const std::vector<Dressing>& dressings)
{
    for (int r = 0; r < desc.getRoomCount(); ++r) {
        const RoomPlan& plan = desc.room(r);
        StaticMeshDesc& mesh = world.level.staticMeshes[static_cast<std::size_t>(r)];
        const Dressing& d = dressings[static_cast<std::size_t>(r)];
        for (std::size_t i = 0; i < plan.polygons.size(); ++i) {
            const std::string& name = plan.polygons[i].name;
            PolygonDesc& polygon = mesh.polygons[i];
            polygon.lightmapIndex = r;
            polygon.materialIndex = d.walls;
            polygon.curved = 0;
            if (startsWith(name, plan.name + ".floor")) {
                polygon.materialIndex = kConcrete;
                polygon.curved = 1;
            }
            for (const auto& [prefix, look] : d.blocks) {
                if (startsWith(name, prefix)) {
                    polygon.materialIndex = look;
                    polygon.curved = 1;
                }
            }
            for (const auto& [prefix, look] : d.flat) {
                if (startsWith(name, prefix)) {
                    polygon.materialIndex = look;
                }
            }
        }
    }
    for (DynamicMeshDesc& mesh : world.level.dynamicMeshes) {
        for (PolygonDesc& polygon : mesh.mesh.polygons) {
            polygon.materialIndex = kWood;
            polygon.lightmapIndex = 0;
        }
    }
}

FSMDesc* findFSM(LevelDesc& level, const std::string& name)
{
    for (FSMDesc& fsm : level.fsms) {
        if (fsm.object.name == std::os(name)) {
            return &fsm;
        }
    }
    return nullptr;
}

Texts lines(std::initializer_list<const char*> texts)
{
    Texts out;
    for (const char* text : texts) {
        out.push_back(text);
    }
    return out;
}

// The door slides up into the wall above the opening and back; the switch is off while it moves. Per-state lists
// are keyed by the lower-cased state name: the state machine takes no other spelling.
void addDoor(LevelDesc& level)
{
    FSMDesc& door = *findFSM(level, "Door");
    door.stateNames = lines({"Closed", "Open"});
    door.defaultState = "Closed";
    // A state is entered through its switch handler, empty as it is.
    door.switchHandlers = {{"Closed", {}}, {"Open", {}}};
    door.sendHandlers = {
        {"Close",
         {{}, {{"open", lines({"Door.DO->DO_Animate( \"Close\" );", "Door->FSM_Switch( \"Closed\" );"})}}, {}}},
        {"Open",
         {{},
          {{"closed", lines({"Door->A_Play3DSound( World, DoorOpen, \"\" );", "Door.DO->DO_Animate( \"Open\" );",
                             "Door->FSM_Switch( \"Open\" );"})}},
          {}}},
    };
    FSMDesc& doorSwitch = *findFSM(level, "DoorSwitch");
    doorSwitch.switchHandlers = {{"Off", {}}, {"On", {}}};
    doorSwitch.otherHandlers = {
        {"T_Activate",
         {{},
          {{"off", lines({"Door->FSM_Send( \"Open\" );", "DoorSwitch->FSM_Switch( \"On\" );"})},
           {"on", lines({"Door->FSM_Send( \"Close\" );", "DoorSwitch->FSM_Switch( \"Off\" );"})}},
          {}}},
    };
    DynamicMeshDesc& mesh = level.dynamicMeshes.front();
    const M43 closed = mesh.object.transform;
    M43 open = closed;
    open.t = closed.t + V3(0.0f, 3.8f, 0.0f);
    const auto animation = [](const char* key, const M43& from, const M43& to) {
        AnimationDesc a;
        a.key = key;
        a.duration = 1.5f;
        a.start = from;
        a.end = to;
        a.startMessages = lines({"DoorSwitch.TRIGGER->T_Enable( 0 );"});
        a.endMessages = lines({"DoorSwitch.TRIGGER->T_Enable( 1 );"});
        // Eases in and out along the path; the door does not turn.
        a.pathCurve.samples = {{0.0f}, {0.1f}, {0.5f}, {0.9f}, {1.0f}};
        a.rotationCurve.samples = {{0.0f}, {0.0f}};
        return a;
    };
    mesh.animations = {animation("Close", open, closed), animation("Open", closed, open)};
}

} // namespace

WorldDesc docksWorld()
{
    WorldDesc world;
    const Portal quayToWarehouse{Face::East, {20, 2, 10}, 4};
    const Portal warehouseToOffice{Face::South, {30, 2, 20}, 4};
    M3 quarterTurn;
    quarterTurn.setRotation({0, 1, 0}, kPi / 2);

    const int quay = world.addRoom("Quay");
    world.addBox(quay, {0, 0, 0}, {20, 8, 20}, {{}, {quayToWarehouse}});
    world.addBlock(quay, "Quay.Bollard", {4, 0, 14}, {5, 1, 15});
    const int warehouse = world.addRoom("Warehouse", M43(quarterTurn, {20, 0, 0}));
    world.addBox(warehouse, {20, 0, 0}, {40, 8, 20},
                 {{}, {{Face::West, quayToWarehouse.centre, 4}, warehouseToOffice}});
    world.addBlock(warehouse, "Warehouse.Crate", {34, 0, 3}, {37, 2, 6});
    const int office = world.addRoom("Office", M43(M3(), {20, 0, 20}));
    world.addBox(office, {20, 0, 20}, {40, 6, 30}, {{}, {{Face::North, warehouseToOffice.centre, 4}}});
    // A glass partition across the back of the office, facing the door.
    world.addPolygon(office, "Office.Pane", facing({{24, 0, 27}, {36, 0, 27}, {36, 4, 27}, {24, 4, 27}}, {0, 0, -1}));

    world.joinRooms(quay, warehouse, quayToWarehouse, "QuayToWarehouse", "WarehouseToQuay");
    world.joinRooms(warehouse, office, warehouseToOffice, "WarehouseToOffice", "OfficeToWarehouse");

    world.addStartpoint(quay, "Entry", {3, 0, 3}, 2);
    world.addStartpoint(quay, "QuayEdge", {10, 0, 17}, 1);
    world.addStartpoint(warehouse, "Aisle", {28, 0, 10}, 1);
    world.addStartpoint(office, "Desk", {30, 0, 24}, 1);

    world.addDynamicBox(warehouse, "Door", {30, 2, 19.8f}, {2, 2, 0.1f});
    world.addTrigger(warehouse, "DoorSwitch", {27, 1, 18}, 1.0f, 0, {"Off", "On"});
    // A medical kit lying on the quay, on the way from the entry to the warehouse.
    world.records().levelItems.push_back({world.placement(quay, "QuayMedkit", {10, 0.5f, 6}), "Health", {}});
    world.room(quay).record.levelItems.push_back("QuayMedkit");
    // A shotgun with a few shells in it and a box of shells a little to the left ahead of the entry, the first things
    // a player walks into (a run straight ahead passes them by): a second weapon, whose rounds run out, besides the
    // pistol that never does.
    world.records().levelItems.push_back({world.placement(quay, "QuayShotgun", {1.5f, 0.5f, 6.2f}), "Shotgun", {}});
    world.room(quay).record.levelItems.push_back("QuayShotgun");
    world.records().levelItems.push_back({world.placement(quay, "QuayShells", {0.8f, 0.5f, 8.0f}), "ShotgunAmmo", {}});
    world.room(quay).record.levelItems.push_back("QuayShells");
    // Each thug carries the pistol and a pocket of rounds, and fights its own way.
    const auto armedThug = [](const char* behaviour) {
        return Texts{"this->C_RemoveAllWeapons( Pistol );", "this->C_PickupAmmo( Pistol, 48 );",
                     std::os("this->C_SetStateMachine( ") + behaviour + " );"};
    };
    M3 halfTurn;
    halfTurn.setRotation({0, 1, 0}, kPi);
    // A hired gun keeping watch where the quay meets the water: it takes cover and shoots from it.
    world.records().characters.push_back(
        {world.placement(quay, "Guard", {10, 2, 17}), "Thug", armedThug("MercCombat"), {}, {}, {}, {}});
    world.room(quay).record.characters.push_back("Guard");
    // One deep in the warehouse with its back to the way in, where nobody on the quay's near side sees it or is seen
    // by it, that comes out after whoever it hears out there and shoots.
    LevelObjectDesc watchman = world.placement(warehouse, "Watchman", {30, 0, 15});
    watchman.transform.R = halfTurn;
    world.records().characters.push_back({watchman, "Thug", armedThug("StandAndShoot"), {}, {}, {}, {}});
    world.room(warehouse).record.characters.push_back("Watchman");
    // And one in the office behind the warehouse door, facing it, that rushes whoever comes through.
    LevelObjectDesc foreman = world.placement(office, "Foreman", {33, 0, 25});
    foreman.transform.R = halfTurn;
    world.records().characters.push_back({foreman, "Thug", armedThug("MobsterCombat"), {}, {}, {}, {}});
    world.room(office).record.characters.push_back("Foreman");
    // The level's own script: a new game (not a load) opens on the camera's flight from the quay into the
    // warehouse, which the player may skip.
    FSMDesc& start = world.addStateMachine(quay, "LevelStart", {2, 1, 2}, {"Idle"});
    // The player starts with the pistol in hand, its sidearm that never runs dry, and a pocket of rounds, and sees
    // its crosshair once the flight is over. The pistol is put in hand at once, without the weapon change through
    // which the player's input draws a picked-up weapon.
    start.onInit.alwaysBefore =
        lines({"player->C_RemoveAllWeapons( Pistol );", "player->C_PickupAmmo( Pistol, 48 );",
               "player->C_DisplayCrosshair( 1 );", "player->CAM_AnimateAbsolute( LevelIntro, Quay );"});
    // A chimney on the quay, in view from the entry, smoking from the level's start.
    FSMDesc& chimney = world.addStateMachine(quay, "Chimney", {8, 2, 10}, {"Smoking"});
    chimney.onInit.alwaysBefore = lines({"Chimney->PS_StartEffect( HarbourSmoke, \"\" );"});
    return world;
}

WrittenWorld makeDocksLevel()
{
    const WorldDesc world = docksWorld();
    WrittenWorld written = world.write();
    addLooks(written.level, world.getRoomCount());
    dress(written, world,
          {{kConcrete, {{"Quay.Bollard", kMetal}}, {{"Quay.ceiling", kSky}}},
           {kMetal, {{"Warehouse.Crate", kWood}}, {}},
           {kWood, {}, {{"Office.Pane", kGlass}}}});
    addDoor(written.level);
    return written;
}

WrittenWorld makeTutorialLevel()
{
    WorldDesc world;
    const int room = world.addRoom("TrainingRoom");
    world.addBox(room, {0, 0, 0}, {12, 5, 12});
    world.addBlock(room, "TrainingRoom.Step", {8, 0, 8}, {11, 0.4f, 11});
    world.addStartpoint(room, "Entry", {2, 0, 2}, 2);
    world.addStartpoint(room, "Centre", {6, 0, 6}, 1);
    WrittenWorld written = world.write();
    addLooks(written.level, 1);
    dress(written, world, {{kConcrete, {{"TrainingRoom.Step", kWood}}, {}}});
    return written;
}

} // namespace levelwriter
