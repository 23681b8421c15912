// A level frame of the scripting objects: fifty state machines in one room, ten of them doors that swing open
// and shut without end (each arrival starts the way back through its own end list), the other forty plain
// machines asleep. One iteration is the frame's activity pass and update of every root.

#include "runtime/X_LevelRuntimeRoom.h"
#include "scripting/X_LevelRuntimeDynamicObject.h"
#include "scripting/X_LevelRuntimeDynamicObjectMessage.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tools/levelwriter/WorldDesc.h"

#include "leveldb/X_LevelDBDynamicMesh.h"
#include "leveldb/X_LevelDBFSM.h"
#include "levelimport/X_LevelDBImportLevel.h"
#include "messages/X_TimeUpdate.h"

#include "O_MemoryFile.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {
namespace lw = levelwriter;

// Writes a small level in memory, loads it back and times the passes that a frame makes over its
// scripted objects. One function describes the room, doors and machines, gives the doors their
// animations and sends the result through the import format. The other looks the records up by
// name, builds the runtime objects from them and starts the doors. Each timed frame then sets a
// new frame number, advances the clock and visits the roots twice.
constexpr int kDoors = 10;
constexpr int kMachines = 40;

// Writer and lookup both take the name from here, so they agree for each index: door 3 is "Door3",
// looked up as "Door3.DO".
std::string doorName(int i)
{
    return "Door" + std::to_string(i);
}

std::unique_ptr<X_LevelDBImportLevel> writeLevel()
{
    lw::WorldDesc desc;
    const int room = desc.addRoom("Hall");
    desc.addBox(room, {0, 0, 0}, {100, 10, 100});
    for (int i = 0; i < kDoors; ++i) {
        desc.addDynamicBox(room, doorName(i), {5.0f + 9.0f * static_cast<float>(i), 1, 20}, {0.5f, 1.0f, 2.0f});
    }
    for (int i = 0; i < kMachines; ++i) {
        desc.addStateMachine(room, "Machine" + std::to_string(i), {5.0f + 2.0f * static_cast<float>(i), 1, 60},
                             {"Idle", "Busy"});
    }
    lw::WrittenWorld written = desc.write();
    for (lw::DynamicMeshDesc& mesh : written.level.dynamicMeshes) {
        mesh.flags.charactersCollide = true;
        mesh.flags.projectilesCollide = true;
        mesh.flags.continuousUpdate = true;
        const lw::M43 shut = mesh.object.transform;
        lw::M43 open = shut;
        // Open is the shut transform moved 3 along z, its rotation unchanged; the path samples
        // below rise evenly to that same 3.
        open.t = shut.t + lw::V3(0, 0, 3);
        const auto animation = [](const char* key, const lw::M43& from, const lw::M43& to, const char* next) {
            lw::AnimationDesc a;
            a.key = key;
            a.duration = 1.5f;
            a.start = from;
            a.end = to;
            a.pathCurve.samples = {{0.0f}, {1.5f}, {3.0f}};
            // For "Open" this gives "this->DO_Animate(Close);", and for "Close" the reverse, which
            // closes the loop.
            a.endMessages = {std::os("this->DO_Animate(") + next + ");"};
            return a;
        };
        mesh.animations = {animation("Open", shut, open, "Close"), animation("Close", open, shut, "Open")};
    }
    O_MemoryFile out;
    lw::writeImportLevel(out, written.level, written.geometry);
    // Reads from the buffer that out holds, so out has to stay alive until the load is done.
    O_MemoryFile in(out.getData(), out.getSize());
    auto level = std::make_unique<X_LevelDBImportLevel>();
    level->load(in);
    return level;
}

void levelFrame(benchmark::State& state)
{
    RecordingLog::instance().setEnabled(false);
    RecordingEngine engine;
    // Declared before the rooms and objects, which receive plain pointers into it, so it is
    // destroyed after them.
    std::unique_ptr<X_LevelDBImportLevel> level = writeLevel();
    X_LevelRuntimeRoomContainer rooms;
    rooms.build(level.get(), {0, 1, 0});
    X_LevelRuntimeRoom* hall = rooms.getRoom(0);

    std::vector<std::unique_ptr<X_LevelRuntimeDynamicObject>> doors;
    std::vector<std::unique_ptr<X_LevelRuntimeFSM>> machines;
    // Borrowed pointers to doors and machines alike; the two vectors above own the objects, and
    // moving a unique_ptr leaves its object where it is.
    std::vector<X_LevelRuntimeFSM*> roots;
    for (int i = 0; i < kDoors; ++i) {
        auto door = std::make_unique<X_LevelRuntimeDynamicObject>();
        const std::os record = std::os(doorName(i)) + ".DO";
        door->init(record, level->getDynamicMeshContainer()->find(record), hall, nullptr, nullptr, nullptr, nullptr,
                   3.0f);
        roots.push_back(door.get());
        doors.push_back(std::move(door));
    }
    for (int i = 0; i < kMachines; ++i) {
        auto machine = std::make_unique<X_LevelRuntimeFSM>();
        const std::os name = "Machine" + std::to_string(i);
        machine->initialize(name, X_LevelRuntimeFSM::kPlainRadius, hall, level->getFSMContainer()->find(name), nullptr,
                            nullptr, nullptr, X_LevelRuntimeFSM::kPlainFlags);
        roots.push_back(machine.get());
        machines.push_back(std::move(machine));
    }
    for (X_LevelRuntimeFSM* root : roots) {
        root->buildMessageLists(nullptr);
        root->computeRelativeFrames(root);
        root->update(X_TimeUpdate(0.0f, 0.0f, 1.0f));
    }
    for (auto& door : doors) {
        // Only the first move is started by hand; each later one comes from the end message of the
        // move before.
        X_LevelRuntimeDynamicObjectMessage_Animate open;
        open.parseArguments("Open");
        door->onAnimate(open);
    }

    X_TimeUpdate time;
    int frame = 10;
    for (auto _ : state) {
        setGameFrameNumber(++frame);
        time.advance(1.0f / 60.0f);
        // A loop of its own, so every root has had its activity pass before the first one is
        // updated.
        for (X_LevelRuntimeFSM* root : roots) {
            root->updateActivity(time);
        }
        for (X_LevelRuntimeFSM* root : roots) {
            root->update(time);
        }
    }
    // Shows whether the doors kept going: 10 means that all of them were still moving after the
    // last frame.
    int animating = 0;
    for (auto& door : doors) {
        animating += door->isAnimating() ? 1 : 0;
    }
    state.counters["animating"] = animating;
}

} // namespace

// The count is fixed so that each run covers the same motion: 3000 frames at 1/60 s are 50 s,
// about 33 moves of 1.5 s a door.
BENCHMARK(levelFrame)->Iterations(3000);
