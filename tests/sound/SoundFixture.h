#pragma once

// Shared set-up of the sound tests: a scratch folder for sound files written by the test, and the library in
// manual mixing at 8000 Hz with the global state reset, so a file at 8000 Hz plays one frame per output frame.

#include "tests/support/ScratchDir.h"

#include "S_Listener.h"
#include "S_Test.h"

#include "SoundWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

class SoundFixture : public ::testing::Test
{
protected:
    static constexpr int kRate = 8000;

    void SetUp() override
    {
        S_Test::useManualMixing(4, kRate);
        S_Listener::setGlobalEffectsVolume(1.0f);
        S_Listener::setGlobalMusicVolume(1.0f);
        S_Listener::setProgramFocus();
    }

    // A mono 16-bit file of frames samples of one value.
    std::string constantWav(const char* name, int frames, float value, int rate = kRate)
    {
        const std::filesystem::path path = m_dir.path() / name;
        SoundWriter::writeWav(path, rate, 1, 16, std::vector<float>(static_cast<std::size_t>(frames), value));
        return path.string();
    }

    std::vector<float> sine(int frames, int rate, float frequency, float amplitude)
    {
        std::vector<float> samples(static_cast<std::size_t>(frames));
        for (int i = 0; i < frames; ++i)
            samples[static_cast<std::size_t>(i)] =
                amplitude * std::sin(6.2831853f * frequency * float(i) / float(rate));
        return samples;
    }

    // Left and right of one output frame.
    static float left(const std::vector<float>& mix, int frame) { return mix[2 * static_cast<std::size_t>(frame)]; }
    static float right(const std::vector<float>& mix, int frame)
    {
        return mix[2 * static_cast<std::size_t>(frame) + 1];
    }
    // The first frame from which the output stays silent, or the frame count when it never does.
    static int silentFrom(const std::vector<float>& mix)
    {
        int frame = static_cast<int>(mix.size() / 2);
        while (frame > 0 && left(mix, frame - 1) == 0.0f && right(mix, frame - 1) == 0.0f)
            --frame;
        return frame;
    }

    ScratchDir m_dir;
};
