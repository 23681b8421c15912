// write_runtime_chunk_seeds <seed folder>: the seeds of the runtime chunk fuzzer, into <seed folder>: each the
// fuzzer's choice byte and then a chunk as the game itself saves it.

#include "runtime/X_BallisticMotion.h"
#include "runtime/X_LevelRuntimeExit.h"
#include "scripting/X_LevelRuntimeDynamicObject.h"
#include "scripting/X_LevelRuntimeDynamicObjectMessage.h"
#include "scripting/X_LevelRuntimeFSM.h"
#include "scripting/X_LevelRuntimeTrigger.h"

#include "leveldb/X_LevelDBFSM.h"
#include "leveldb/X_LevelDBTrigger.h"
#include "tools/fuzzseeds/DoorLevel.h"

#ifdef DF_SEEDS_WITH_ENGINE
#include "tests/engine/recording_driver/RecordingDriver.h"
#endif

#include "O_MemoryFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace {

// Puts the choice byte in front of the chunk's raw bytes, so a 40-byte chunk with choice 3 becomes
// a 41-byte seed starting with 3. A seed of the same name is replaced. Failure throws, which main
// turns into exit code 1.
void writeSeed(const fs::path& folder, const std::string& name, unsigned char choice, const O_MemoryFile& file)
{
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.put(static_cast<char>(choice));
    out.write(reinterpret_cast<const char*>(file.getData()), static_cast<std::streamsize>(file.getSize()));
    // A failed open also makes the put and the write fail, so this one test covers all three.
    if (!out) {
        throw std::runtime_error((folder / name).string() + ": cannot be written");
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_runtime_chunk_seeds <seed folder>\n");
        return 2;
    }
    try {
        const fs::path folder = argv[1];
        X_BallisticMotion motion;
        motion.start(M_Vector3Template<float>(1, 2, 3));
        motion.setVelocity(M_Vector3Template<float>(4, 5, 6));
        O_MemoryFile motionChunk;
        motion.save(motionChunk);
        // The third argument picks the kind of chunk the fuzzer reads, so these numbers must stay
        // in step with the fuzzer's own.
        writeSeed(folder, "ballistic_motion", 0, motionChunk);

        X_LevelRuntimeFSM machine;
        machine.initialize("Seed", X_LevelRuntimeFSM::kPlainRadius, nullptr, nullptr, nullptr, nullptr, nullptr,
                           X_LevelRuntimeFSM::kPlainFlags);
        machine.setLocalTransform(M_Matrix4x3Template<float>(M_Matrix3Template<float>(), {1, 2, 3}));
        O_MemoryFile baseChunk;
        // The qualified name bypasses any override and saves only the base class's part; the plain
        // save further down writes the state machine's own chunk from the same object.
        machine.X_LevelRuntimeSphereObjectBase::save(baseChunk);
        writeSeed(folder, "runtime_object", 1, baseChunk);

        // The exit takes the name by address; static storage keeps that address valid for as long
        // as the exit lives.
        static const std::os exitName = "exit";
        X_LevelRuntimeExit exit(&exitName, nullptr);
        O_MemoryFile exitChunk;
        exit.save(exitChunk);
        writeSeed(folder, "exit", 2, exitChunk);

        O_MemoryFile machineChunk;
        machine.save(machineChunk);
        writeSeed(folder, "state_machine", 3, machineChunk);

        // Declared in order of use: the record points to the machine and the trigger to the
        // record, so destruction in reverse takes the trigger first.
        X_LevelDBFSM triggerMachine;
        X_LevelDBTrigger triggerRecord;
        triggerRecord.setFSM(&triggerMachine);
        X_LevelRuntimeTrigger trigger;
        trigger.setUp("Seed.TRIGGER", &triggerRecord, nullptr, nullptr, nullptr, nullptr);
        O_MemoryFile triggerChunk;
        trigger.save(triggerChunk);
        writeSeed(folder, "trigger", 4, triggerChunk);
#ifdef DF_SEEDS_WITH_ENGINE
        // A door opening, and one holding its opening while it closes, hidden and worn down. Its mesh is built
        // on an engine, which the fuzz tree's writer has.
        RecordingLog::instance().setEnabled(false);
        // Declared before the level and the door, so that it outlives both.
        RecordingEngine engine;
        fuzzseeds::DoorLevel level;
        X_LevelRuntimeDynamicObject door;
        level.build(door);
        // Parses the animation name as the message's argument text and hands the message straight
        // to the door's handler, with no queue between.
        const auto send = [&door](const char* animation) {
            X_LevelRuntimeDynamicObjectMessage_Animate message;
            message.parseArguments(animation);
            door.onAnimate(message);
        };
        send("Open");
        O_MemoryFile opening;
        door.save(opening);
        writeSeed(folder, "dynamic_object", 5, opening);
        // Carries on with the door already saved as opening, so the order of these steps shapes
        // the second chunk. Both door seeds share choice 5 and differ only in name and state.
        door.onStopAnimation(X_LevelRuntimeDynamicObjectMessage_StopAnimation());
        send("Close");
        X_LevelRuntimeDynamicObjectMessage_Hide hide;
        hide.parseArguments("1");
        door.onHide(hide);
        door.takeDamage(2.5f);
        O_MemoryFile holding;
        door.save(holding);
        writeSeed(folder, "dynamic_object_held", 5, holding);
#endif
    } catch (const std::exception& e) {
        std::fprintf(stderr, "write_runtime_chunk_seeds: %s\n", e.what());
        return 1;
    } catch (O_Exception* e) {
        // O_Exception is thrown as a pointer, which the std::exception handler cannot match, so it
        // needs its own.
        std::fprintf(stderr, "write_runtime_chunk_seeds: %s\n", e->getErrorMessage());
        return 1;
    }
    return 0;
}
