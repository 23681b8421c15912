/*
 * Checks the life of the audio object and the state its instances share: the two global volumes,
 * the shared sound factories and the instance count. The first audio made reads the volumes from a
 * profile store and the last one to go writes them back, so the tests use scopes and resets to
 * decide when each happens. Tests that look at stored values make their AudioProfile before any
 * audio, so the store is in place for the read and still there for the write. The later tests
 * drive two audios side by side and compare the factory dumps as exact text.
 */
#include "audio/X_AudioImplementation.h"
#include "tests/audio/AudioFixture.h"
#include "tests/audio/AudioTestReceiver.h"

#include "audio/X_AudioMessage.h"
#include "audio/X_Sound.h"
#include "messages/X_Dump.h"
#include "messages/X_Message.h"
#include "messages/X_ObjectIDImplementation.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchDir.h"

#include "O_System.h"
#include "S_Listener.h"
#include "Win32_ProfileStore.h"

#include <afxwin.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace {
// A profile store of the test's own, reached through an application object with the game's key.
class AudioProfile
{
public:
    AudioProfile() { m_app.SetRegistryKey("Orrery Entertainment"); }

    void write(const char* name, int value)
    {
        m_app.WriteProfileInt(X_AudioImplementation::kSettingsSection, name, value);
    }
    // The stored integer, or null when there is none.
    std::optional<int> read(const char* name)
    {
        // GetProfileInt returns its default when the entry is absent, so a number that no test
        // stores marks absence. A stored 123456789 would read as null too.
        constexpr int kAbsent = 123456789;
        const int value = static_cast<int>(m_app.GetProfileInt(X_AudioImplementation::kSettingsSection, name, kAbsent));
        return value == kAbsent ? std::nullopt : std::optional<int>(value);
    }

private:
    // The order of these members matters: m_env takes its value from m_dir, so the directory is
    // built first. Destruction runs in reverse, so the directory outlives the application object
    // and the environment setting.
    ScratchDir m_dir;
    ScopedEnvironment m_env{Win32_ProfileStore::kFolderVariable, m_dir.path().c_str()};
    CWinApp m_app{"Duskfall"};
};

class XAudioImplementationTest : public AudioFixture
{
};

// A stored integer from 0 to 10000 is divided by 10000, so 2500 is read as 0.25. The out-of-range
// values -5 and 10001 both give full volume, while an absent entry leaves the volume that was
// already set.
TEST_F(XAudioImplementationTest, theFirstAudioReadsTheVolumesOfTheProfile)
{
    struct Row
    {
        const char* name;
        std::optional<int> stored;
        float expected;
    };
    const Row rows[] = {
        {"ten-thousandths", 2500, 0.25f}, {"below 0", -5, 1.0f},
        {"above 10000", 10001, 1.0f},     {"the whole range", 10000, 1.0f},
        {"missing", std::nullopt, 0.75f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new store for each row keeps one row's values from reaching the next. The audio is
        // declared later and so goes first, which sends its closing write to this row's store.
        AudioProfile profile;
        if (row.stored) {
            profile.write("Effects Volume", *row.stored);
            profile.write("Music Volume", *row.stored);
        }
        // 0.75 is what the "missing" row expects and no other row does, so a load that did nothing
        // would fail the other four.
        X_AudioImplementation::setGlobalEffectsVolume(0.75f);
        X_AudioImplementation::setGlobalMusicVolume(0.75f);
        {
            const auto audio = makeAudio();
            EXPECT_FLOAT_EQ(X_AudioImplementation::getGlobalEffectsVolume(), row.expected);
            EXPECT_FLOAT_EQ(X_AudioImplementation::getGlobalMusicVolume(), row.expected);
            EXPECT_FLOAT_EQ(S_Listener::getGlobalEffectsVolume(), row.expected) << "the library plays at it";
            EXPECT_FLOAT_EQ(S_Listener::getGlobalMusicVolume(), row.expected);
        }
    }
}

// The volume is multiplied by 10000 and rounded to the nearest integer: 0.33333 gives 3333.3 and
// is stored as 3333, while 0.99996 gives 9999.6 and is stored as 10000, where cutting the fraction
// would give 9999.
TEST_F(XAudioImplementationTest, theLastAudioWritesTheVolumesRounded)
{
    const std::pair<float, int> rows[] = {{0.33333f, 3333}, {0.5f, 5000}, {0.99996f, 10000}};
    for (const auto& [volume, stored] : rows) {
        SCOPED_TRACE(volume);
        AudioProfile profile;
        {
            // This is the only audio alive, so the end of the inner scope is what triggers the
            // write. The reads below have to come after it.
            const auto audio = makeAudio();
            X_AudioImplementation::setGlobalEffectsVolume(volume);
            X_AudioImplementation::setGlobalMusicVolume(volume);
        }
        EXPECT_EQ(profile.read("Effects Volume"), stored);
        EXPECT_EQ(profile.read("Music Volume"), stored);
    }
}

TEST_F(XAudioImplementationTest, theSharedAudioLivesFromTheFirstAudioToTheLast)
{
    AudioProfile profile;
    auto first = makeAudio();
    auto second = makeAudio();
    X_AudioImplementationShared* shared = first->getShared();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(second->getShared(), shared);
    EXPECT_EQ(X_AudioImplementation::getInstanceCount(), 2);
    EXPECT_NE(first->getListener(), second->getListener()) << "a listener per mode";
    // The shared object is registered under a fixed name. The lookup finds it while an audio lives
    // and fails once the last one has gone, as the end of this test checks.
    X_ObjectID named;
    ASSERT_TRUE(X_ObjectIDImplementationBase::getObjectID(X_AudioImplementationShared::kObjectName, named));
    EXPECT_EQ(named, shared->getObjectID());

    X_AudioImplementation::setGlobalEffectsVolume(0.25f);
    // Dropping one of two audios must leave the shared object, the volumes and the store
    // untouched; only the count going from 1 to 0 ends them.
    first.reset();
    EXPECT_EQ(second->getShared(), shared);
    EXPECT_EQ(profile.read("Effects Volume"), std::nullopt) << "written once, at the end";
    EXPECT_FLOAT_EQ(X_AudioImplementation::getGlobalEffectsVolume(), 0.25f);

    second.reset();
    EXPECT_EQ(X_AudioImplementation::getInstanceCount(), 0);
    EXPECT_EQ(profile.read("Effects Volume"), 2500);
    // This test never sets the music volume, so 5000 shows that it stood at 0.5 when the last
    // audio ended.
    EXPECT_EQ(profile.read("Music Volume"), 5000);
    EXPECT_FALSE(X_ObjectIDImplementationBase::getObjectID(X_AudioImplementationShared::kObjectName, named));
}

// An audio whose volumes cannot be read once it is told so.
class FailingAudio final : public X_AudioImplementation
{
public:
    using X_AudioImplementation::X_AudioImplementation;
    // Raises before the base class reads anything. While the base constructor runs, virtual calls
    // go to the base class's own version, so this override cannot act during construction. That is
    // why the test deinitialises a finished object and calls init on it again.
    void loadVolumes() override
    {
        if (fail) {
            O_Exception::raise<O_Exception>("the profile cannot be read");
        }
        X_AudioImplementation::loadVolumes();
    }
    bool fail = false;
};

TEST_F(XAudioImplementationTest, anInitThatFailsLeavesTheAudioDeinitialisedAndTheProfileUnwritten)
{
    AudioProfile profile;
    FailingAudio audio(m_categories.get(), m_music.get());
    audio.deinit();
    // Stored only after deinit, because the end of the last audio writes the volumes and would
    // replace this value.
    profile.write("Effects Volume", 2500);
    audio.fail = true;
    EXPECT_NE(failureOf([&] { audio.init(m_categories.get(), m_music.get()); }), nullptr);
    EXPECT_FALSE(audio.isInitialised());
    EXPECT_EQ(audio.getShared(), nullptr);
    EXPECT_EQ(audio.getListener(), nullptr);
    EXPECT_FALSE(audio.getObjectID().isValid());
    EXPECT_EQ(X_AudioImplementation::getInstanceCount(), 0);
    X_ObjectID named;
    EXPECT_FALSE(X_ObjectIDImplementationBase::getObjectID(X_AudioImplementationShared::kObjectName, named));
    EXPECT_EQ(profile.read("Effects Volume"), 2500) << "the stored volume is not overwritten";

    audio.fail = false;
    // The same object can be initialised again after a failure, and it now reads the 2500 that the
    // failed attempt left alone.
    audio.init(m_categories.get(), m_music.get());
    EXPECT_TRUE(audio.isInitialised());
    EXPECT_FLOAT_EQ(X_AudioImplementation::getGlobalEffectsVolume(), 0.25f);
}

TEST_F(XAudioImplementationTest, theListenersOperationsReachEverySoundOfItsModeAndNoOther)
{
    const auto mine = makeAudio();
    const auto other = makeAudio();
    AudioTestReceiver myMode(mine.get());
    AudioTestReceiver otherMode(other.get());
    X_AudioMessage_PlaySound loop("Interface", "Loop");
    myMode.playSound(loop);
    myMode.playSound(loop);
    otherMode.playSound(loop);
    // Two starts of the same looping 2D sound give two instances, so each operation below has to
    // reach more than the first sound in the list.
    ASSERT_EQ(myMode.getSounds().getChildCount(), 2);
    const X_Sound* othersSound = otherMode.getSounds().getFirstChild();

    struct Row
    {
        const char* name;
        std::function<void(X_AudioImplementation&)> operation;
        bool advances;
        bool plays;
        std::optional<bool> heard; // whether the mixer hears it, where that is defined
    };
    // The rows run in order on the same sounds, each starting from the state the last one left:
    // resume undoes pause and unmute undoes mute. Stop comes last because nothing here starts the
    // sounds again. A paused sound still counts as playing, and a muted one goes on advancing.
    const Row rows[] = {
        {"pause", [](X_AudioImplementation& a) { a.pause(false); }, false, true, std::nullopt},
        {"resume", [](X_AudioImplementation& a) { a.resume(); }, true, true, true},
        {"mute", [](X_AudioImplementation& a) { a.mute(); }, true, true, false},
        {"unmute", [](X_AudioImplementation& a) { a.unmute(); }, true, true, true},
        {"stop", [](X_AudioImplementation& a) { a.stop(); }, false, false, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.operation(*mine);
        // Positions are taken after the operation and just before mixing, so a difference can come
        // only from the frames mixed in between.
        std::vector<unsigned> before;
        for (const X_Sound* s = myMode.getSounds().getFirstChild(); s; s = s->getNextSibling()) {
            before.push_back(s->getPlayingPosition());
        }
        const unsigned otherBefore = othersSound->getPlayingPosition();
        mixFrames(100);
        std::size_t i = 0;
        // The index runs in step with the list, which must still hold the same sounds in the same
        // order as when the positions were stored.
        for (const X_Sound* s = myMode.getSounds().getFirstChild(); s; s = s->getNextSibling(), ++i) {
            EXPECT_EQ(s->getPlayingPosition() != before[i], row.advances);
            EXPECT_EQ(s->isSoundPlaying(), row.plays);
            if (row.heard) {
                // A priority above zero stands for being heard: mute brings it to zero although
                // the position moves on.
                EXPECT_EQ(s->getInternalPriority() > 0.0f, *row.heard);
            }
        }
        EXPECT_NE(othersSound->getPlayingPosition(), otherBefore) << "the other mode plays on";
        EXPECT_GT(othersSound->getInternalPriority(), 0.0f);
    }
}

TEST_F(XAudioImplementationTest, theFactoryDumpListsBothKindsWithTheirTotals)
{
    const auto audio = makeAudio();
    AudioTestReceiver receiver(audio.get());
    for (const char* line : {"AudioTestReceiver->A_PlaySound( Interface, Click );",
                             "AudioTestReceiver->A_Play3DSound( World, Door, \"\" );"}) {
        // Parsing alone makes the factory for the sound it names. The message is released at once
        // because only that factory is needed.
        X_Message::release(X_Message::parseText(line));
    }
    X_AudioImplementationShared::Factory2D& click = audio->getShared()->find2DFactory(&sound("Interface", "Click"));
    // The four sounds are never handed back, so Click is dumped with 4 of 4 in use. Nothing takes
    // a Door sound, which is dumped with 0 of 2.
    for (int i = 0; i < 4; ++i) {
        click.getSound("default", 0);
    }

    std::string printed;
    {
        DumpCapture dump;
        audio->dumpFactories();
        printed = dump.printed;
    }
    EXPECT_EQ(printed, "X_SoundFactory2D dump\n"
                       "=====================\n"
                       "[Click]\n"
                       "  [default]\n"
                       "      4/  4/ +1 click.wav\n"
                       "      4/  4 - Total 1 entries\n"
                       "\n"
                       "X_SoundFactory3D dump\n"
                       "=====================\n"
                       "[Door]\n"
                       "  [default]\n"
                       "      0/  2/ -2 door.wav\n"
                       "      0/  2 - Total 1 entries\n"
                       "\n"
                       "\n");
    // The second form holds the same figures separated by commas. In both rows the sort figure is
    // the size of the delta without its sign: 1 for +1 and 2 for -2.
    EXPECT_EQ(DumpCapture::verbose(), "\nX_SoundFactory2D dump\n"
                                      "=====================\n"
                                      "Sort,Name,Material,Alloc,Total,PreCacheDelta,Filename\n"
                                      "  1,Click,default,  4,  4, +1,click.wav\n"
                                      "\nX_SoundFactory3D dump\n"
                                      "=====================\n"
                                      "SortByThis,Name,Material,Alloc,Total,PreCacheDelta,Filename\n"
                                      "  2,Door,default,  0,  2, -2,door.wav\n"
                                      "\n");
}
} // namespace
