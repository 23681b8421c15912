/*
 * Checks how a receiver starts, restarts, moves, saves and stops 3D sounds attached to its parts,
 * and the floating ones that stay where they began. Attached sounds sit in the receiver's own list
 * and floating ones in the audio, so the tests count and clear the two separately. Both kinds come
 * from a pool per sound file and return to it when they end, are removed or fail to start. The
 * per-frame work is split the same way: update3DSounds on the receiver serves the attached sounds,
 * and update on the audio serves the floating ones.
 */
#include "audio/X_Receiver3DSound.h"
#include "tests/audio/Sound3DFixture.h"

#include "audio/X_AudioException.h"
#include "audio/X_AudioImplementationShared.h"
#include "audio/X_SoundFactory.h"

#include "O_MemoryFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

class XReceiver3DSoundTest : public Sound3DFixture
{
public:
    // The table's steps reach the fixture through a reference of this class.
    using Sound3DFixture::floating;
    using Sound3DFixture::play;
    using Sound3DFixture::stop;

    // Two receivers in the same room on the same audio let the tests tell what is kept per
    // receiver from what is shared.
    SoundCarrier m_a{m_audio.get(), room()};
    SoundCarrier m_b{m_audio.get(), room()};
};

TEST_F(XReceiver3DSoundTest, theHandlersStartRestartAndStopSoundsPerReceiver)
{
    struct Row
    {
        const char* what;
        std::function<void(XReceiver3DSoundTest&)> act;
        // The sounds expected after the step: those attached to each receiver, and the floating
        // ones of both together.
        int attachedA, attachedB, floating;
    };
    const std::vector<Row> rows = {
        {"StopAll with the name in capitals stops that part's sounds and keeps the floating ones",
         [](XReceiver3DSoundTest& t) {
             // Three sounds start: two attached, at the door and at the hand, and one floating
             // that names the door. Stopping "DOOR" ignores case and ends only the first, which
             // leaves one attached and one floating.
             t.m_a.play3DSound(*t.play("Hum", "door"));
             t.m_a.play3DSound(*t.play("Door", "hand"));
             t.m_a.playFloating3DSound(*t.floating("Door", "door"));
             t.m_a.stopAll3DSounds(*t.stop("DOOR"));
         },
         1, 0, 1},
        {"a looping sound started twice on one receiver is one instance",
         [](XReceiver3DSoundTest& t) {
             t.m_a.play3DSound(*t.play("Hum", "door"));
             // The second start names another part and still finds the running instance, because
             // the match is by sound and not by part.
             t.m_a.play3DSound(*t.play("Hum", "hand"));
         },
         1, 0, 0},
        {"on two receivers it is two",
         [](XReceiver3DSoundTest& t) {
             t.m_a.play3DSound(*t.play("Hum"));
             t.m_b.play3DSound(*t.play("Hum"));
         },
         1, 1, 0},
        {"a floating sound started twice by one receiver is one instance",
         [](XReceiver3DSoundTest& t) {
             t.m_a.playFloating3DSound(*t.floating("Hum"));
             t.m_a.playFloating3DSound(*t.floating("Hum"));
         },
         0, 0, 1},
        {"floating sounds of two receivers are two",
         [](XReceiver3DSoundTest& t) {
             t.m_a.playFloating3DSound(*t.floating("Hum"));
             // Both floating sounds live in the one audio, yet each receiver gets its own: the
             // match for a restart includes the owner.
             t.m_b.playFloating3DSound(*t.floating("Hum"));
         },
         0, 0, 2},
        {"an object name of 15 characters is compared as its first 11",
         [](XReceiver3DSoundTest& t) {
             // Cut to 11 characters, "RightHandIndex1" and "RightHandInXYZW" both become
             // "RightHandIn", so Hum is stopped. "RightHand" has only 9 characters and stays
             // different, so Door plays on and the count is 1.
             t.m_a.play3DSound(*t.play("Hum", "RightHandIndex1"));
             t.m_a.play3DSound(*t.play("Door", "RightHand"));
             t.m_a.stopAll3DSounds(*t.stop("RightHandInXYZW"));
         },
         1, 0, 0},
        {"StopAll of one receiver leaves the other's",
         [](XReceiver3DSoundTest& t) {
             t.m_a.play3DSound(*t.play("Hum", "door"));
             t.m_b.play3DSound(*t.play("Hum", "door"));
             t.m_b.stopAll3DSounds(*t.stop("door"));
         },
         1, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.act(*this);
        EXPECT_EQ(m_a.getSoundCount(), row.attachedA);
        EXPECT_EQ(m_b.getSoundCount(), row.attachedB);
        EXPECT_EQ(floatingCount(), row.floating);
        // The rows share both receivers and the audio, so attached and floating sounds must all go
        // before the next row counts its own.
        m_a.removeAllSounds();
        m_b.removeAllSounds();
        m_audio->releaseAllSounds();
    }
}

TEST_F(XReceiver3DSoundTest, aRepeatedSoundRestartsTheSameInstanceFromTheStart)
{
    m_a.play3DSound(*play("Hum", "door"));
    X_SoundOmni* first = m_a.getSounds().getFirstChild();
    mixFrames(100);
    ASSERT_GT(first->getPlayingPosition(), 0u);
    // The part is set before the restart, so that the restart can take its offset.
    m_a.setPart("hand", {0, 2, 0});
    m_a.play3DSound(*play("Hum", "hand"));
    EXPECT_EQ(m_a.getSounds().getFirstChild(), first);
    EXPECT_EQ(first->getPlayingPosition(), 0u);
    EXPECT_STREQ(first->getObjectName(), "hand") << "the restart follows the new part";
    // The radius is the sound's own 25 plus the distance of the part from the owner. The hand is 2
    // away, which gives 27.
    EXPECT_NEAR(first->getRadius(), 25.0f + 2.0f, 1e-3f);
}

TEST_F(XReceiver3DSoundTest, theFrequencyScaleMultipliesOnlyWhenNeitherOneNorZero)
{
    const struct
    {
        float scale, frequency;
    } rows[] = {{0.5f, 0.5f}, {1.0f, 1.0f}, {0.0f, 1.0f}, {2.0f, 2.0f}};
    // Scales of 0 and 1 both leave the frequency at 1, so a scale of zero never gives a frequency
    // of zero.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.scale);
        m_a.setFrequencyScale(row.scale);
        m_a.play3DSound(*play("Door"));
        EXPECT_FLOAT_EQ(m_a.getSounds().getFirstChild()->getFrequency(), row.frequency) << "new";
        // A restart must work the frequency out afresh. If it multiplied the current value again,
        // a scale of 0.5 would end at 0.25.
        m_a.play3DSound(*play("Door"));
        EXPECT_FLOAT_EQ(m_a.getSounds().getFirstChild()->getFrequency(), row.frequency) << "restarted";
        m_a.playFloating3DSound(*floating("Door"));
        EXPECT_FLOAT_EQ(m_audio->getFloatingSounds().getFirstChild()->getFrequency(), row.frequency) << "floating";
        m_a.removeAllSounds();
        m_audio->releaseAllSounds();
    }
}

TEST_F(XReceiver3DSoundTest, theChecksRefuseAPartTheOwnerLacksWithTheLine)
{
    // The owner has only this part among those the test names, so "Tail" and the name with the
    // unprintable byte must both be refused.
    m_a.setPart("door", {});
    auto play3D = play("Door", "Tail");
    auto floating3D = floating("Door", "Tail");
    auto stopAll = stop("Tail");
    auto stopEscaped = stop("Ta\x1b[2J");
    const struct
    {
        std::function<void()> check;
        const char* text;
    } rows[] = {
        {[&] { m_a.checkPlay3DSound(*play3D); },
         "Can't attach sound to object \"Tail\"; object not found\nCaused by: A_Play3DSound( World, Door, Tail );"},
        {[&] { m_a.checkPlayFloating3DSound(*floating3D); },
         "Can't attach sound to object \"Tail\"; object not found\nCaused by: A_PlayFloating3DSound( World, Door, "
         "Tail );"},
        {[&] { m_a.checkStopAll3DSounds(*stopAll); },
         "Can't attach sound to object \"Tail\"; object not found\nCaused by: A_StopAll3DSounds( Tail );"},
        // The name and the line come from a script: their unprintable bytes are escaped.
        {[&] { m_a.checkStopAll3DSounds(*stopEscaped); },
         "Can't attach sound to object \"Ta\\x1b[2J\"; object not found\nCaused by: A_StopAll3DSounds( Ta\\x1b[2J );"},
    };
    for (const auto& row : rows) {
        // Exceptions are raised as pointers here, so the handler catches a pointer type. The
        // failure line is reached only when the check raises nothing.
        try {
            row.check();
            ADD_FAILURE() << "no error for " << row.text;
        } catch (X_AudioException_ObjectNotFound* e) {
            EXPECT_STREQ(e->getErrorMessage(), row.text);
        }
    }
    auto known = play("Door", "door");
    EXPECT_NO_THROW(m_a.checkPlay3DSound(*known));
    // Built by hand because the parser would already refuse an unknown effect. The part does
    // exist, so the error can come only from the check's own lookup of the sound.
    X_AudioMessage_Play3DSound unknown;
    unknown.setCategoryName("World");
    unknown.setEffectName("Gone");
    unknown.setObjectName("door");
    EXPECT_THROW(m_a.checkPlay3DSound(unknown), X_AudioException_SoundEffectNotFound*);
}

// A saved sound follows a part of its owner: one the loading owner lacks is refused naming its byte, and the owner's
// sounds stay as they were.
TEST_F(XReceiver3DSoundTest, aSavedSoundOnAPartTheOwnerLacksIsRefusedNamingItsByte)
{
    m_a.setPart("hand", {1, 0, 0});
    m_a.play3DSound(*play("Hum", "hand"));
    O_MemoryFile saved;
    m_a.save(saved);
    const std::string bytes(reinterpret_cast<const char*>(saved.getData()), saved.getSize());
    // The name is stored as a four-byte length, lowest byte first, followed by its letters. The
    // explicit count of 8 is needed because the literal contains zero bytes and would otherwise
    // end after the first one. The position found is that of the length, and this is the byte the
    // error must name.
    const std::size_t part = bytes.find(std::string("\x04\0\0\0hand", 8));
    ASSERT_NE(part, std::string::npos);

    // Something already playing on the loading receiver shows that a refused load changes nothing:
    // afterwards the list must hold this very instance.
    m_b.play3DSound(*play("Door"));
    const X_SoundOmni* playing = m_b.getSounds().getFirstChild();
    O_MemoryFile in(saved.getData(), saved.getSize());
    try {
        m_b.load(in, m_rooms);
        ADD_FAILURE() << "read";
    } catch (O_MemoryFileException* e) {
        EXPECT_NE(std::string(e->getErrorMessage())
                      .find("part at byte " + std::to_string(part) + " names \"hand\", which the owner lacks"),
                  std::string::npos)
            << e->getErrorMessage();
    }
    ASSERT_EQ(m_b.getSounds().getChildCount(), 1);
    EXPECT_EQ(m_b.getSounds().getFirstChild(), playing);

    m_b.setPart("hand", {0, 2, 0});
    // The first attempt has already read from its file object, so the second one starts on a new
    // one at the first byte.
    O_MemoryFile again(saved.getData(), saved.getSize());
    m_b.load(again, m_rooms);
    // A load that succeeds replaces the list rather than adding to it: Door is gone and only the
    // saved Hum remains.
    ASSERT_EQ(m_b.getSounds().getChildCount(), 1);
    EXPECT_STREQ(m_b.getSounds().getFirstChild()->getObjectName(), "hand");
}

TEST_F(XReceiver3DSoundTest, aSoundIsHeardUntilSeenThenOnlyWhileItsRoomIsRendered)
{
    struct Row
    {
        const char* what;
        std::vector<bool> seen;    // whether the camera rendered the sound in each frame
        std::vector<bool> audible; // after each frame's update
    };
    const Row rows[] = {
        {"never seen", {false, false, false}, {true, true, true}},
        {"seen, then out of view", {true, false, false}, {true, false, false}},
        {"seen, out of view, seen again", {true, false, true}, {true, false, true}},
    };
    // Take the second row: the sound is rendered in frame 10 and the game moves to 11, so it was
    // seen last frame and is heard. When the game reaches 12 the last rendering is still 10, two
    // frames back, and the sound falls silent. A sound that was never rendered is exempt from this
    // rule and stays audible.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        m_a.play3DSound(*play("Hum"));
        X_SoundOmni& sound = *m_a.getSounds().getFirstChild();
        int frame = 10;
        for (std::size_t f = 0; f < row.seen.size(); ++f, ++frame) {
            if (row.seen[f]) {
                sound.setLastRenderedFrame(frame);
            }
            // The game frame is set one past the rendered one, because the check compares against
            // the previous frame.
            setGameFrameNumber(frame + 1);
            EXPECT_EQ(m_a.noSoundSeenLastFrame(), !row.seen[f]) << "frame " << f;
            m_a.update3DSounds(false, false);
            EXPECT_EQ(heard(40) > 0.0f, row.audible[f]) << "frame " << f;
        }
        m_a.removeAllSounds();
    }
    // With no sounds at all the answer is also true, so it does not imply that a sound exists.
    EXPECT_TRUE(m_a.noSoundSeenLastFrame()) << "no sound";
}

TEST_F(XReceiver3DSoundTest, movedSoundsFollowTheOwnersPartWithTheRadiusOneFrameBehind)
{
    m_a.setPart("hand", {1, 0, 0});
    m_a.play3DSound(*play("Hum", "hand"));
    X_SoundOmni& sound = *m_a.getSounds().getFirstChild();
    // The sound's position is that of the owner, while the local transform adds the part's offset:
    // (1,1,1) and (1,0,0) give (2,1,1).
    EXPECT_EQ(sound.X_LevelRuntimeObjectBase::getPosition(), M_Vector3Template<float>(1, 1, 1));
    EXPECT_EQ(sound.getLocalTransform().t, M_Vector3Template<float>(2, 1, 1)) << "heard at the hand";
    EXPECT_NEAR(sound.getRadius(), 26.0f, 1e-3f);
    EXPECT_EQ(sound.getRoom(), room());

    m_a.moveTo({3, 1, 1});
    m_a.setPart("hand", {0, 3, 0});
    // With the second argument false the owner counts as not moved, so neither its new place nor
    // the new offset is taken over.
    m_a.update3DSounds(false, false);
    EXPECT_EQ(sound.X_LevelRuntimeObjectBase::getPosition(), M_Vector3Template<float>(1, 1, 1)) << "kept its place";
    EXPECT_EQ(sound.getAttachment().t, M_Vector3Template<float>(1, 0, 0));

    m_a.update3DSounds(false, true);
    EXPECT_EQ(sound.X_LevelRuntimeObjectBase::getPosition(), M_Vector3Template<float>(3, 1, 1));
    EXPECT_EQ(sound.getAttachment().t, M_Vector3Template<float>(0, 3, 0));
    EXPECT_EQ(sound.getLocalTransform().t, M_Vector3Template<float>(3, 4, 1));
    // The radius is worked out before the new offset is stored, so it still uses the old length of
    // 1 and gives 26. The next update sees the length of 3 and gives 28.
    EXPECT_NEAR(sound.getRadius(), 26.0f, 1e-3f) << "the previous frame's attachment";
    m_a.update3DSounds(false, true);
    EXPECT_NEAR(sound.getRadius(), 28.0f, 1e-3f);
}

TEST_F(XReceiver3DSoundTest, floatingSoundsStayWhereTheyStarted)
{
    m_a.playFloating3DSound(*floating("Hum"));
    m_a.moveTo({4, 1, 4});
    m_a.update3DSounds(false, true);
    m_audio->update(true);
    const X_SoundOmni& sound = *m_audio->getFloatingSounds().getFirstChild();
    EXPECT_EQ(sound.X_LevelRuntimeObjectBase::getPosition(), M_Vector3Template<float>(1, 1, 1));
    // The sound keeps its link to the owner although it no longer follows it.
    EXPECT_EQ(sound.getOwner(), &m_a);
}

// The camera draws a sound as it draws every object: the engine object goes into its scene in the view's frame and
// comes back reset to the origin. The library samples a sound's place from its engine object at every listener
// update, so an attached sound and a floating one are both back where their owner placed them.
TEST_F(XReceiver3DSoundTest, aSoundTheCameraGaveBackIsHeardWhereItsOwnerPlacedIt)
{
    m_a.setPart("hand", {1, 0, 0});
    m_a.play3DSound(*play("Hum", "hand"));
    m_a.playFloating3DSound(*floating("Hum"));
    const struct
    {
        const char* what;
        X_SoundOmni* sound;
        M_Vector3Template<float> placed;
    } rows[] = {
        {"attached", m_a.getSounds().getFirstChild(), {2, 1, 1}},
        {"floating", m_audio->getFloatingSounds().getFirstChild(), {1, 1, 1}},
    };
    P_BaseObject scene;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_NE(row.sound, nullptr);
        P_BaseObject* drawn = row.sound->getEngineObject(true);
        // The engine object is the sound itself and not a copy, so whatever the camera does to its
        // transform is done to the sound.
        ASSERT_EQ(drawn, row.sound);
        M_Matrix4x3Template<float> view;
        view.t = M_Vector3Template<float>(-7, 2, 30);
        drawn->setLocalTransform(view);
        drawn->addTo(&scene);
        drawn->setLocalTransform(M_Matrix4x3Template<float>());
        drawn->invalidateMatrices();
        drawn->remove();
        // The steps above leave the transform at the origin. Once the object is released, the
        // world transform must again give the place set by the owner, or the next listener update
        // would hear the sound at the origin.
        row.sound->releaseEngineObject();
        EXPECT_EQ(row.sound->objectToWorld().t, row.placed);
    }
}

TEST_F(XReceiver3DSoundTest, endedSoundsGoBackToTheirPool)
{
    m_a.play3DSound(*play("Door"));
    const auto& factory = m_audio->getShared()->find3DFactory(&sound("World", "Door"));
    m_a.playFloating3DSound(*floating("Door", ""));
    m_b.playFloating3DSound(*floating("Door", ""));
    EXPECT_TRUE(factory.hasInstancesInUse());
    // Mixing ten frames past the length of the clip ends all three sounds. They leave their lists
    // only in the two updates that follow.
    mixFrames(kClickFrames + 10);
    m_a.update3DSounds(false, false);
    m_audio->update(true);
    EXPECT_EQ(m_a.getSoundCount(), 0);
    EXPECT_EQ(floatingCount(), 0);
    EXPECT_FALSE(factory.hasInstancesInUse());
    EXPECT_EQ(room()->getObjectCount(), 0) << "nothing stays in the room";
}

TEST_F(XReceiver3DSoundTest, aSoundThatFailsToStartLeavesEverythingAsBefore)
{
    // The other receiver's sound gives a baseline: one instance in use and one object in the room,
    // which the failing starts must not disturb.
    m_b.play3DSound(*play("Door"));
    const auto& factory = m_audio->getShared()->find3DFactory(&sound("World", "Door"));
    const int objects = room()->getObjectCount();
    // From here the receiver raises an error when it is asked for its place, which happens after
    // an instance has been taken from the pool. Both kinds of start must therefore hand the
    // instance back.
    m_a.failPlacement();
    EXPECT_THROW(m_a.play3DSound(*play("Door")), std::runtime_error);
    EXPECT_THROW(m_a.playFloating3DSound(*floating("Door")), std::runtime_error);
    EXPECT_EQ(m_a.getSoundCount(), 0);
    EXPECT_EQ(floatingCount(), 0);
    EXPECT_EQ(room()->getObjectCount(), objects);
    auto& pools = X_SoundFactory<X_SoundOmni>::getPools();
    // Pools are found by the file name of the sound, so this reaches the pool behind Door
    // directly.
    const auto& pool = *pools.at(sound("World", "Door").getVariant("default")->getFile(0)->getFilename()).pool;
    EXPECT_EQ(pool.inUse.getCount(), 1) << "only the other receiver's";
    // The instance taken by the first failed start was returned and could be taken again by the
    // second, so one is free and not two. It must also be stopped and outside any list, or its
    // next user would get a sound still in use elsewhere.
    EXPECT_EQ(pool.free.getCount(), 1);
    EXPECT_FALSE(pool.free.getHead()->element().isSoundPlaying());
    EXPECT_FALSE(pool.free.getHead()->element().isInContainer());
    m_b.removeAllSounds();
    EXPECT_FALSE(factory.hasInstancesInUse());
}

TEST_F(XReceiver3DSoundTest, theDebugSpheresShowAttachedAndFloatingSoundsInTheirColours)
{
    m_a.setPart("hand", {1, 0, 0});
    m_a.play3DSound(*play("Hum", "hand"));
    m_a.playFloating3DSound(*floating("Door"));
    room()->setDrawn(true); // as the camera marks the rooms it renders
    const int before = room()->getDebugSphereCount();
    m_a.update3DSounds(false, false);
    m_audio->update(true);
    EXPECT_EQ(room()->getDebugSphereCount(), before) << "off";

    // There are two separate switches, one for attached sounds on the receiver and one for
    // floating sounds on the audio.
    X_Receiver3DSound::setDraw3DSounds(true);
    X_AudioImplementation::setDraw3DSounds(true);
    m_a.update3DSounds(false, false);
    m_audio->update(true);
    // The spheres are added in the order of the two updates, so the attached sound's comes first.
    // Its radius is 25 plus the hand's distance of 1, while the floating sound has no offset and
    // shows 25.
    ASSERT_EQ(room()->getDebugSphereCount(), before + 2);
    const X_LevelRuntimeDebugSphere& attached = *room()->getDebugSphere(before);
    const X_LevelRuntimeDebugSphere& floating = *room()->getDebugSphere(before + 1);
    EXPECT_EQ(attached.colour, G_Color(255, 153, 0, 255));
    EXPECT_EQ(attached.centre, M_Vector3Template<float>(2, 1, 1));
    EXPECT_NEAR(attached.radius, 26.0f, 1e-3f);
    EXPECT_EQ(floating.colour, G_Color(157, 90, 0, 255));
    EXPECT_EQ(floating.centre, M_Vector3Template<float>(1, 1, 1));
    EXPECT_FLOAT_EQ(floating.radius, 25.0f);
}

TEST_F(XReceiver3DSoundTest, deinitAndANewAudioStopTheSoundsAndCopiesTakeNone)
{
    m_a.setFrequencyScale(0.5f);
    m_a.play3DSound(*play("Hum"));
    // Starts without an audio, so finding one after the assignment proves that it was copied. The
    // frequency scale is copied too, but the playing sounds stay with the original.
    SoundCarrier copy(nullptr, room());
    copy = m_a;
    EXPECT_EQ(copy.getAudioImplementation(), m_audio.get());
    EXPECT_FLOAT_EQ(copy.getFrequencyScale(), 0.5f);
    EXPECT_EQ(copy.getSoundCount(), 0);
    EXPECT_EQ(m_a.getSoundCount(), 1);
    // Setting the same audio again is not a no-op: it stops the sounds and puts the frequency
    // scale back to 1.
    m_a.setAudioImplementation(m_audio.get());
    EXPECT_EQ(m_a.getSoundCount(), 0);
    EXPECT_FLOAT_EQ(m_a.getFrequencyScale(), 1.0f);
    m_a.play3DSound(*play("Hum"));
    m_a.deinit();
    EXPECT_EQ(m_a.getSoundCount(), 0);
    EXPECT_FALSE(m_a.isInitialised());
    // After deinit a start is quietly ignored and raises no error.
    m_a.play3DSound(*play("Hum"));
    EXPECT_EQ(m_a.getSoundCount(), 0) << "without an audio nothing plays";
}

} // namespace
