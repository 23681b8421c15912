// Feeds arbitrary bytes to the readers of the chunks a save game and a level change hand to the level cameras and
// the characters: a camera's chunk, a character's carry-over and a character's state. The first byte chooses the
// reader; the follow camera's own chunk too. A refused chunk must leave the object exactly as it was; an accepted one
// must write back to bytes that read again into the same object.

#include "cameras/Duskfall_FlyCamera.h"
#include "cameras/Duskfall_PlayerCamera.h"
#include "characters/X_Character.h"

#include "fuzz/ChunkReaderCheck.h"

#include "O_MemoryFile.h"

#include <cstddef>
#include <cstdint>

// The rooms a character stands in report to the loading screen of the modes, which this program does not link.
void stepLoadingScreen(const char*, float)
{}
void stepLoadingScreenItem(const char*, int, int)
{}

namespace {

constexpr int kReaders = 4;

void camera(O_MemoryFile& f)
{
    Duskfall_PlayerCamera camera;
    camera.setFOV(1.2f);
    camera.setFogColour(G_FColor(40, 50, 60, 255));
    checkChunkReader(
        f, [&](O_MemoryFile& out) { camera.saveView(out); }, [&](O_MemoryFile& in) { camera.loadView(in); },
        [](O_MemoryFile& in, O_MemoryFile& out) {
            Duskfall_PlayerCamera again;
            again.loadView(in);
            again.saveView(out);
        });
}

void followCamera(O_MemoryFile& f)
{
    Duskfall_PlayerCamera camera;
    camera.setSniperMode(true);
    checkChunkReader(
        f, [&](O_MemoryFile& out) { camera.save(out); }, [&](O_MemoryFile& in) { camera.load(in); },
        [](O_MemoryFile& in, O_MemoryFile& out) {
            Duskfall_PlayerCamera again;
            again.load(in);
            again.save(out);
        });
}

// A character as the level leaves it: hurt, carrying two weapons, the second in hand.
void prepare(X_Character& character)
{
    character.setMaximumHealth(100.0f);
    character.setHealth(60.0f);
    character.setWeapon(2, false);
    character.setWeapon(4, true);
    character.selectWeapon(4);
}

void carryOver(O_MemoryFile& f)
{
    X_Character character;
    prepare(character);
    checkChunkReader(
        f, [&](O_MemoryFile& out) { character.saveCarryOver(out); },
        [&](O_MemoryFile& in) { character.loadCarryOver(in); },
        [](O_MemoryFile& in, O_MemoryFile& out) {
            X_Character again;
            again.loadCarryOver(in);
            again.saveCarryOver(out);
        });
}

void state(O_MemoryFile& f)
{
    X_Character character;
    prepare(character);
    checkChunkReader(
        f, [&](O_MemoryFile& out) { character.saveState(out); }, [&](O_MemoryFile& in) { character.loadState(in); },
        [](O_MemoryFile& in, O_MemoryFile& out) {
            X_Character again;
            again.loadState(in);
            again.saveState(out);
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
        camera(f);
        break;
    case 1:
        carryOver(f);
        break;
    case 2:
        state(f);
        break;
    case 3:
        followCamera(f);
        break;
    }
    return 0;
}
