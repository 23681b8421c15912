// Writes the seeds of fuzz_audio_chunks into the folder given: a mode's sound and music chunks and the audio's
// floating sounds as the game saves them, each behind the byte that picks its reader.

#include "fuzz/AudioChunks.h"

#include "audio/X_AudioMessage.h"

#include "O_MemoryFile.h"
#include "S_Test.h"

#include <cstdio>
#include <string>

namespace {
template <class Part> bool writeSeed(const std::string& path, unsigned char reader, const Part& part)
{
    O_MemoryFile seed;
    seed << reader;
    part.save(seed);
    return seed.save(path.c_str()) == 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_audio_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    AudioChunksSetup setup;
    AudioChunksMode mode(&setup.audio());
    bool ok = writeSeed<X_ReceiverSound>(folder + "/sounds_none.bin", 0, mode);
    ok &= writeSeed<X_ReceiverMusic>(folder + "/music_none.bin", 1, mode);

    // Sounds at different places of their files, one of them a material's variant.
    X_AudioMessage_PlaySound keyPress("Interface", "KeyPress");
    mode.playSound(keyPress);
    (void)S_Test::mix(200);
    X_AudioMessage_PlaySound step("Footsteps", "Footstep");
    step.setMaterialName("metal");
    mode.playSound(step);
    (void)S_Test::mix(100);
    X_AudioMessage_PlaySound beep("Interface", "TimerBeep");
    mode.playSound(beep);
    ok &= writeSeed<X_ReceiverSound>(folder + "/sounds_three.bin", 0, mode);

    mode.playMusic("Menu", setup.music("Menu"));
    ok &= writeSeed<X_ReceiverMusic>(folder + "/music_menu.bin", 1, mode);

    ok &= writeSeed<X_AudioImplementation>(folder + "/floating_none.bin", 2, setup.audio());
    AudioChunksCarrier carrier(&setup.audio(), nullptr);
    carrier.startFloatingDoor(setup.audio());
    (void)S_Test::mix(150);
    ok &= writeSeed<X_AudioImplementation>(folder + "/floating_door.bin", 2, setup.audio());
    if (!ok) {
        std::fprintf(stderr, "write_audio_seeds: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
