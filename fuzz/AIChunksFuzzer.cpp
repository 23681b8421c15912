// Feeds arbitrary bytes to the chunk readers of the enemies' AI, as a save game hands them over: an action list, a
// registered behaviour and a behaviour with a nested machine (fuzz/AIChunks.h), and a movement target and an enemy's
// input in the docks sample level. A refused chunk must leave the object exactly as it was; an accepted one must write back to bytes
// that read again into the same object.

#include "ai/input/Duskfall_ArtificialPlayerInput.h"
#include "ai/navigation/Duskfall_AIMovementTarget.h"
#include "fuzz/AIChunks.h"
#include "fuzz/ChunkReaderCheck.h"
#include "level/Duskfall_Level.h"
#include "tests/level/SampleLevelRunner.h"

#include "O_MemoryFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void actionList(O_MemoryFile& f)
{
    Duskfall_AIAction action{Duskfall_AIActionCode::Shoot, Duskfall_AIActionCode::Crouch};
    checkChunkReader(
        f, [&](O_MemoryFile& out) { action.save(out); }, [&](O_MemoryFile& in) { action.load(in); },
        [&](O_MemoryFile& in, O_MemoryFile& out) {
            action.load(in);
            action.save(out);
        });
}

void machine(O_MemoryFile& f, std::unique_ptr<Duskfall_AIStateMachine> running)
{
    if (!running) {
        std::abort(); // the behaviour is registered before main
    }
    const bool accepted = checkChunkReader(
        f, [&](O_MemoryFile& out) { running->save(out); }, [&](O_MemoryFile& in) { running->load(in); },
        [&](O_MemoryFile& in, O_MemoryFile& out) {
            const std::unique_ptr<Duskfall_AIStateMachine> again = running->cloneMachine();
            again->load(in);
            again->save(out);
        });
    // What was read must also run, whatever state and timers the chunk held.
    if (accepted) {
        aichunks::run(*running, 2);
    }
}

// The docks are loaded once, their AI object set up without AI: orders are ignored, so a chunk is only read, its
// rooms resolved among the docks' rooms.
leveltest::SampleLevelRunner& docks()
{
    static leveltest::SampleLevelRunner runner(DF_CONTENT_DIR, "Docks");
    return runner;
}

X_GlobalAIObject& docksAI()
{
    static X_GlobalAIObject ai;
    if (!ai.isInitialised()) {
        ai.init(&docks().level(), nullptr, nullptr, 0.3f, 1.8f, 0.3f, false, false);
    }
    return ai;
}

void movementTarget(O_MemoryFile& f)
{
    X_GlobalAIObject& ai = docksAI();
    X_LevelRuntimeRoomContainer* rooms = docks().level().getRoomContainer();
    Duskfall_AIMovementTarget target;
    target.setGlobalAIObject(&ai);
    checkChunkReader(
        f, [&](O_MemoryFile& out) { target.save(out); }, [&](O_MemoryFile& in) { target.load(in, rooms); },
        [&](O_MemoryFile& in, O_MemoryFile& out) {
            Duskfall_AIMovementTarget again;
            again.setGlobalAIObject(&ai);
            again.load(in, rooms);
            again.save(out);
        });
}

// An enemy's input without its character: its movement target's chunk, its ordered target by name (none in the
// docks without characters), its behaviour by name and that behaviour's chunk.
void enemyInput(O_MemoryFile& f)
{
    X_GlobalAIObject& ai = docksAI();
    X_LevelRuntimeRoomContainer* rooms = docks().level().getRoomContainer();
    Duskfall_ArtificialPlayerInput input(&ai);
    checkChunkReader(
        f, [&](O_MemoryFile& out) { input.save(out); }, [&](O_MemoryFile& in) { input.load(in, rooms); },
        [&](O_MemoryFile& in, O_MemoryFile& out) {
            Duskfall_ArtificialPlayerInput again(&ai);
            again.load(in, rooms);
            again.save(out);
        });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    O_MemoryFile f(data + 1, static_cast<unsigned>(size - 1));
    switch (data[0] % aichunks::kReaders) {
    case 0:
        actionList(f);
        break;
    case 1:
        machine(f, aichunks::runningBehaviour());
        break;
    case 2:
        machine(f, aichunks::nestingBehaviour());
        break;
    case 3:
        movementTarget(f);
        break;
    case 4:
        enemyInput(f);
        break;
    }
    return 0;
}
