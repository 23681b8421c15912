// Feeds arbitrary bytes to the readers of the chunks a save game hands to the level cameras (the characters'
// own go to fuzz_character_chunks): the level camera's view and the follow camera's chunk, chosen by the first
// byte. A refused chunk must leave the camera exactly as it was; an accepted one must write back to bytes that
// read again into the same camera.

#include "cameras/Duskfall_FlyCamera.h"
#include "cameras/Duskfall_PlayerCamera.h"

#include "fuzz/ChunkReaderCheck.h"

#include "O_MemoryFile.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr int kReaders = 2;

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
        followCamera(f);
        break;
    }
    return 0;
}
