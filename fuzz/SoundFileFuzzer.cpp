// Sound files as content ships them: the first byte chooses a whole load or a stream, the rest is the file.
// Any input must end in sound data bounded by what the file holds, or in the sound library's exception.

#include "FuzzScratch.h"

#include "S_Exception.h"
#include "S_SoundData.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    const bool stream = data[0] & 1;
    const std::string path = FuzzScratch::write("fuzz.snd", data + 1, size - 1);
    std::shared_ptr<const S_SoundData> sound;
    try {
        sound = S_loadSoundData(path.c_str(), stream);
    } catch (S_Exception*) {
        return 0;
    }
    if (!sound->streamed) {
        if (sound->samples.size() != static_cast<std::size_t>(sound->frameCount) * sound->channels) {
            __builtin_trap();
        }
        return 0;
    }
    // Play it through as the mixer would, with one jump back that makes it seek.
    if (std::unique_ptr<S_StreamReader> reader = S_StreamReader::open(*sound)) {
        const std::uint32_t frames = std::min<std::uint32_t>(sound->frameCount, 1u << 16);
        float sum = 0.0f;
        for (std::uint32_t k = 0; k < frames; k += 7) {
            sum += reader->frame(k)[0];
        }
        sum += reader->frame(frames / 2)[sound->channels - 1];
        if (sum != sum && frames == 0) {
            __builtin_trap();
        }
    }
    return 0;
}
