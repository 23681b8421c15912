/*
 * Steps an X_AnimationMessagePlayer over animations with known message frames and checks what the
 * receivers journal: which frames were sent, to whom, in what order and with what lag. The first
 * fixture sets the timing by hand through setAnimationAt; the last one loads keyframe files and
 * lets the player take the timing from the object. A case puts the player on an animation, calls
 * update, then drains the shared journal with deliveries, since entries left there would count in
 * the next check. Message lists sit in a shared cache and must be given back before the base
 * TearDown counts them.
 */
#include "animationmessages/X_AnimationMessagePlayer.h"

#include "animationmessages/X_AnimationMessageList.h"
#include "animationmessages/X_AnimationMessages.h"
#include "kf2/KF_ObjectAnimation.h"
#include "messages/X_TimeUpdate.h"
#include "tests/animationmessages/AnimationMessageTestSupport.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/scripting/ScriptTestReceiver.h"
#include "tests/support/ScratchDir.h"
#include "tools/kfwriter/KFWriter.h"

#include "O_Exception.h"
#include "O_File.h"
#include "O_MemoryFile.h"
#include "O_Script.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {
using namespace animtest;

// At 20 frames a second a frame lasts 0.05 s, which is why the expected lags of neighbouring
// frames differ by 0.05.
constexpr float kRate = 20.0f;

// The frame doubles as the message's argument, because everyFrame and framed write the frame
// number into ST_Lagged(f).
struct Sent
{
    int frame;
    float lag;
};

void expectSent(const Journal& journal, const std::vector<Sent>& expected, const char* receiver = "Alice")
{
    // The sizes must match before the loop indexes the journal. A failed ASSERT leaves this helper
    // only, so the calling test still runs on to its next lines.
    ASSERT_EQ(journal.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(journal[i].receiver, receiver);
        EXPECT_EQ(journal[i].message, "ST_Lagged(" + std::to_string(expected[i].frame) + ")");
        EXPECT_NEAR(journal[i].lag, expected[i].lag, 1e-5f);
    }
}

// The saved bytes serve as a snapshot: two players, or one player at two moments, are taken as
// equal when save writes the same bytes for both.
std::string bytesOf(const X_AnimationMessagePlayer& player)
{
    O_MemoryFile out;
    player.save(out);
    return std::string(reinterpret_cast<const char*>(out.getData()), out.getSize());
}

// Alice owns a set of two animations at 20 frames a second: 1 with a message at each of 20 frames, 2 at each
// of 10.
class XAnimationMessagePlayerTest : public AnimationMessageTest
{
protected:
    // Members are built in the order they are declared, whatever the order here: Alice comes first
    // because the name table needs her object ID, and the set and the table come before the
    // messages parsed from them.
    XAnimationMessagePlayerTest()
        : m_set(readSet(animation(1, everyFrame(20)) + animation(2, everyFrame(10)))),
          m_names(namesOf({{"this", &m_alice}})), m_messages(*m_set, "Skins/Thug", m_names)
    {
        m_player.setOwnerID(m_alice.getObjectID());
        m_player.setOwner(&m_names);
    }
    void TearDown() override
    {
        // The fixture's members outlive TearDown, so the lists have to be released by hand before
        // the base class expects an empty cache.
        m_messages.release();
        AnimationMessageTest::TearDown();
    }

    // Follows the animation of frameCount frames, looping from loopStartFrame (= frameCount: no loop).
    void follow(int animation, float start, float frameCount, float loopStartFrame)
    {
        // setAnimationAt takes the length and the loop start in seconds but the count in frames.
        // For follow(2, 0.45f, 10, 2) that is a length of 0.5 s, a loop start of 0.1 s and a count
        // of 10.
        m_player.setAnimationAt(&m_messages, start, animation, frameCount / kRate, loopStartFrame / kRate, kRate,
                                frameCount);
    }

    ScriptTestReceiver m_alice{"Alice"};
    std::unique_ptr<X_SharedDBAnimationSet> m_set;
    X_MessageNameTable m_names;
    X_AnimationMessages m_messages;
    X_AnimationMessagePlayer m_player;
};

TEST_F(XAnimationMessagePlayerTest, aStepSendsThePassedFramesEachWithTheLagOfItsMoment)
{
    struct Row
    {
        const char* name;
        int animation;
        // The expected lag is lagBase minus the time from the start of the step to the frame. From
        // 0.25 with a base of 0.25, frame 6 at 0.3 s is 0.05 s into the step and gets 0.2.
        float frameCount, loopStartFrame, time, dt, lagBase;
        std::vector<Sent> expected;
        float timeAfter;
    };
    // A step covers its start but not its end. In "a wrap goes on from the loop start", 0.45 + 0.1
    // passes the end at 0.5 by 0.05, so the time becomes 0.1 + 0.05 = 0.15: frame 9 is sent, then
    // frame 2 at the moment of the wrap, while frame 3 at 0.15 waits for the next step. In "a wrap
    // past whole loops" the loop lasts 0.1 s, so the 0.22 s beyond the end are two whole loops and
    // 0.02 s, which gives 0.42.
    const Row rows[] = {
        {"frames 5 to 9, not 10",
         1,
         20,
         20,
         0.25f,
         0.25f,
         0.25f,
         {{5, 0.25f}, {6, 0.2f}, {7, 0.15f}, {8, 0.1f}, {9, 0.05f}},
         0.5f},
        {"a lag base of the caller's", 1, 20, 20, 0.25f, 0.1f, 1.0f, {{5, 1.0f}, {6, 0.95f}}, 0.35f},
        {"the last frame below the count", 2, 10, 10, 0.45f, 0.1f, 0.1f, {{9, 0.1f}}, 0.5f},
        {"from the frame count nothing", 2, 10, 10, 0.5f, 0.1f, 0.1f, {}, 0.5f},
        {"still before the start", 1, 20, 20, -0.3f, 0.2f, 0.2f, {}, -0.1f},
        {"across the start from frame 0", 1, 20, 20, -0.1f, 0.2f, 0.2f, {{0, 0.1f}, {1, 0.05f}}, 0.1f},
        {"a wrap goes on from the loop start", 2, 10, 2, 0.45f, 0.1f, 0.1f, {{9, 0.1f}, {2, 0.05f}}, 0.15f},
        {"a wrap to frame 0",
         2,
         10,
         0,
         0.4f,
         0.175f,
         0.175f,
         {{8, 0.175f}, {9, 0.125f}, {0, 0.075f}, {1, 0.025f}},
         0.075f},
        {"a wrap past whole loops",
         2,
         10,
         8,
         0.45f,
         0.27f,
         0.27f,
         {{9, 0.27f}, {8, 0.22f}, {9, 0.17f}, {8, 0.12f}, {9, 0.07f}, {8, 0.02f}},
         0.42f},
        {"a step of 0", 1, 20, 20, 0.25f, 0.0f, 0.0f, {}, 0.25f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // One player serves all rows, so each row sets the animation and the time anew and does
        // not depend on where the row before it ended.
        follow(row.animation, row.time, row.frameCount, row.loopStartFrame);
        // The 3.0 given to X_TimeUpdate shows up in no expected value: the player's time has to
        // follow from the row's start and dt.
        m_player.update(X_TimeUpdate(row.dt, 3.0f, 1.0f), row.lagBase);
        expectSent(deliveries(), row.expected);
        EXPECT_NEAR(m_player.getTime(), row.timeAfter, 1e-5f);
        EXPECT_EQ(m_player.getAnimationIndex(), row.animation);
    }
}

TEST_F(XAnimationMessagePlayerTest, stepsThatDoNotMeetTheFramesSendEachFrameOnceAcrossWraps)
{
    follow(2, 0.0f, 10, 0);
    // 0.07 s is no multiple of the 0.05 s frame, so step ends fall at changing places between
    // frames and a frame lost or doubled at a border would show.
    constexpr float kStep = 0.07f;
    for (int i = 0; i < 29; ++i) {
        m_player.update(X_TimeUpdate(kStep, static_cast<float>(i) * kStep, 1.0f), kStep);
    }
    const Journal journal = deliveries();
    // 29 steps of 0.07 s make 2.03 s. Frames fall at 0, 0.05 and so on up to 2.0, which is 41 of
    // them: four loops of 10 and frame 0 of the fifth. That is why entry k must be frame k % 10.
    ASSERT_EQ(journal.size(), 41u) << "frames at 0 to 2.0 s of 2.03 s played";
    for (std::size_t k = 0; k < journal.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(journal[k].message, "ST_Lagged(" + std::to_string(k % 10) + ")");
        // A message can be late by no more than the step that passed it; the small margin on both
        // sides absorbs rounding added up over the steps.
        EXPECT_GE(journal[k].lag, -1e-5f);
        EXPECT_LE(journal[k].lag, kStep + 1e-5f);
    }
}

TEST_F(XAnimationMessagePlayerTest, aReceiverThatStepsAnotherPlayerOfTheOwnerLeavesTheStepWhole)
{
    // Two players over one owner's messages, as a character's two body halves: the second steps from inside the
    // first one's send.
    X_AnimationMessagePlayer lower;
    lower.setOwnerID(m_alice.getObjectID());
    lower.setOwner(&m_names);
    // The second player starts at 0.5, so its step of 0.1 passes frames 10 and 11, numbers the
    // first player's step from 5 to 9 does not send.
    lower.setAnimationAt(&m_messages, 0.5f, 1, 1.0f, 1.0f, kRate, 20);
    bool stepped = false;
    m_alice.m_hook = [&](const X_Message& message) {
        // The flag limits the nested step to one. The cast needs no check because the set holds
        // nothing but ST_Lagged messages.
        if (!stepped && static_cast<const ScriptTestLagged&>(message).m_value == 6) {
            stepped = true;
            lower.update(X_TimeUpdate(0.1f, 0.0f, 1.0f), 0.1f);
        }
    };
    follow(1, 0.25f, 20, 20);
    m_player.update(X_TimeUpdate(0.25f, 0.0f, 1.0f), 0.25f);
    // The hook refers to locals of this test, while Alice belongs to the fixture and outlives
    // them, so it is cleared before they go.
    m_alice.m_hook = nullptr;
    std::vector<std::string> order;
    for (const ScriptTestDelivery& d : deliveries()) {
        order.push_back(d.message);
    }
    // The nested step runs in full between frames 6 and 7, and the outer step then goes on with
    // its own remaining frames rather than with those the inner step looked up.
    EXPECT_EQ(order, (std::vector<std::string>{"ST_Lagged(5)", "ST_Lagged(6)", "ST_Lagged(10)", "ST_Lagged(11)",
                                               "ST_Lagged(7)", "ST_Lagged(8)", "ST_Lagged(9)"}));
    EXPECT_NEAR(m_player.getTime(), 0.5f, 1e-6f);
    EXPECT_NEAR(lower.getTime(), 0.6f, 1e-6f);
}

// A handler may take the owner's messages away (a weapon its own animation drops) or the player with them while the
// step sends: the lists stay alive until the step has sent what it found, and a player that is gone is not touched.
TEST_F(XAnimationMessagePlayerTest, aReceiverThatFreesTheOwnersMessagesOrThePlayerLeavesTheStepSafe)
{
    m_alice.m_hook = [&](const X_Message& message) {
        if (static_cast<const ScriptTestLagged&>(message).m_value == 6) {
            // The release happens while frame 6 is being sent, yet frames 7 to 9 are still
            // expected below.
            m_messages.release();
        }
    };
    follow(1, 0.25f, 20, 20);
    m_player.update(X_TimeUpdate(0.25f, 0.0f, 1.0f), 0.25f);
    m_alice.m_hook = nullptr;
    expectSent(deliveries(), {{5, 0.25f}, {6, 0.2f}, {7, 0.15f}, {8, 0.1f}, {9, 0.05f}});
    EXPECT_EQ(X_AnimationMessageList::getCacheSize(), 0u) << "the freed lists went once the step was over";
    EXPECT_NEAR(m_player.getTime(), 0.5f, 1e-6f);
    // The player still follows the animation and has frames 10 to 14 ahead of it, but the released
    // messages yield nothing for them.
    m_player.update(X_TimeUpdate(0.25f, 0.0f, 1.0f), 0.25f);
    EXPECT_TRUE(deliveries().empty()) << "nothing is left to send";

    // The fixture's messages are released by now, so the second half needs a set and messages of
    // its own. They are locals and are gone before TearDown checks the cache.
    const auto set = readSet(animation(1, everyFrame(20)));
    X_AnimationMessages messages(*set, "Skins/Thug", m_names);
    auto doomed = std::make_unique<X_AnimationMessagePlayer>();
    doomed->setOwnerID(m_alice.getObjectID());
    doomed->setAnimationAt(&messages, 0.25f, 1, 1.0f, 1.0f, kRate, 20);
    m_alice.m_hook = [&](const X_Message& message) {
        if (static_cast<const ScriptTestLagged&>(message).m_value == 6) {
            doomed.reset();
        }
    };
    // The hook empties doomed in the middle of the call, so this pointer dangles once update
    // returns and must not be used after it.
    X_AnimationMessagePlayer* const player = doomed.get();
    player->update(X_TimeUpdate(0.25f, 0.0f, 1.0f), 0.25f);
    m_alice.m_hook = nullptr;
    // Unlike a release of the messages, the end of the player cuts the step short: frame 6 is the
    // last one sent and 7 to 9 are dropped.
    expectSent(deliveries(), {{5, 0.25f}, {6, 0.2f}});
}

TEST_F(XAnimationMessagePlayerTest, messagesToLocalNamesReachEachOwnersOwnObject)
{
    const ScriptTestReceiver bob("Bob");
    // Carol is bound in neither table, so both owners reach her by her own name, while "this"
    // depends on the owner.
    const ScriptTestReceiver carol("Carol");
    const auto set = readSet(animation(1, {{1, "this->ST_Lagged(1);"}, {2, "Carol->ST_Lagged(2);"}}));
    const X_MessageNameTable aliceNames = namesOf({{"this", &m_alice}});
    const X_MessageNameTable bobNames = namesOf({{"this", &bob}});
    X_AnimationMessages aliceMessages(*set, "Skins/Thug", aliceNames);
    X_AnimationMessages bobMessages(*set, "Skins/Thug", bobNames);
    // The fixture's set already holds two lists, one for each of its animations; the third is the
    // one Alice and Bob share here.
    ASSERT_EQ(X_AnimationMessageList::getCacheSize(), 3u) << "Bob's messages are Alice's list";

    X_AnimationMessagePlayer bobPlayer;
    bobPlayer.setOwnerID(bob.getObjectID());
    // The shared list was parsed with Alice bound to "this". The table set here is what turns
    // "this" into Bob when his player sends.
    bobPlayer.setOwner(&bobNames);
    for (X_AnimationMessagePlayer* player : {&m_player, &bobPlayer}) {
        player->setAnimationAt(player == &m_player ? &aliceMessages : &bobMessages, 0.0f, 1, 1.0f, 1.0f, kRate, 20);
        player->update(X_TimeUpdate(0.2f, 0.0f, 1.0f), 0.2f);
    }
    // The players step one after the other, so Alice's two deliveries come before Bob's. In a step
    // of 0.2 s from 0, frame 1 at 0.05 s has a lag of 0.15 and frame 2 at 0.1 s a lag of 0.1.
    const Journal expected = {lagged("Alice", 1, 0.15f), lagged("Carol", 2, 0.1f), lagged("Bob", 1, 0.15f),
                              lagged("Carol", 2, 0.1f)};
    const Journal journal = deliveries();
    ASSERT_EQ(journal.size(), expected.size());
    for (std::size_t i = 0; i < journal.size(); ++i) {
        EXPECT_EQ(journal[i].receiver, expected[i].receiver) << i;
        EXPECT_EQ(journal[i].message, expected[i].message) << i;
        EXPECT_NEAR(journal[i].lag, expected[i].lag, 1e-5f) << i;
    }
}

TEST_F(XAnimationMessagePlayerTest, aMessageBeyondTheFrameCountIsRefusedAndTheAnimationKept)
{
    const auto set = readSet(animation(3, framed({4, 12})));
    X_AnimationMessages messages(*set, "Skins/Thug", m_names);
    // Gives the player a state that the refused call below must leave as it was.
    follow(1, 0.3f, 20, 20);
    try {
        // Frames count from 0, so 12 frames end with frame 11 and a message at 12 could not be
        // reached. With 13 frames, further down, the same set is accepted.
        m_player.setAnimationAt(&messages, 0.0f, 3, 0.6f, 0.6f, kRate, 12);
        ADD_FAILURE() << "accepted";
    } catch (X_AnimationMessageUpdateException_AnimationFrameOutOfLimits* e) {
        EXPECT_STREQ(e->getErrorMessage(), "Animation message \"ST_Lagged\" sent in frame 12 (script \"Skins/Thug\") "
                                           "but the KF animation has only 12 frames");
    }
    EXPECT_EQ(m_player.getAnimationIndex(), 1);
    EXPECT_NEAR(m_player.getTime(), 0.3f, 1e-6f);
    m_player.setAnimationAt(&messages, 0.0f, 3, 0.65f, 0.65f, kRate, 13);
    EXPECT_EQ(m_player.getAnimationIndex(), 3);
    m_player.setAnimationAt(nullptr, 0.0f, 3, 0.6f, 0.6f, kRate, 12);
    m_player.update(X_TimeUpdate(0.5f, 0.0f, 1.0f), 0.5f);
    EXPECT_TRUE(deliveries().empty()) << "a player without messages only keeps time";
    EXPECT_NEAR(m_player.getTime(), 0.5f, 1e-6f);
}

TEST_F(XAnimationMessagePlayerTest, stopForgetsTheAnimationAndStartRunsAFreshLoopingClock)
{
    follow(2, 0.2f, 10, 10);
    m_player.setKeyframeObject(nullptr);
    m_player.stop();
    EXPECT_FALSE(m_player.isRunning());
    // Index 0 stands for no animation after stop, and the clock stays invalid until start.
    EXPECT_EQ(m_player.getAnimationIndex(), 0);
    EXPECT_FALSE(m_player.getClock().isValid());
    m_player.update(X_TimeUpdate(0.3f, 0.0f, 1.0f), 0.3f);
    EXPECT_TRUE(deliveries().empty()) << "the messages were forgotten";

    m_player.start();
    EXPECT_TRUE(m_player.isRunning());
    EXPECT_TRUE(m_player.getClock().isValid());
    EXPECT_TRUE(m_player.getClock().isLooping());
    EXPECT_EQ(m_player.getTime(), 0.0f);
    // The owner's table went with stop: the message reaches the object it was parsed for, Alice.
    m_player.setAnimationAt(&m_messages, 0.0f, 2, 0.5f, 0.5f, kRate, 10);
    // A step of 0.01 from 0 passes just frame 0, right at its start, so the lag is the whole step.
    m_player.update(X_TimeUpdate(0.01f, 0.0f, 1.0f), 0.01f);
    expectSent(deliveries(), {{0, 0.01f}});
}

TEST_F(XAnimationMessagePlayerTest, saveAndLoadContinueWhereThePlayerStood)
{
    follow(2, 0.3f, 10, 2);
    m_player.update(X_TimeUpdate(0.25f, 0.0f, 1.0f), 0.25f); // wraps to 0.15
    // Drops what the first step sent, so that the journals compared below hold the second step
    // alone.
    deliveries();
    const std::string saved = bytesOf(m_player);

    X_AnimationMessagePlayer loaded;
    // The owner's ID and table are set by hand and the messages are handed to load, as the new
    // player is to continue with the same owner.
    loaded.setOwnerID(m_alice.getObjectID());
    loaded.setOwner(&m_names);
    O_MemoryFile in(saved.data(), static_cast<unsigned>(saved.size()));
    loaded.load(in, &m_messages);
    EXPECT_EQ(bytesOf(loaded), saved);
    EXPECT_EQ(loaded.getAnimationIndex(), 2);
    EXPECT_NEAR(loaded.getTime(), 0.15f, 1e-5f);

    m_player.update(X_TimeUpdate(0.4f, 0.0f, 1.0f), 0.4f);
    const Journal original = deliveries();
    loaded.update(X_TimeUpdate(0.4f, 0.0f, 1.0f), 0.4f);
    // Compared without a tolerance. The restored time of about 0.15 lies right on frame 3, so even
    // a small difference in the loaded clock could change what is sent.
    EXPECT_EQ(deliveries(), original);
    EXPECT_FALSE(original.empty());

    // Without messages at save, none after load.
    X_AnimationMessagePlayer silent;
    silent.setAnimationAt(nullptr, 0.0f, 2, 0.5f, 0.5f, kRate, 10);
    O_MemoryFile silentOut;
    silent.save(silentOut);
    O_MemoryFile silentIn(silentOut.getData(), silentOut.getSize());
    // The target had messages until now and is offered some again, but a save made without
    // messages must still leave it silent.
    loaded.load(silentIn, &m_messages);
    loaded.update(X_TimeUpdate(0.2f, 0.0f, 1.0f), 0.2f);
    EXPECT_TRUE(deliveries().empty());
}

TEST_F(XAnimationMessagePlayerTest, aBrokenChunkIsRefusedAndChangesNothing)
{
    follow(2, 0.3f, 10, 2);
    const std::string before = bytesOf(m_player);
    struct Broken
    {
        const char* name;
        std::function<void(O_MemoryFile&)> write;
        const char* fragment;
    };
    // The fields that come before the nested clock chunk. By the offsets in the errors below, a
    // chunk header takes 12 bytes: the bool is at 12, the frame rate at 13, the frame count at 17
    // and the int at 21. The clock's header follows at 25 and its time at 37.
    const auto body = [](O_MemoryFile& f) { f << false << 30.0f << 40.0f << 7; };
    const auto clock = [](O_MemoryFile& f, float time) {
        f.createChunk(0, 1);
        f << time << 1.0f << 0.0f << 0.0f << true;
        f.closeChunk();
    };
    const Broken rows[] = {
        {"version 0",
         [&](O_MemoryFile& f) {
             f.createChunk(0, 0);
             body(f);
             f.closeChunk();
         },
         "animation-message player chunk 0x0 at byte 0 has version 0"},
        {"a newer version",
         [&](O_MemoryFile& f) {
             f.createChunk(0, 2);
             body(f);
             f.closeChunk();
         },
         "has version 2, this game reads version 1"},
        {"no clock",
         [&](O_MemoryFile& f) {
             f.createChunk(0, 1);
             body(f);
             f.closeChunk();
         },
         ""},
        {"a clock of another version",
         [&](O_MemoryFile& f) {
             f.createChunk(0, 1);
             body(f);
             f.createChunk(0, 3);
             // The same four floats and a bool as in the clock helper, so the version is the one
             // thing to refuse here.
             f << 1.0f << 1.0f << 1.0f << 1.0f << true;
             f.closeChunk();
             f.closeChunk();
         },
         "animation-clock chunk"},
        {"a short chunk",
         [&](O_MemoryFile& f) {
             f.createChunk(0, 1);
             // The chunk closes after the frame rate, so reading the frame count would run past
             // its end.
             f << false << 30.0f;
             f.closeChunk();
         },
         ""},
        {"a frame rate not a number",
         [&](O_MemoryFile& f) {
             f.createChunk(0, 1);
             f << false << std::nanf("") << 40.0f << 7;
             clock(f, 1.0f);
             f.closeChunk();
         },
         "(memory file): animation-message player chunk: frame rate at byte 13 holds nan"},
        {"a frame count beyond any level",
         [&](O_MemoryFile& f) {
             f.createChunk(0, 1);
             f << false << 30.0f << 1e30f << 7;
             clock(f, 1.0f);
             f.closeChunk();
         },
         "(memory file): animation-message player chunk: frame count at byte 17 holds 1e+30"},
        {"a clock's time infinite",
         [&](O_MemoryFile& f) {
             f.createChunk(0, 1);
             body(f);
             clock(f, INFINITY);
             f.closeChunk();
         },
         "(memory file): animation-clock chunk: time at byte 37 holds inf"},
    };
    for (const Broken& row : rows) {
        SCOPED_TRACE(row.name);
        O_MemoryFile bad;
        row.write(bad);
        O_MemoryFile in(bad.getData(), bad.getSize());
        try {
            m_player.load(in, &m_messages);
            ADD_FAILURE() << "accepted";
        } catch (O_MemoryFileException* e) {
            EXPECT_NE(std::string(e->getErrorMessage()).find(row.fragment), std::string::npos) << e->getErrorMessage();
        }
        // A refused load must not leave half of the new values behind. As nothing changes, each
        // row also starts from the same player.
        EXPECT_EQ(bytesOf(m_player), before);
    }
}

// The whole way: keyframe files written by the keyframe writer and loaded as the game loads an object, the
// animation set read from the same description block, and the player asking the object for the timing.
class XAnimationMessagePlayerKFTest : public AnimationMessageTest
{
protected:
    void SetUp() override
    {
        writeFile("obj/thing.kf", [](O_MemoryFile& f) { kfwriter::writeMesh(f, kfwriter::makeNodeMesh("root", "")); });
        writeFile("obj/walk.kf", [](O_MemoryFile& f) {
            kfwriter::writeKeyframe(f, kfwriter::makeTurnKeyframe("root", 20, 20, 1.0f));
        });
        writeFile("obj/short.kf", [](O_MemoryFile& f) {
            kfwriter::writeKeyframe(f, kfwriter::makeTurnKeyframe("root", 20, 10, 1.0f));
        });
        // The scripts name their files relative to the current directory, so the scratch directory
        // has to be the current one before an object is loaded.
        m_into = std::make_unique<O_FileDirectoryChange>(m_dir.path().string().c_str());
        m_engine = std::make_unique<RecordingEngine>();
    }
    void TearDown() override
    {
        // Taken down in the reverse order of creation: the object while the engine still exists,
        // and the directory change before the scratch directory goes with the members.
        m_object.reset();
        m_engine.reset();
        m_into.reset();
        AnimationMessageTest::TearDown();
    }

    void writeFile(const std::string& relative, const std::function<void(O_MemoryFile&)>& fill)
    {
        O_MemoryFile out;
        fill(out);
        // The scratch directory first creates an empty file and gives its path, and the memory
        // file is then saved over it.
        const std::string path = m_dir.write(relative, "").string();
        ASSERT_EQ(out.save(path.c_str()), 1);
    }

    // Loads the object and the set from one description, as a skin's block holds both.
    std::unique_ptr<X_SharedDBAnimationSet> load(const std::string& animations)
    {
        O_Script script("skins.txt", "[Thing]\n{\n[geometry]\n{\nexportdata = obj\\thing.kf\n}\n" + animations + "}\n");
        m_object = std::make_unique<KF2::KF_ObjectAnimation>();
        m_object->load(&script, "Thing");
        // The object is given the name of its block, but the set's constructor is not, so the lock
        // must hold [Thing] open while the set is read.
        O_ScriptLock lock(script, "Thing");
        return std::make_unique<X_SharedDBAnimationSet>(&script);
    }

    ScratchDir m_dir;
    std::unique_ptr<O_FileDirectoryChange> m_into;
    std::unique_ptr<RecordingEngine> m_engine;
    std::unique_ptr<KF2::KF_ObjectAnimation> m_object;
};

TEST_F(XAnimationMessagePlayerKFTest, thePlayerFollowsTheObjectsAnimationAndItsMessagesReachTheOwner)
{
    const ScriptTestReceiver alice("Alice");
    // Animation 2 plays the same 20-frame file as animation 1 but has a message at frame 20, one
    // past the last, so that setAnimation refuses it below.
    const auto set = load(animation(1, everyFrame(20), "obj\\walk.kf") + animation(2, framed({3, 20}), "obj\\walk.kf") +
                          animation(3, framed({9}), "obj\\short.kf"));
    const X_MessageNameTable names = namesOf({{"this", &alice}});
    X_AnimationMessages messages(*set, "Skins/Thing", names);
    X_AnimationMessagePlayer player;
    player.setOwnerID(alice.getObjectID());
    player.setOwner(&names);
    player.setKeyframeObject(m_object.get());

    // No length, loop or rate is passed: they come from the keyframe object. The frames and lags
    // must equal those of the first row in the table test above, where the timing was set by hand.
    player.setAnimation(&messages, 0.25f, 1);
    player.update(X_TimeUpdate(0.25f, 0.0f, 1.0f), 0.25f);
    expectSent(deliveries(), {{5, 0.25f}, {6, 0.2f}, {7, 0.15f}, {8, 0.1f}, {9, 0.05f}});

    try {
        player.setAnimation(&messages, 0.0f, 2);
        ADD_FAILURE() << "a message at frame 20 of 20 accepted";
    } catch (X_AnimationMessageUpdateException_AnimationFrameOutOfLimits* e) {
        EXPECT_STREQ(e->getErrorMessage(), "Animation message \"ST_Lagged\" sent in frame 20 (script \"Skins/Thing\") "
                                           "but the KF animation has only 20 frames");
    }

    // A file without a closed loop stops at its end: frame 9 once, then nothing.
    player.setAnimation(&messages, 0.4f, 3);
    // The first step goes from 0.4 to the end at 0.5 and passes frame 9 at 0.45, hence the lag of
    // 0.05. The other two steps find the time already at the end and leave it there.
    for (int i = 0; i < 3; ++i) {
        player.update(X_TimeUpdate(0.1f, 0.0f, 1.0f), 0.1f);
    }
    expectSent(deliveries(), {{9, 0.05f}});
    EXPECT_NEAR(player.getTime(), 0.5f, 1e-6f);
}

} // namespace
