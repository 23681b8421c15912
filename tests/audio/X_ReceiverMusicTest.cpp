/*
 * Checks how a music receiver moves tracks through three slots: the one playing, the one fading in
 * over it and the one waiting behind that fade. The tests request tracks by name, directly or
 * through a parsed message line, then advance the receiver with updates of a fixed frame time and
 * compare the files and volumes in the slots. Saved state is written to and loaded from
 * O_MemoryFile chunks. A refused track or chunk must leave the slots and the reported music name
 * as they were.
 */
#include "audio/X_ReceiverMusic.h"
#include "tests/audio/AudioFixture.h"
#include "tests/audio/AudioTestReceiver.h"

#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"

#include "O_Memory.h"
#include "O_MemoryFile.h"
#include "S_Exception.h"
#include "S_Sound.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {
class XReceiverMusicTest : public AudioFixture
{
protected:
    // Seconds per update at 30 updates a second, so a fade of 2 s takes about 60 updates.
    static constexpr float kFrame = 1.0f / 30.0f;

    // An empty name passes a null track without a lookup in m_music; the tests use it to stop all
    // music and to reset the receiver.
    void play(const char* name) { m_receiver.playMusic(name, name[0] ? m_music->find(name) : nullptr); }
    void frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            m_receiver.update(frame(kFrame));
        }
    }
    // The file a slot plays, "" for an empty slot.
    static std::string fileOf(const S_Sound* sound)
    {
        return sound ? std::filesystem::path(sound->getFileName()).filename().string() : "";
    }

    // Must stay declared before m_mode, which is built from its raw pointer. Members are destroyed
    // in reverse order, so the receiver goes first and the audio outlives it.
    std::unique_ptr<X_AudioImplementation> m_audio = makeAudio();
    AudioTestReceiver m_mode{m_audio.get()};
    X_ReceiverMusic& m_receiver = m_mode;
};

TEST_F(XReceiverMusicTest, requestsMoveThroughTheSlotsWithoutBreakingARunningFade)
{
    struct Row
    {
        const char* name;
        std::vector<const char*> requests;
        // Updates run after the last request; with 0 the slots are examined before any time
        // passes.
        int frames;
        const char* current;
        const char* fading;
        const char* queued;
    };
    // The 35 updates make 35/30, about 1.17 s. That is enough for Fanfare's fade to end but not
    // for the 2 s fade of Calm that follows, so Calm is still found in the fading slot.
    const Row rows[] = {
        {"the first music plays at once", {"Calm"}, 0, "calm.ogg", "", ""},
        {"the name of the current music again", {"Calm", "CALM"}, 0, "calm.ogg", "", ""},
        {"a second fades in over the first", {"Calm", "Fanfare"}, 0, "calm.ogg", "fanfare.ogg", ""},
        {"a third waits behind the fade", {"Calm", "Fanfare", "Storm"}, 0, "calm.ogg", "fanfare.ogg", "storm.ogg"},
        {"the last request replaces the waiting one",
         {"Calm", "Fanfare", "Storm", "Calm"},
         0,
         "calm.ogg",
         "fanfare.ogg",
         "calm.ogg"},
        {"when the fade ends the waiting music fades in",
         {"Storm", "Fanfare", "Calm"},
         35,
         "fanfare.ogg",
         "calm.ogg",
         ""},
        {"no fade time swaps at the first update", {"Calm", "Storm"}, 1, "storm.ogg", "", ""},
        {"an empty name stops every music at once", {"Calm", "Fanfare", "Storm", ""}, 0, "", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // All rows share one receiver, so the slots filled by the previous row are emptied first.
        play("");
        for (const char* request : row.requests) {
            play(request);
        }
        frames(row.frames);
        EXPECT_EQ(fileOf(m_receiver.getCurrent()), row.current);
        EXPECT_EQ(fileOf(m_receiver.getFading()), row.fading);
        EXPECT_EQ(fileOf(m_receiver.getQueued()), row.queued);
        if (m_receiver.getCurrent()) {
            EXPECT_TRUE(m_receiver.getCurrent()->isSoundPlaying());
        }
        // Before the first update a fading track is already in its slot but inaudible, while the
        // current one keeps full volume.
        if (row.frames == 0 && m_receiver.getFading()) {
            EXPECT_EQ(m_receiver.getFading()->getVolume(), 0.0f) << "silent until the fade starts";
            EXPECT_EQ(m_receiver.getCurrent()->getVolume(), 1.0f);
        }
    }
}

TEST_F(XReceiverMusicTest, aFadeMovesByTheFrameTimeAndSwapsOnTheFirstUpdateThatStartsAtItsEnd)
{
    play("Storm");
    const S_Sound* storm = m_receiver.getCurrent();
    play("Calm"); // 2 s
    const S_Sound* calm = m_receiver.getFading();
    float elapsed = 0.0f;
    int update = 0;
    for (; elapsed < 2.0f; ++update) {
        m_receiver.update(frame(kFrame));
        ASSERT_EQ(m_receiver.getCurrent(), storm) << "update " << update;
        // Here update counts the updates before this one, so the volumes reflect the time before
        // this frame was added: the first update leaves Calm at 0, and update 30 gives both tracks
        // 0.5.
        EXPECT_NEAR(calm->getVolume(), update / 60.0f, 1e-4f) << "about 1/60 a frame";
        EXPECT_NEAR(storm->getVolume(), 1.0f - update / 60.0f, 1e-4f);
        EXPECT_TRUE(calm->isSoundPlaying());
        elapsed += kFrame;
    }
    // A thirtieth is not exact in float, so the sum may reach 2.0 one update early or late.
    EXPECT_NEAR(update, 60, 1) << "2 s at 30 updates a second";
    // Reaching 2 s does not swap by itself. This further update makes Calm current, empties the
    // fading slot and sets the elapsed time back to 0.
    m_receiver.update(frame(kFrame));
    EXPECT_EQ(m_receiver.getCurrent(), calm);
    EXPECT_EQ(m_receiver.getFading(), nullptr);
    EXPECT_EQ(calm->getVolume(), 1.0f);
    EXPECT_EQ(m_receiver.getElapsed(), 0.0f);
}

TEST_F(XReceiverMusicTest, aMusicFileThatCannotBeOpenedIsRefusedNamingItAndChangesNothing)
{
    play("Storm");
    play("Fanfare");
    // Calm has not been requested yet in this test, so its file is first needed by the play below.
    std::filesystem::remove(m_db.path() + "/Music/calm.ogg");
    expectFailure<S_Exception>([&] { play("Calm"); }, {"calm.ogg"});
    // Counted after one refused attempt, so whatever that first attempt leaves allocated is not
    // mistaken for a leak. The second attempt must balance its own allocations.
    const std::int64_t outstanding = O_Memory::getNewCount() - O_Memory::getDeleteCount();
    const S_Sound* current = m_receiver.getCurrent();
    const S_Sound* fading = m_receiver.getFading();
    EXPECT_NE(failureOf([&] { play("Calm"); }), nullptr);
    EXPECT_EQ(O_Memory::getNewCount() - O_Memory::getDeleteCount(), outstanding) << "the sound made for it is freed";
    EXPECT_EQ(m_receiver.getCurrent(), current);
    EXPECT_EQ(m_receiver.getFading(), fading);
    EXPECT_EQ(m_receiver.getQueued(), nullptr);
    // The name follows the last accepted request, not the current slot, where Storm still plays.
    EXPECT_EQ(m_receiver.getMusicName(), "Fanfare");
}

TEST_F(XReceiverMusicTest, theModesHandlerPlaysTheMusicALineNames)
{
    const X_MessagePointer calm(X_Message::parseText("AudioTestReceiver->A_PlayMusic( Calm );"));
    X_MessageQueue::send(calm.get(), X_ObjectID());
    EXPECT_EQ(fileOf(m_receiver.getCurrent()), "calm.ogg");
    // The quoted empty argument reaches the handler as an empty name, which stops the music.
    const X_MessagePointer stop(X_Message::parseText("AudioTestReceiver->A_PlayMusic( \"\" );"));
    X_MessageQueue::send(stop.get(), X_ObjectID());
    EXPECT_EQ(m_receiver.getCurrent(), nullptr);
}

TEST_F(XReceiverMusicTest, aLoadedNameStartsItsMusicAtOnceUnlessItPlaysAlready)
{
    struct Row
    {
        const char* name;
        const char* saved;
        const char* current;
    };
    const Row rows[] = {
        {"another music", "Fanfare", "fanfare.ogg"},
        {"no music", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        play("");
        // No update runs after these requests, so Calm is current and Storm still sits in the
        // fading slot; the load has to clear both.
        play("Calm");
        play("Storm");
        const auto file = savedFile([&](O_MemoryFile& f) {
            // A valid music chunk has version 1 and holds one string, the name of the track.
            f.createChunk(0, 1);
            f << std::os(row.saved);
            f.closeChunk();
        });
        m_receiver.load(*file);
        EXPECT_EQ(fileOf(m_receiver.getCurrent()), row.current);
        EXPECT_EQ(m_receiver.getFading(), nullptr) << "at full volume, no fade";
        if (m_receiver.getCurrent()) {
            EXPECT_EQ(m_receiver.getCurrent()->getVolume(), 1.0f);
            EXPECT_TRUE(m_receiver.getCurrent()->isSoundPlaying());
        }
    }

    play("");
    play("Calm");
    // Moves the track off position 0, so that a restart by the load would show.
    mixFrames(500);
    const S_Sound* playing = m_receiver.getCurrent();
    // Nothing is mixed between this reading and the check after the load, so the two positions
    // must match exactly.
    const unsigned position = playing->getPlayingPosition();
    ASSERT_GT(position, 0u);
    const auto file = savedFile([&](O_MemoryFile& f) { m_receiver.save(f); });
    m_receiver.load(*file);
    EXPECT_EQ(m_receiver.getCurrent(), playing) << "the same music plays on";
    EXPECT_EQ(playing->getPlayingPosition(), position) << "without a restart";
}

TEST_F(XReceiverMusicTest, aRefusedChunkNamesTheFileAndChangesNothing)
{
    play("Calm");
    const S_Sound* playing = m_receiver.getCurrent();
    // The contents of the chunk start at byte 12, so this one ends just where the name should
    // begin.
    const auto empty = savedFile([](O_MemoryFile& f) {
        f.createChunk(0, 1);
        f.closeChunk();
    });
    expectFailure<O_MemoryFileException_WrongChunk>([&] { m_receiver.load(*empty); },
                                                    {"saved.dfs: music-receiver chunk: music at byte 12 does not fit"});
    // Storm is a known track, so the version alone is the ground for refusal.
    const auto newer = savedFile([](O_MemoryFile& f) {
        f.createChunk(0, 2);
        f << std::os("Storm");
        f.closeChunk();
    });
    expectFailure<O_MemoryFileException_WrongChunk>([&] { m_receiver.load(*newer); }, {"saved.dfs", "version 2"});
    EXPECT_EQ(m_receiver.getCurrent(), playing);
    EXPECT_EQ(m_receiver.getMusicName(), "Calm");
    // Music the content lacks would stop what plays and be written back by the next save.
    const auto gone = savedFile([](O_MemoryFile& f) {
        f.createChunk(0, 1);
        f << std::os("Gone");
        f.closeChunk();
    });
    expectFailure<O_MemoryFileException_WrongChunk>(
        [&] { m_receiver.load(*gone); },
        {"saved.dfs: music-receiver chunk: music at byte 12 names \"Gone\", which the content lacks"});
    EXPECT_EQ(m_receiver.getCurrent(), playing);
    EXPECT_EQ(m_receiver.getMusicName(), "Calm");
}
} // namespace
