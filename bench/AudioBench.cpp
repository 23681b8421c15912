// One A_PlaySound handled by a mode whose sound's pool is warm: the send of the parsed line, the delivery to the
// mode, the draws of the play decision and the file, the instance taken from the free list, set up and played,
// and its release back to the free list. Goal: under 5 microseconds, with no allocation once warm (the counter
// "allocations" is per iteration).
//
// A busy level's positioned sounds: 32 3D voices of the door's sound, each at its own place around the ear, one
// S_Listener::update (every sound's position sampled) and the mix of 1/30 s of output at 44.1 kHz. Goal: under
// 0.5 ms of CPU.

#include "audio/X_AudioImplementation.h"
#include "audio/X_AudioImplementationShared.h"
#include "audio/X_AudioMessage.h"
#include "audio/X_Receiver3DSound.h"
#include "audio/X_ReceiverMusic.h"
#include "audio/X_ReceiverSound.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"
#include "shareddb/X_SharedDBMusic.h"
#include "shareddb/X_SharedDBSound.h"
#include "shareddb/X_SharedDBSurfaceMaterial.h"

#include "O_Exception.h"
#include "O_File.h"
#include "O_Memory.h"
#include "S_Listener.h"
#include "S_Test.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {
// A mode as the audio sees it: its sound part, registered under a name.
class BenchMode final : public X_ReceiverSound
{
public:
    explicit BenchMode(X_AudioInterface* audio) : X_ReceiverSound(audio)
    {
        auto& pool = X_ObjectIDImplementation<BenchMode>::instance();
        m_id = pool.allocateID(this);
        pool.setName(m_id.getObjectNumber(), "BenchMode");
    }
    ~BenchMode() override { X_ObjectIDImplementation<BenchMode>::instance().freeID(m_id); }

private:
    X_ObjectID m_id;
};
} // namespace

X_REGISTER_MESSAGE_RECEIVER(BenchMode, X_AudioMessage_PlaySound, &X_ReceiverSound::playSound,
                            &X_ReceiverSound::checkPlaySound);

namespace {
// The staged sample database's sounds and one audio over them, read from the database's folder.
struct BenchAudio
{
    const O_FileDirectoryChange database{DF_CONTENT_DIR "/data/SharedDB"};
    const X_SharedDBSurfaceMaterialContainer materials{".", "Materials.txt"};
    X_SharedDBSoundCategoryContainer categories{"Sounds", materials};
    X_SharedDBMusicContainer music{"Music", "Music.txt"};
    X_AudioImplementation audio{&categories, &music};
};

void BM_PlaySoundFromWarmPool(benchmark::State& state)
{
    S_Test::useManualMixing(8, 44100);
    try {
        BenchAudio bench;
        X_AudioImplementation& audio = bench.audio;
        BenchMode mode(&audio);
        const X_MessagePointer line(X_Message::parseText("BenchMode->A_PlaySound( Interface, KeyPress );"));
        const auto once = [&] {
            X_MessageQueue::send(line.get(), X_ObjectID());
            mode.getSounds().getFirstChild()->release();
        };
        for (int i = 0; i < 16; ++i) {
            once(); // the message pool and the listener's list reach their size
        }
        const std::int64_t allocations = O_Memory::getNewCount();
        for (auto _ : state) {
            once();
        }
        state.counters["allocations"] = benchmark::Counter(static_cast<double>(O_Memory::getNewCount() - allocations),
                                                           benchmark::Counter::kAvgIterations);
    } catch (O_Exception* error) {
        state.SkipWithError(error->getErrorMessage());
    }
}
BENCHMARK(BM_PlaySoundFromWarmPool)->Unit(benchmark::kMicrosecond);

// A level object standing wherever it is moved, with no parts of its own.
class BenchCarrier final : public X_Receiver3DSound
{
public:
    explicit BenchCarrier(X_AudioInterface* audio) : X_Receiver3DSound(audio) {}
    bool hasAttachmentPoint(const char* name) override { return name[0] == '\0'; }
    void getReceiverPlacement(X_LevelRuntimeRoom*& room, M_Matrix4x3Template<float>& transform) override
    {
        room = nullptr;
        transform = m_place;
    }
    M_Matrix4x3Template<float> getAttachmentTransform(const char*) override { return {}; }
    void moveTo(const M_Vector3Template<float>& position) { m_place.t = position; }

private:
    M_Matrix4x3Template<float> m_place;
};

void BM_Mix32PositionedVoices(benchmark::State& state)
{
    constexpr int kVoices = 32;
    S_Test::useManualMixing(kVoices, 44100);
    try {
        BenchAudio bench;
        X_AudioImplementation& audio = bench.audio;
        audio.getListener()->setActive();
        std::vector<std::unique_ptr<BenchCarrier>> carriers;
        for (int i = 0; i < kVoices; ++i) {
            auto carrier = std::make_unique<BenchCarrier>(&audio);
            const float angle = 0.19635f * static_cast<float>(i);
            const float distance = 1.0f + 0.6f * static_cast<float>(i);
            carrier->moveTo({distance * std::cos(angle), 0.5f, distance * std::sin(angle)});
            X_AudioMessage_Play3DSound message;
            message.setCategoryName("World");
            message.setEffectName("DoorOpen");
            X_AudioImplementationShared::prepare3DSound(*audio.getShared(), message);
            carrier->play3DSound(message);
            carriers.push_back(std::move(carrier));
        }
        for (auto _ : state) {
            S_Listener::update();
            benchmark::DoNotOptimize(S_Test::mix(44100 / 30));
            state.PauseTiming();
            // Every voice goes on from its start, so that each iteration mixes 32 of them.
            for (const auto& carrier : carriers) {
                if (X_SoundOmni* sound = carrier->getSounds().getFirstChild()) {
                    sound->restart();
                }
            }
            state.ResumeTiming();
        }
    } catch (O_Exception* error) {
        state.SkipWithError(error->getErrorMessage());
    }
}
BENCHMARK(BM_Mix32PositionedVoices)->Unit(benchmark::kMillisecond);
} // namespace
