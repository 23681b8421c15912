// Writes the seeds of fuzz_ai_chunks into the folder given: an action list, a running behaviour, a running
// behaviour with a nested machine, a fresh movement target and a fresh enemy input, as a save game writes them, each behind the byte that
// picks its reader.

#include "ai/input/Duskfall_ArtificialPlayerInput.h"
#include "ai/navigation/Duskfall_AIMovementTarget.h"
#include "fuzz/AIChunks.h"
#include "fuzz/SeedFile.h"

#include "O_MemoryFile.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_ai_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;

    O_MemoryFile action;
    Duskfall_AIAction{Duskfall_AIActionCode::Shoot}.save(action);
    ok &= writeSeed(folder + "/action.bin", 0, action);

    const auto running = aichunks::runningBehaviour();
    O_MemoryFile behaviour;
    ok &= running != nullptr;
    if (running) {
        running->save(behaviour);
    }
    ok &= writeSeed(folder + "/behaviour.bin", 1, behaviour);

    O_MemoryFile nesting;
    aichunks::nestingBehaviour()->save(nesting);
    ok &= writeSeed(folder + "/nesting.bin", 2, nesting);

    O_MemoryFile movementTarget;
    Duskfall_AIMovementTarget().save(movementTarget);
    ok &= writeSeed(folder + "/movement-target.bin", 3, movementTarget);

    O_MemoryFile enemyInput;
    Duskfall_ArtificialPlayerInput(nullptr).save(enemyInput);
    ok &= writeSeed(folder + "/enemy-input.bin", 4, enemyInput);
    return ok ? 0 : 1;
}
