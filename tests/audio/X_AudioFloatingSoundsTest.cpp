/*
 * Checks that 3D sounds survive a save and a load, that a bad record is refused without touching
 * the playing sounds, and that the audio finds its floating sounds by owner and by rendered frame.
 * A test plays messages through the carriers m_a and m_b, or writes records by hand with
 * writeRecord, sends the bytes through savedFile and loads them back. Sounds are compared through
 * the copies statesOf takes, since a successful load replaces the sounds themselves.
 */
#include "audio/X_AudioImplementation.h"
#include "tests/audio/Sound3DFixture.h"

#include "audio/X_SavedSound.h"
#include "messages/X_MaterialDependentMessageBase.h"
#include "runtime/X_LevelRuntimeShapes.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using V3f = M_Vector3Template<float>;

// What a test compares of a sound before a save and after the load.
struct SoundState
{
    std::string name;
    float frequency;
    // Offset reached in the sound's data, whereas place is where the sound stands in the level.
    unsigned position;
    V3f place;
    std::string objectName;
};

// Walks from the first child through the siblings, so the result keeps the container's order. The
// values are copies and stay usable after a load has replaced the sounds.
std::vector<SoundState> statesOf(const X_SoundOmniContainer& sounds)
{
    std::vector<SoundState> states;
    for (const X_SoundOmni* s = sounds.getFirstChild(); s; s = s->getNextSibling()) {
        states.push_back({s->getFactory()->getSharedDBSound()->getName(), s->getFrequency(), s->getPlayingPosition(),
                          s->X_LevelRuntimeObjectBase::getPosition(), s->getObjectName()});
    }
    return states;
}

// A sphere that writes the runtime-object chunk a saved sound carries.
class SavedSphere final : public X_LevelRuntimeSphereObjectBase
{
public:
    // The radius equals the falloff of 25 that the "World" sounds have, and (2, 1, 2) is the place
    // a loaded record is later expected to stand at.
    explicit SavedSphere(X_LevelRuntimeRoom* room)
        : X_LevelRuntimeSphereObjectBase(25.0f, room, V3f(2, 1, 2), M_Matrix3Template<float>::identity(),
                                         X_SoundOmni::kObjectFlags)
    {}
    int getClassID() const override { return -1; }
};

class XAudioFloatingSoundsTest : public Sound3DFixture
{
protected:
    // One saved record as the game writes it, with the fields a test varies.
    struct Record
    {
        // The defaults together make a record that loads: the names exist in the fixture's
        // database, and position 40 lies within the 400 frames of door.wav.
        std::string name = "Door";
        std::string category = "World";
        std::string material = "default";
        int fileIndex = 0;
        std::string objectName;
        unsigned position = 40;
        M_Matrix4x3Template<float> attachment;
        float frequency = 0.75f;
        bool sphere = true;
    };
    void writeRecord(O_MemoryFile& file, const Record& r)
    {
        // The order of the fields is the saved format; changing it also moves the byte offsets
        // that the refusal test expects in its messages.
        file << std::os(r.name) << std::os(r.category) << std::os(r.material) << r.fileIndex << std::os(r.objectName)
             << r.position << r.attachment << r.frequency;
        // Without the sphere the record ends after the frequency, where a load still expects the
        // runtime-object chunk.
        if (r.sphere) {
            SavedSphere(room()).save(file);
        }
    }
    std::unique_ptr<O_MemoryFile> savedRecords(const std::vector<Record>& records, unsigned version = 1)
    {
        // Capturing by reference is enough, because savedFile calls the function before it
        // returns.
        return savedFile([&](O_MemoryFile& file) {
            file.createChunk(0, version);
            file << static_cast<int>(records.size());
            for (const Record& r : records) {
                writeRecord(file, r);
            }
            file.closeChunk();
        });
    }

    // Two owners in the same room, both at (1, 1, 1) until moved. As members of the derived class
    // they are built after m_audio and destroyed before it, so their audio pointer stays valid.
    SoundCarrier m_a{m_audio.get(), room()};
    SoundCarrier m_b{m_audio.get(), room()};
};

TEST_F(XAudioFloatingSoundsTest, floatingSoundsComeBackInReverseOrderWithFrequencyPlacePositionAndNoOwner)
{
    m_a.playFloating3DSound(*floating("Door"));
    m_b.moveTo({3, 1, 1});
    m_b.playFloating3DSound(*floating("Door"));
    m_a.moveTo({1, 1, 5});
    // SoundCarrier has no part "door" here; the name gives one of the three sounds a non-empty
    // object name to compare.
    m_a.playFloating3DSound(*floating("Hum", "door"));
    float frequency = 0.5f;
    for (X_SoundOmni* s = m_audio->getFloatingSounds().getFirstChild(); s; s = s->getNextSibling()) {
        // The addition happens before the call, so the sounds get 0.75, 1.0 and 1.25 in container
        // order and a mixed-up pair would show.
        s->setFrequency(frequency += 0.25f);
    }
    // Moves the playing positions off zero, so that a load that merely restarted the sounds would
    // fail. Nothing is mixed between taking the states and saving, so both hold the same
    // positions.
    mixFrames(30);
    const std::vector<SoundState> saved = statesOf(m_audio->getFloatingSounds());
    const auto file = savedFile([&](O_MemoryFile& out) { m_audio->save(out); });

    m_audio->load(*file, &m_rooms);
    const std::vector<SoundState> loaded = statesOf(m_audio->getFloatingSounds());
    ASSERT_EQ(loaded.size(), saved.size());
    for (std::size_t i = 0; i < saved.size(); ++i) {
        SCOPED_TRACE(i);
        // Loading turns the order round: with three sounds, loaded 0, 1 and 2 match saved 2, 1 and
        // 0.
        const SoundState& before = saved[saved.size() - 1 - i];
        EXPECT_EQ(loaded[i].name, before.name);
        EXPECT_FLOAT_EQ(loaded[i].frequency, before.frequency);
        EXPECT_EQ(loaded[i].position, before.position);
        EXPECT_GT(loaded[i].position, 0u);
        EXPECT_EQ(loaded[i].place, before.place);
        EXPECT_EQ(loaded[i].objectName, before.objectName);
    }
    for (const X_SoundOmni* s = m_audio->getFloatingSounds().getFirstChild(); s; s = s->getNextSibling()) {
        // The save restores place and room but not the owner, so a loaded sound no longer belongs
        // to the carrier that played it.
        EXPECT_EQ(s->getOwner(), nullptr);
        EXPECT_TRUE(s->isSoundPlaying());
        EXPECT_EQ(s->getRoom(), room());
    }
}

TEST_F(XAudioFloatingSoundsTest, aRecordsNamesAsLongAsASoundKeepsAreReadAndANegativeFileIndexIsTheFirst)
{
    Record door;
    door.material = "a-material-name-longer-than"; // as long as a sound keeps: perhaps a longer name cut
    door.fileIndex = -3;
    door.objectName = "AnObjectNam"; // as long as a sound keeps: perhaps a longer name cut
    const auto file = savedRecords({door});
    m_audio->load(*file, &m_rooms);
    ASSERT_EQ(floatingCount(), 1);
    const X_SoundOmni& sound = *m_audio->getFloatingSounds().getFirstChild();
    EXPECT_EQ(sound.getFactory()->getSharedDBSound()->getName(), "Door");
    EXPECT_STREQ(sound.getMaterialName(), "a-material-name-longer-than");
    // The saved index of -3 becomes 0, the first file.
    EXPECT_EQ(sound.getFileIndex(), 0);
    EXPECT_STREQ(sound.getObjectName(), "AnObjectNam");
    EXPECT_FLOAT_EQ(sound.getFrequency(), 0.75f);
    EXPECT_EQ(sound.getPlayingPosition(), 40u);
    EXPECT_EQ(sound.X_LevelRuntimeObjectBase::getPosition(), V3f(2, 1, 2));
}

// A floating sound keeps the material it was played with, and a save reads back each one the game plays with: none
// (a message given none), "default" (what a sound asked for without one takes), a hit on a character's (the decals'
// impact on one), a surface's, and a longer name cut to the length a sound keeps.
TEST_F(XAudioFloatingSoundsTest, eachMaterialTheGamePlaysASoundWithIsReadBackFromASave)
{
    const std::string longer = "a-material-name-longer-than-a-sound-keeps";
    const struct
    {
        std::string played;
        std::string kept;
    } rows[] = {
        {"", ""},
        {"default", "default"},
        {X_MaterialDependentMessageBase::kCharacterMaterial, X_MaterialDependentMessageBase::kCharacterMaterial},
        {"metal", "metal"},
        {longer, longer.substr(0, X_SoundText::kMaterialNameLength)},
    };
    for (const auto& [played, kept] : rows) {
        SCOPED_TRACE(played);
        // Drops the sound of the row before, so that the count of 1 below speaks for this row
        // alone.
        m_audio->releaseAllSounds();
        const std::unique_ptr<X_AudioMessage_PlayFloating3DSound> impact = floating("Door");
        // Set after floating() has resolved the message, so the sound is played with exactly this
        // name, even one that is no surface's.
        impact->setMaterialName(played.c_str());
        m_a.playFloating3DSound(*impact);
        const auto file = savedFile([&](O_MemoryFile& out) { m_audio->save(out); });
        try {
            // O_Exception is thrown as a pointer. Catching it here reports the refused material
            // and lets the remaining rows run.
            m_audio->load(*file, &m_rooms);
        } catch (O_Exception* e) {
            ADD_FAILURE() << e->getErrorMessage();
            continue;
        }
        ASSERT_EQ(floatingCount(), 1);
        EXPECT_EQ(m_audio->getFloatingSounds().getFirstChild()->getMaterialName(), kept);
    }
}

TEST_F(XAudioFloatingSoundsTest, aRefusedSaveNamesTheFileAndLeavesTheSoundsAsTheyWere)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Record badFrequency;
    badFrequency.frequency = nan;
    Record hugeFrequency;
    // A finite number, so this row needs a limit on the range and not just a test for NaN or
    // infinity.
    hugeFrequency.frequency = 1.0e30f;
    Record badAttachment;
    badAttachment.attachment.t.y = inf;
    Record noSphere;
    noSphere.sphere = false;
    Record good;
    // A sound the content lacks would be dropped unnoticed: the names are looked up as they are read.
    Record gone;
    gone.name = "Gone";
    Record noCategory;
    noCategory.category = "Nowhere";
    Record velvet;
    velvet.material = "velvet";
    Record longPart;
    // Twelve characters, one more than the "AnObjectNam" that is accepted as possibly cut.
    longPart.objectName = "AnObjectName";
    const struct
    {
        const char* what;
        std::function<std::unique_ptr<O_MemoryFile>()> file;
        // Rows without a text of their own only check that the file is named. The byte offsets in
        // the others follow from the format, where a string takes four bytes of length plus its
        // characters: the sound's name starts at 16, "Door" takes 8 and puts the category at 24,
        // "World" takes 9 and puts the material at 33, "default" takes 11 and the file index 4,
        // which puts the part at 48.
        const char* text = "saved.dfs";
    } rows[] = {
        {"a sound the category lacks", [&] { return savedRecords({gone}); },
         "saved 3D sound \"Gone\": sound at byte 16 names \"Gone\", which the category lacks"},
        {"a category the content lacks", [&] { return savedRecords({noCategory}); },
         "saved 3D sound \"Door\": category at byte 24 names \"Nowhere\", which no sound category has"},
        {"a material no surface has", [&] { return savedRecords({velvet}); },
         "saved 3D sound \"Door\": material at byte 33 names \"velvet\", which no surface has"},
        {"a part's name longer than a sound keeps", [&] { return savedRecords({longPart}); },
         "saved 3D sound \"Door\": part at byte 48 names \"AnObjectName\", which the owner lacks"},
        {"another version", [&] { return savedRecords({good}, 2); }},
        {"a frequency that is not a number",
         [&] {
             // The good record comes first, so the load fails after it has already read a valid
             // sound, which must not be left among the floating sounds.
             return savedRecords({good, badFrequency});
         }},
        {"a frequency beyond any level", [&] { return savedRecords({hugeFrequency}); }},
        {"an attachment that is not a number", [&] { return savedRecords({badAttachment}); }},
        {"a record without its sphere",
         [&] {
             return savedRecords({good, noSphere});
         }},
        {"more records than bytes",
         [&] {
             return savedFile([&](O_MemoryFile& file) {
                 file.createChunk(0, 1);
                 // Claims 1000 records while only one follows.
                 file << 1000;
                 writeRecord(file, good);
                 file.closeChunk();
             });
         }},
    };
    // Hum loops, so it cannot run out while the rows are tried.
    m_a.playFloating3DSound(*floating("Hum"));
    const X_SoundOmni* playing = m_audio->getFloatingSounds().getFirstChild();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto file = row.file();
        try {
            m_audio->load(*file, &m_rooms);
            ADD_FAILURE() << "loaded";
        } catch (O_Exception* e) {
            EXPECT_NE(std::string(e->getErrorMessage()).find("saved.dfs"), std::string::npos) << e->getErrorMessage();
            EXPECT_NE(std::string(e->getErrorMessage()).find(row.text), std::string::npos) << e->getErrorMessage();
        }
        ASSERT_EQ(floatingCount(), 1);
        // The same pointer shows that the sound was never replaced, not merely that an equal one
        // is playing.
        EXPECT_EQ(m_audio->getFloatingSounds().getFirstChild(), playing);
        EXPECT_TRUE(playing->isSoundPlaying());
    }
}

TEST_F(XAudioFloatingSoundsTest, aSaveWrittenBeforeFloatingSoundsWereSavedReadsAsNone)
{
    m_a.playFloating3DSound(*floating("Hum"));
    const auto file = savedFile([](O_MemoryFile& out) {
        // An empty chunk, without even a count of records, stands for the older save. Loading it
        // succeeds and still removes the Hum played above.
        out.createChunk(0, 1);
        out.closeChunk();
        out << 77;
    });
    m_audio->load(*file, &m_rooms);
    EXPECT_EQ(floatingCount(), 0);
    int after = 0;
    *file >> after;
    // The value behind the chunk is read correctly only if the load left the file exactly at the
    // chunk's end.
    EXPECT_EQ(after, 77);
}

TEST_F(XAudioFloatingSoundsTest, findPlaying3DSoundAnswersOnlyTheOwnersPlayingSounds)
{
    m_a.playFloating3DSound(*floating("Hum"));
    X_SoundOmni* hum = m_audio->getFloatingSounds().getFirstChild();
    const auto message = floating("Hum");
    const auto other = floating("Door");
    EXPECT_EQ(m_audio->findPlaying3DSound(&m_a, *message), hum);
    EXPECT_EQ(m_audio->findPlaying3DSound(&m_b, *message), nullptr) << "another owner";
    EXPECT_EQ(m_audio->findPlaying3DSound(&m_a, *other), nullptr) << "another sound";
    // Stopping leaves the sound in the container, so the same pointer can be played again below.
    hum->stop();
    EXPECT_EQ(m_audio->findPlaying3DSound(&m_a, *message), nullptr) << "stopped";
    hum->play();

    const auto file = savedFile([&](O_MemoryFile& out) { m_audio->save(out); });
    m_audio->load(*file, &m_rooms);
    ASSERT_EQ(floatingCount(), 1);
    // The restored sound has no owner, so the message no longer matches it. Playing Hum again
    // therefore adds a second sound instead of restarting the first. The pointer hum must not be
    // used after the load.
    EXPECT_EQ(m_audio->findPlaying3DSound(&m_a, *message), nullptr) << "restored";
    m_a.playFloating3DSound(*floating("Hum"));
    EXPECT_EQ(floatingCount(), 2) << "the restored sound is not restarted";
}

TEST_F(XAudioFloatingSoundsTest, noSoundSeenLastFrameLooksAtTheFloatingSounds)
{
    EXPECT_TRUE(m_audio->noSoundSeenLastFrame());
    m_a.playFloating3DSound(*floating("Hum"));
    setGameFrameNumber(20);
    EXPECT_TRUE(m_audio->noSoundSeenLastFrame());
    // In frame 20, a sound rendered in frame 19 counts as seen last frame; in frame 21 the same
    // mark is two frames old and no longer counts.
    m_audio->getFloatingSounds().getFirstChild()->setLastRenderedFrame(19);
    EXPECT_FALSE(m_audio->noSoundSeenLastFrame());
    EXPECT_TRUE(m_a.noSoundSeenLastFrame()) << "the receiver counts its attached sounds only";
    setGameFrameNumber(21);
    EXPECT_TRUE(m_audio->noSoundSeenLastFrame());
}

TEST_F(XAudioFloatingSoundsTest, attachedSoundsComeBackWithTheirReceiverAndAReceiverWithoutAudioOnlyChecks)
{
    m_a.setPart("hand", {1, 0, 0});
    m_a.play3DSound(*play("Hum", "hand"));
    m_a.play3DSound(*play("Door"));
    mixFrames(25);
    const std::vector<SoundState> saved = statesOf(m_a.getSounds());
    const auto file = savedFile([&](O_MemoryFile& out) {
        m_a.save(out);
        out << 77;
    });

    // With no audio there is nothing to play the sounds on, yet the load must read through the
    // whole chunk, as the 77 behind it shows.
    SoundCarrier checker(nullptr, room());
    checker.load(*file, m_rooms);
    EXPECT_EQ(checker.getSoundCount(), 0);
    int after = 0;
    *file >> after;
    EXPECT_EQ(after, 77);

    // Goes back to the start so that the same save can be loaded a second time, now by a receiver
    // with audio.
    file->seek(0, O_MemoryFile::kSeekBegin);
    // This Door is replaced by the load: two sounds are expected afterwards, not three.
    m_b.play3DSound(*play("Door"));
    // The part the sound follows is the owner's: the loading owner has it, the attachment comes from the save.
    m_b.setPart("hand", {0, 2, 0});
    m_b.load(*file, m_rooms);
    const std::vector<SoundState> loaded = statesOf(m_b.getSounds());
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].name, saved[1].name);
    EXPECT_EQ(loaded[1].name, saved[0].name);
    // Hum was played first but is saved second, because a new sound goes to the front of the list.
    // Loading in that order puts Hum in front again.
    EXPECT_EQ(loaded[0].objectName, "hand");
    EXPECT_EQ(loaded[0].position, saved[1].position);
    EXPECT_EQ(loaded[1].position, saved[0].position);
    EXPECT_EQ(m_b.getSounds().getFirstChild()->getAttachment().t, V3f(1, 0, 0));
}

} // namespace
