// Feeds arbitrary bytes to the readers of a mode's saved 2D sounds and music and of the audio's floating 3D sounds,
// with the sample database's sounds and the docks loaded once. The first byte chooses the reader. A refused chunk
// must leave the sounds and music exactly as they were; an accepted one must write back to bytes that, read twice
// (sounds come back reversed), write the same.

#include "fuzz/AudioChunks.h"
#include "fuzz/ChunkReaderCheck.h"
#include "tests/level/SampleLevelRunner.h"

#include "audio/X_AudioMessage.h"

#include "O_MemoryFile.h"

#include <cstddef>
#include <cstdint>

namespace {
// Part is the mode's sound or music part.
template <class Part> void readAndCheck(O_MemoryFile& f, AudioChunksSetup& setup)
{
    // What a mode holds when a game is loaded: a sound and a music playing.
    AudioChunksMode mode(&setup.audio());
    X_AudioMessage_PlaySound sound("Interface", "KeyPress");
    mode.playSound(sound);
    mode.playMusic("Menu", setup.music("Menu"));
    Part& part = mode;
    checkChunkReader(
        f, [&](O_MemoryFile& out) { part.save(out); }, [&](O_MemoryFile& in) { part.load(in); },
        [&](O_MemoryFile& in, O_MemoryFile& out) {
            // Saved sounds come back in reverse order: read twice, they stand as written.
            AudioChunksMode again(&setup.audio());
            Part& againPart = again;
            againPart.load(in);
            O_MemoryFile reversed;
            againPart.save(reversed);
            O_MemoryFile reversedIn(reversed.getData(), reversed.getSize());
            againPart.load(reversedIn);
            againPart.save(out);
        });
}

// The floating sounds stand in the docks' rooms; one plays when the game is loaded.
void readAndCheckFloating(O_MemoryFile& f, AudioChunksSetup& setup, X_LevelRuntimeRoomContainer& rooms)
{
    X_AudioImplementation& audio = setup.audio();
    audio.releaseAllSounds();
    AudioChunksCarrier carrier(&audio, rooms.getRoom(0));
    carrier.startFloatingDoor(audio);
    checkChunkReader(
        f, [&](O_MemoryFile& out) { audio.save(out); }, [&](O_MemoryFile& in) { audio.load(in, &rooms); },
        [&](O_MemoryFile& in, O_MemoryFile& out) {
            audio.load(in, &rooms);
            O_MemoryFile reversed;
            audio.save(reversed);
            O_MemoryFile reversedIn(reversed.getData(), reversed.getSize());
            audio.load(reversedIn, &rooms);
            audio.save(out);
        });
    audio.releaseAllSounds();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static leveltest::SampleLevelRunner docks(DF_CONTENT_DIR, "Docks");
    static AudioChunksSetup setup;
    if (size < 1) {
        return 0;
    }
    O_MemoryFile f(data + 1, static_cast<unsigned>(size - 1));
    switch (data[0] % 3) {
    case 0:
        readAndCheck<X_ReceiverSound>(f, setup);
        break;
    case 1:
        readAndCheck<X_ReceiverMusic>(f, setup);
        break;
    default:
        readAndCheckFloating(f, setup, *docks.level().getRoomContainer());
        break;
    }
    return 0;
}
