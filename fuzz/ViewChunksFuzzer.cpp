// Feeds arbitrary bytes to the readers of the game mode's saved fog, field-of-view and wide-screen ramps, as a save
// game hands them over. The first byte chooses the reader. A refused ramp must leave the ramp exactly as it was;
// an accepted one must write back to bytes that read again into the same ramp, and must advance.

#include "gamemode/Duskfall_FogRamp.h"
#include "gamemode/Duskfall_ViewRamps.h"

#include "fuzz/ChunkReaderCheck.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr int kReaders = 3;

// Reads f into ramp and checks it (ChunkReaderCheck.h); a ramp that was read must also advance.
template <class Ramp> void readAndCheck(O_MemoryFile& f, Ramp& ramp)
{
    const bool accepted = checkChunkReader(
        f, [&](O_MemoryFile& out) { ramp.write(out); }, [&](O_MemoryFile& in) { ramp.read(in); },
        [](O_MemoryFile& in, O_MemoryFile& out) {
            Ramp again;
            again.read(in);
            again.write(out);
        });
    if (accepted) {
        for (int frame = 0; frame < 4; ++frame) {
            ramp.advance(0.25f);
        }
    }
}

void fog(O_MemoryFile& f)
{
    Duskfall_FogRamp level;
    level.setTargetColour(40.0f, 50.0f, 60.0f, 255.0f);
    level.setFogStart(5.0f);
    level.setFogEnd(500.0f);
    Duskfall_FogRamp ramp;
    ramp.apply(level);
    ramp.advance(0.1f);
    readAndCheck(f, ramp);
}

void fieldOfView(O_MemoryFile& f)
{
    Duskfall_FieldOfViewRamp ramp;
    ramp.begin(1.5f, 2.0f, 1.0f);
    readAndCheck(f, ramp);
}

void wideScreen(O_MemoryFile& f)
{
    Duskfall_WideScreenRamp ramp;
    ramp.begin(true, 2.0f, 0.75f);
    readAndCheck(f, ramp);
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
        fog(f);
        break;
    case 1:
        fieldOfView(f);
        break;
    case 2:
        wideScreen(f);
        break;
    }
    return 0;
}
