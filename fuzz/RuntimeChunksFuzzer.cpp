// Feeds arbitrary bytes to the chunk readers of the runtime world's saved objects (the ballistic motion, the base
// chunk of every runtime object, an exit's state, a state machine with its parts, a trigger, a dynamic object of a
// small level, a level item, the level-item service, a projectile, the projectile service, a level particle system,
// an object's particle-system part). The first byte chooses
// the reader. A refused chunk must leave the object exactly as it was; an accepted one must write back to bytes
// that read again into the same object.

#include "fuzz/LevelItemChunks.h"
#include "fuzz/ParticleChunks.h"
#include "fuzz/ProjectileChunks.h"
#include "runtime/X_BallisticMotion.h"
#include "runtime/X_LevelRuntimeExit.h"
#include "runtime/X_LevelRuntimeObjectBase.h"
#include "runtime/X_LevelRuntimeRoom.h"

#include "scripting/X_LevelRuntimeDynamicObject.h"
#include "scripting/X_LevelRuntimeFSM.h"
#include "scripting/X_LevelRuntimeTrigger.h"

#include "fuzz/ChunkReaderCheck.h"
#include "fuzz/FuzzEngine.h"
#include "leveldb/X_LevelDBFSM.h"
#include "leveldb/X_LevelDBTrigger.h"
#include "tools/fuzzseeds/DoorLevel.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"
#include "O_Timer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr int kReaders = 12;

// A saved object of the simplest kind; the chunk is the base object's.
class ChunkObject final : public X_LevelRuntimeObjectBase
{
public:
    using X_LevelRuntimeObjectBase::X_LevelRuntimeObjectBase;
    std::os describe() const override { return "ChunkObject"; }
    int getClassID() const override { return 0; }
    int sweepAgainstRoom(X_LevelDBImportBSP&, const V3&, const V3&, X_CollisionHit&) override { return 0; }
    int sweepThroughExit(X_LevelDBImportBSP&, X_LevelDBExit&, const V3&, const V3&) override { return 0; }
    void collectTouchingPlanes(X_LevelDBImportBSP&, const V3&, std::vector<X_LevelRuntimeContactPlane>&) override {}
};

void ballisticMotion(O_MemoryFile& f)
{
    X_BallisticMotion motion;
    motion.start(M_Vector3Template<float>(1, 2, 3));
    motion.setVelocity(M_Vector3Template<float>(4, 5, 6));
    checkChunkReader(
        f, [&](O_MemoryFile& out) { motion.save(out); }, [&](O_MemoryFile& in) { motion.load(in); },
        [](O_MemoryFile& in, O_MemoryFile& out) {
            X_BallisticMotion again;
            again.load(in);
            again.save(out);
        });
}

// Without rooms every room name takes the object out of the level and every source name is dropped.
void runtimeObject(O_MemoryFile& f)
{
    X_LevelRuntimeRoomContainer rooms;
    ChunkObject object(0);
    object.setHitTarget(true);
    object.setAuxiliaryFlag(true);
    checkChunkReader(
        f, [&](O_MemoryFile& out) { object.save(out); }, [&](O_MemoryFile& in) { object.load(in, rooms); },
        [&](O_MemoryFile& in, O_MemoryFile& out) {
            ChunkObject again(0);
            again.load(in, rooms);
            again.save(out);
        });
}

void runtimeExit(O_MemoryFile& f)
{
    static const std::os name = "exit";
    X_LevelRuntimeExit exit(&name, nullptr);
    exit.setAIActivationEnabled(false);
    checkChunkReader(
        f, [&](O_MemoryFile& out) { exit.save(out); }, [&](O_MemoryFile& in) { exit.load(in); },
        [](O_MemoryFile& in, O_MemoryFile& out) {
            X_LevelRuntimeExit again(&name, nullptr);
            again.load(in);
            again.save(out);
        });
}

// The idle timer's age is saved; a clock that stands still makes it read back exactly.
class StillClock final : public O_Clock
{
public:
    double now() const override { return 0.0; }
};

// A machine outside any room (the level's rooms are not needed for its own values); every room name takes it out
// of the level, as for the base object.
void stateMachine(O_MemoryFile& f)
{
    static const StillClock clock;
    X_LevelRuntimeRoomContainer rooms;
    const auto plainMachine = [](X_LevelRuntimeFSM& machine) {
        machine.initialize("Fuzzed", X_LevelRuntimeFSM::kPlainRadius, nullptr, nullptr, nullptr, nullptr, nullptr,
                           X_LevelRuntimeFSM::kPlainFlags);
    };
    X_LevelRuntimeFSM machine(&clock);
    plainMachine(machine);
    checkChunkReader(
        f, [&](O_MemoryFile& out) { machine.save(out); }, [&](O_MemoryFile& in) { machine.load(in, rooms); },
        [&](O_MemoryFile& in, O_MemoryFile& out) {
            X_LevelRuntimeFSM again(&clock);
            plainMachine(again);
            again.load(in, rooms);
            again.save(out);
        });
}

// A trigger on records of its own, outside any room, as the state machine above.
void trigger(O_MemoryFile& f)
{
    static const StillClock clock;
    static X_LevelDBFSM machineRecord;
    static X_LevelDBTrigger record;
    record.setFSM(&machineRecord);
    X_LevelRuntimeRoomContainer rooms;
    X_LevelRuntimeTrigger gate(&clock);
    gate.setUp("Fuzzed.TRIGGER", &record, nullptr, nullptr, nullptr, nullptr);
    checkChunkReader(
        f, [&](O_MemoryFile& out) { gate.save(out); }, [&](O_MemoryFile& in) { gate.load(in, rooms); },
        [&](O_MemoryFile& in, O_MemoryFile& out) {
            X_LevelRuntimeTrigger again(&clock);
            gate.release(); // the names are unique: the second trigger takes them over
            again.setUp("Fuzzed.TRIGGER", &record, nullptr, nullptr, nullptr, nullptr);
            again.load(in, rooms);
            again.save(out);
        });
}

// The door of a level built once; every input gets a door set up afresh, so that inputs do not depend on each
// other.
void dynamicObject(O_MemoryFile& f)
{
    // The level lives until the process ends, its meshes on the process's engine.
    fuzzEngine();
    static fuzzseeds::DoorLevel* level = new fuzzseeds::DoorLevel();
    static const StillClock clock;
    X_LevelRuntimeDynamicObject door(&clock);
    level->build(door);
    checkChunkReader(
        f, [&](O_MemoryFile& out) { door.save(out); }, [&](O_MemoryFile& in) { door.load(in, level->rooms()); },
        [&](O_MemoryFile& in, O_MemoryFile& out) {
            door.load(in, level->rooms());
            door.save(out);
        });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    O_MemoryFile f(data + 1, static_cast<unsigned>(size - 1));
    switch (data[0] % kReaders) {
    case 0:
        ballisticMotion(f);
        break;
    case 1:
        runtimeObject(f);
        break;
    case 2:
        runtimeExit(f);
        break;
    case 3:
        stateMachine(f);
        break;
    case 4:
        trigger(f);
        break;
    case 5:
        dynamicObject(f);
        break;
    case 6:
        fuzzLevelItemChunk(f);
        break;
    case 7:
        fuzzLevelItemServiceChunk(f);
        break;
    case 8:
        fuzzProjectileChunk(f);
        break;
    case 9:
        fuzzProjectileServiceChunk(f);
        break;
    case 10:
        fuzzParticleSystemChunk(f);
        break;
    case 11:
        fuzzParticleReceiverChunk(f);
        break;
    }
    return 0;
}
