// One A_PlaySound handled by a mode whose sound's pool is warm: the send of the parsed line, the delivery to the
// mode, the draws of the play decision and the file, the instance taken from the free list, set up and played,
// and its release back to the free list. Goal: under 5 microseconds, with no allocation once warm (the counter
// "allocations" is per iteration).

#include "audio/X_AudioImplementation.h"
#include "audio/X_AudioMessage.h"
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
#include "S_Test.h"

#include <benchmark/benchmark.h>

#include <memory>

// The rooms a positioned sound may stand in report to the loading screen of the modes, which this program does not
// link.
void stepLoadingScreen(const char*, float)
{}
void stepLoadingScreenItem(const char*, int, int)
{}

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
void BM_PlaySoundFromWarmPool(benchmark::State& state)
{
    S_Test::useManualMixing(8, 44100);
    try {
        const O_FileDirectoryChange database(DF_CONTENT_DIR "/data/SharedDB");
        const X_SharedDBSurfaceMaterialContainer materials(".", "Materials.txt");
        X_SharedDBSoundCategoryContainer categories("Sounds", materials);
        X_SharedDBMusicContainer music("Music", "Music.txt");
        X_AudioImplementation audio(&categories, &music);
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
} // namespace
