// Feeds arbitrary bytes to the decal service's chunk reader, in the docks loaded once with two marks made afresh per
// input (one on a wall, one carried by the door), with the spark and sound each started. A refused chunk must leave
// the marks exactly as they were; an accepted one must write back to bytes that, read twice (effects and sounds come
// back reversed), write the same.

#include "fuzz/ChunkReaderCheck.h"
#include "fuzz/DecalChunks.h"

#include "O_MemoryFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Torn down at the process's end before the sound library it made, as the game tears down its audio.
    static DecalChunksWorld world(DF_CONTENT_DIR);
    world.makeMarks();
    X_DecalImplementation& service = world.service();
    X_LevelRuntimeRoomContainer& rooms = world.rooms();
    O_MemoryFile f(data, static_cast<unsigned>(size));
    checkChunkReader(
        f, [&](O_MemoryFile& out) { service.save(out); }, [&](O_MemoryFile& in) { service.load(in, &rooms); },
        [&](O_MemoryFile& in, O_MemoryFile& out) {
            // The effects and sounds the marks started come back in reverse order: read twice, they stand as
            // written.
            service.load(in, &rooms);
            O_MemoryFile reversed;
            service.save(reversed);
            O_MemoryFile reversedIn(reversed.getData(), reversed.getSize());
            service.load(reversedIn, &rooms);
            service.save(out);
        });
    return 0;
}
