#pragma once

// What the audio tests share: a small shared database of sounds and music written for each test into a scratch
// folder, the sound library mixing only when a test asks (at 8000 Hz, so a file at 8000 Hz plays one frame per
// output frame), a seeded random generator, and the class-wide audio settings put back afterwards.
//
// Sounds of the category "Interface" (2D):
//   Click     click.wav (400 frames), ItemsToCache 3, volume 0.8
//   Twin      click.wav too, ItemsToCache 2
//   Half      half.wav at 44100 Hz with pitch 22050
//   Wobble    click.wav with random 0.5, ItemsToCache 0
//   Loop      loop.wav, looping
//   Adult     click.wav, adult content
//   Never     click.wav, probability 0
//   Steps     default step1.wav and step2.wav, metal metal.wav, ItemsToCache 1 each
//   kLongEffect, the longest name the database keeps: click.wav, ItemsToCache 0
// of the category "World" (3D), falloff 25, hotspot 3, ItemsToCache 2: Door door.wav, Hum loop.wav looping.
// Music: Calm (calm.ogg, fades in over 2 s, loops), Storm (storm.ogg, no fade, loops), Fanfare (fanfare.ogg,
// fades in over 1 s, plays once).

#include "tests/shareddb/SharedDBTestSupport.h"

#include "audio/X_AudioImplementation.h"
#include "audio/X_AudioImplementationShared.h"
#include "messages/X_Dump.h"
#include "messages/X_TimeUpdate.h"
#include "shareddb/X_SharedDBMusic.h"
#include "shareddb/X_SharedDBSound.h"
#include "shareddb/X_SharedDBSurfaceMaterial.h"

#include "O_MemoryFile.h"
#include "O_Random.h"
#include "O_System.h"
#include "S_Listener.h"
#include "S_Test.h"

#include "SoundWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class AudioFixture : public ::testing::Test
{
protected:
    static constexpr int kRate = 8000;
    static constexpr int kClickFrames = 400;
    static constexpr const char* kLongEffect = "EffectWithTheLongestNameAllowed";

    AudioFixture()
    {
        S_Test::useManualMixing(4, kRate);
        S_Listener::setProgramFocus();
        resetVolumes();
        O_Random::seed(7);
        writeDatabase();
        m_materials = std::make_unique<X_SharedDBSurfaceMaterialContainer>(".", "Materials.txt");
        m_categories = std::make_unique<X_SharedDBSoundCategoryContainer>("Sounds", *m_materials);
        m_music = std::make_unique<X_SharedDBMusicContainer>("Music", "Music.txt");
    }
    ~AudioFixture() override
    {
        X_AudioImplementationShared::setParentalLock2D(false);
        X_AudioImplementationShared::setParentalLock3D(false);
        resetVolumes();
    }
    static void resetVolumes()
    {
        X_AudioImplementation::setGlobalEffectsVolume(X_AudioImplementation::kDefaultGlobalEffectsVolume);
        X_AudioImplementation::setGlobalMusicVolume(X_AudioImplementation::kDefaultGlobalMusicVolume);
    }

    std::unique_ptr<X_AudioImplementation> makeAudio()
    {
        return std::make_unique<X_AudioImplementation>(m_categories.get(), m_music.get());
    }
    const X_SharedDBSound& sound(const char* category, const char* effect) const
    {
        return *m_categories->find(category)->getSoundContainer()->find(effect);
    }
    const X_SharedDBMusic& music(const char* name) const { return *m_music->find(name); }

    // A time update of one frame of that many real seconds.
    static X_TimeUpdate frame(float seconds)
    {
        X_TimeUpdate time;
        time.set(0.0f, 0.0f, 1.0f);
        time.advance(seconds);
        return time;
    }
    // Mixes that many frames of output; every playing sound advances by as much.
    static void mixFrames(int frames) { (void)S_Test::mix(frames); }
    // A memory file as a save game gives it: written, saved as "saved.dfs" in the scratch folder and loaded back,
    // so that errors name it.
    std::unique_ptr<O_MemoryFile> savedFile(const std::function<void(O_MemoryFile&)>& write) const
    {
        O_MemoryFile out;
        write(out);
        const std::string path = m_db.path() + "/saved.dfs";
        EXPECT_EQ(out.save(path.c_str()), 1);
        return std::make_unique<O_MemoryFile>(path.c_str());
    }

    // What a dump writes to the dump printer and to the verbose output while the capture lives.
    class DumpCapture final : public X_VerboseObjectInterface
    {
    public:
        DumpCapture()
        {
            X_Dump::setSink(this);
            verbose().clear();
            m_previous = Sys.setVerboseCallback([](const char* text) { verbose() += text; });
        }
        ~DumpCapture() override
        {
            Sys.setVerboseCallback(m_previous);
            X_Dump::setSink(nullptr);
        }
        DumpCapture(const DumpCapture&) = delete;
        DumpCapture& operator=(const DumpCapture&) = delete;

        void print(const char* text) override { printed += text; }
        static std::string& verbose()
        {
            static std::string text;
            return text;
        }
        std::string printed;

    private:
        O_System::VerboseCallback m_previous = nullptr;
    };

    ScratchDatabase m_db;
    std::unique_ptr<X_SharedDBSurfaceMaterialContainer> m_materials;
    std::unique_ptr<X_SharedDBSoundCategoryContainer> m_categories;
    std::unique_ptr<X_SharedDBMusicContainer> m_music;

private:
    // One file of a variant, with the keys the tests vary.
    struct File
    {
        const char* name;
        const char* itemsToCache = "1";
        const char* pitch = "8000";
        const char* random = "0";
        const char* looping = "0";
        bool positioned = false;
    };
    static std::string soundFile(const File& f)
    {
        return std::string("[sound]\n{\nfilename = ") + f.name + "\nvolume = 0.8\npitch = " + f.pitch +
               "\nrandom = " + f.random +
               "\nstreamed = 0\n3Dsound = " + (f.positioned ? "1\nfalloff = 25\nhotspot = 3" : "0") +
               "\nlooping = " + f.looping + "\npriority = 1\nItemsToCache = " + f.itemsToCache +
               "\nFrequencyScaling = 1\n}\n";
    }
    static std::string sound(const char* name, const std::string& defaults, const std::string& rest = "",
                             const char* properties = "")
    {
        return std::string("[") + name + "]\n{\n" +
               (*properties ? std::string("[properties]\n{\n") + properties + "}\n" : "") + "[default]\n{\n" +
               defaults + "}\n" + rest + "}\n";
    }

    void wav(const char* name, int frames, int rate = kRate) const
    {
        SoundWriter::writeWav(m_db.path() + "/" + name, rate, 1, 16,
                              std::vector<float>(static_cast<std::size_t>(frames), 0.5f));
    }
    void ogg(const char* name) const
    {
        SoundWriter::writeOggVorbis(m_db.path() + "/Music/" + name, kRate, 1,
                                    std::vector<float>(static_cast<std::size_t>(kRate / 4), 0.25f));
    }

    void writeDatabase()
    {
        m_db.write("Materials.txt", materialBlock("default") + materialBlock("metal"));
        std::filesystem::create_directories(m_db.path() + "/Sounds");
        std::filesystem::create_directories(m_db.path() + "/Music");
        for (const char* name : {"Sounds/click.wav", "Sounds/loop.wav", "Sounds/step1.wav", "Sounds/step2.wav",
                                 "Sounds/metal.wav", "Sounds/door.wav"}) {
            wav(name, kClickFrames);
        }
        wav("Sounds/half.wav", kClickFrames, 44100);
        m_db.write("Sounds/Interface.txt",
                   sound("Click", soundFile({"click.wav", "3"})) + sound("Twin", soundFile({"click.wav", "2"})) +
                       sound("Half", soundFile({"half.wav", "1", "22050"})) +
                       sound("Wobble", soundFile({"click.wav", "0", "8000", "0.5"})) +
                       sound("Loop", soundFile({"loop.wav", "1", "8000", "0", "1"})) +
                       sound(kLongEffect, soundFile({"click.wav", "0"})) +
                       sound("Adult", soundFile({"click.wav"}), "", "AdultContent = 1\n") +
                       sound("Never", soundFile({"click.wav"}), "", "probability = 0\n") +
                       sound("Steps", soundFile({"step1.wav"}) + soundFile({"step2.wav"}),
                             "[material]\n{\n[general]\n{\nname = metal\n}\n" + soundFile({"metal.wav"}) + "}\n"));
        m_db.write("Sounds/World.txt", sound("Door", soundFile({"door.wav", "2", "8000", "0", "0", true})) +
                                           sound("Hum", soundFile({"loop.wav", "2", "8000", "0", "1", true})));
        ogg("calm.ogg");
        ogg("storm.ogg");
        ogg("fanfare.ogg");
        m_db.write("Music/Music.txt", "[Calm]\n{\nFilename = calm.ogg\nFadeInTime = 2\nLooping = 1\n}\n"
                                      "[Storm]\n{\nFilename = storm.ogg\nFadeInTime = 0\nLooping = 1\n}\n"
                                      "[Fanfare]\n{\nFilename = fanfare.ogg\nFadeInTime = 1\nLooping = 0\n}\n");
    }
};
