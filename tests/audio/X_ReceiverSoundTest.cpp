/*
 * Checks that a sound receiver starts sounds from shared pools, hands them back once they end, and
 * saves and restores the ones still playing. Sounds start from a parsed message line or from a
 * message built in code, and the receiver keeps them as a list of children with the newest at the
 * head. The mixer moves play positions, while finished sounds leave the list only in an update, so
 * the order of mixFrames and update matters. Loading replaces the list, but a refused chunk must
 * leave it untouched.
 */
#include "audio/X_ReceiverSound.h"
#include "tests/audio/AudioFixture.h"
#include "tests/audio/AudioTestReceiver.h"

#include "audio/X_AudioException.h"
#include "audio/X_AudioMessage.h"
#include "audio/X_Sound.h"
#include "messages/X_MaterialDependentMessageBase.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"

#include "O_MemoryFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
class XReceiverSoundTest : public AudioFixture
{
protected:
    // The message is owned here and freed on return, so the tests rely on the sound having been
    // started by the time send returns.
    void send(const char* line)
    {
        const X_MessagePointer message(X_Message::parseText(line));
        X_MessageQueue::send(message.get(), X_ObjectID());
    }
    // The playing sounds, head first, as file and play position.
    std::vector<std::pair<std::string, unsigned>> playing(const X_ReceiverSound& receiver) const
    {
        std::vector<std::pair<std::string, unsigned>> sounds;
        for (const X_Sound* s = receiver.getSounds().getFirstChild(); s; s = s->getNextSibling()) {
            EXPECT_TRUE(s->isSoundPlaying());
            sounds.emplace_back(s->getSoundFile()->getFilename(), s->getPlayingPosition());
        }
        return sounds;
    }
    // The pools are static and keyed by file name, not held by a receiver. The at call throws
    // std::out_of_range for a file without a pool.
    static const X_SoundFilePool<X_Sound>& pool(const char* file)
    {
        return *X_SoundFactory<X_Sound>::getPools().at(file).pool;
    }

    std::unique_ptr<X_AudioImplementation> m_audio = makeAudio();
    // Built from the raw pointer of m_audio, so it has to be declared after it and is destroyed
    // before it.
    AudioTestReceiver m_mode{m_audio.get()};
    X_ReceiverSound& m_receiver = m_mode;
};

TEST_F(XReceiverSoundTest, aSoundPlaysFromItsPoolAndGoesBackAtTheUpdateAfterItEnds)
{
    send("AudioTestReceiver->A_PlaySound( Interface, Click );");
    ASSERT_EQ(m_receiver.getSounds().getChildCount(), 1);
    X_Sound* sound = m_receiver.getSounds().getFirstChild();
    EXPECT_TRUE(sound->isSoundPlaying());
    // Three instances of click.wav are cached: one is now playing and two are left.
    EXPECT_EQ(pool("click.wav").inUse.getCount(), 1);
    EXPECT_EQ(pool("click.wav").free.getCount(), 2);

    mixFrames(kClickFrames / 2);
    m_receiver.update(frame(0.02f));
    EXPECT_EQ(m_receiver.getSounds().getChildCount(), 1) << "still playing";

    // Half the length was mixed before, so this runs well past the end of the sound. It stays in
    // the list all the same until the next update.
    mixFrames(kClickFrames);
    EXPECT_EQ(m_receiver.getSounds().getChildCount(), 1) << "released by the update, not before";
    m_receiver.update(frame(0.02f));
    EXPECT_EQ(m_receiver.getSounds().getChildCount(), 0);
    EXPECT_EQ(pool("click.wav").inUse.getCount(), 0);
    // A returned sound goes to the head of the free list, so the next request gets this same
    // instance.
    EXPECT_EQ(&pool("click.wav").free.getHead()->element(), sound) << "handed out next";
}

TEST_F(XReceiverSoundTest, aMessageAModeBuiltItselfIsResolvedWhenItIsHandled)
{
    // Built from names alone, with no sound set. The first playSound looks the effect up and
    // stores it in the message, and the second call uses the same message again.
    X_AudioMessage_PlaySound step("Interface", "Steps");
    step.setMaterialName("metal");
    m_receiver.playSound(step);
    EXPECT_EQ(step.getSound(), &sound("Interface", "Steps"));
    ASSERT_EQ(m_receiver.getSounds().getChildCount(), 1);
    EXPECT_EQ(m_receiver.getSounds().getFirstChild()->getSoundFile()->getFilename(), "metal.wav");
    m_receiver.playSound(step);
    EXPECT_EQ(m_receiver.getSounds().getChildCount(), 2) << "resolved once, played again";

    // The lookup happens when the message is played, so an unknown effect is accepted here and
    // throws below.
    X_AudioMessage_PlaySound unknown("Interface", "Bang");
    expectFailure<X_AudioException_SoundEffectNotFound>([&] { m_receiver.playSound(unknown); }, {"\"Bang\""});
}

TEST_F(XReceiverSoundTest, savedSoundsComeBackReversedAtTheirPlacesAndLeaveWhatPlayedBefore)
{
    send("AudioTestReceiver->A_PlaySound( Interface, Click );");
    // The amounts mixed between the starts give each sound a position of its own: Click ends at
    // 100 + 50 = 150, Steps at 50 and Loop at 0.
    mixFrames(100);
    X_AudioMessage_PlaySound metal("Interface", "Steps");
    metal.setMaterialName("metal");
    m_receiver.playSound(metal);
    mixFrames(50);
    send("AudioTestReceiver->A_PlaySound( Interface, Loop );");
    const std::vector<std::pair<std::string, unsigned>> saved = playing(m_receiver);
    ASSERT_EQ(saved.size(), 3u);
    // The last entry is the oldest sound, as new ones go in at the head.
    EXPECT_EQ(saved[2].second, 150u);
    const auto file = savedFile([&](O_MemoryFile& f) { m_receiver.save(f); });

    AudioTestReceiver restoredMode(m_audio.get());
    X_ReceiverSound& restored = restoredMode;
    // Half plays in the second receiver before the load and is missing from the list expected
    // afterwards, so loading replaces what was there.
    X_AudioMessage_PlaySound other("Interface", "Half");
    restored.playSound(other);
    restored.load(*file);
    // Records are written head first and each one read is put in at the head, so the order turns
    // round: Loop, Steps, Click comes back as Click, Steps, Loop.
    const std::vector<std::pair<std::string, unsigned>> reversed(saved.rbegin(), saved.rend());
    EXPECT_EQ(playing(restored), reversed);
    EXPECT_STREQ(restored.getSounds().getFirstChild()->getNextSibling()->getMaterialName(), "metal");
    EXPECT_EQ(file->getPosition(), file->getSize()) << "the whole chunk is read";
}

TEST_F(XReceiverSoundTest, savedNamesAreLookedUpLetterCaseAsideAndBounded)
{
    const auto file = savedFile([](O_MemoryFile& f) {
        f.createChunk(0, 1);
        // The count comes first, then for each sound its effect, category, material, file index
        // and play position.
        f << 3;
        f << std::os("Click") << std::os("Interface") << std::os("default") << 0 << 10u;
        // The category differs in letter case, the material has no variant of its own, and the
        // index is negative. The last two lead to file 0 of the default variant, step1.wav, while
        // the position of 20 is kept.
        f << std::os("Steps") << std::os("interface") << std::os("metal and then a great deal") << -3 << 20u;
        // The material of a hit on a character, which the decals' messages carry and no surface has.
        f << std::os("Click") << std::os("Interface") << std::os(X_MaterialDependentMessageBase::kCharacterMaterial)
          << 0 << 30u;
        f.closeChunk();
    });
    m_receiver.load(*file);
    // The last record written stands first, so the positions run 30, 20, 10.
    const std::vector<std::pair<std::string, unsigned>> expected = {
        {"click.wav", 30u}, {"step1.wav", 20u}, {"click.wav", 10u}};
    EXPECT_EQ(playing(m_receiver), expected)
        << "a material cut to the length a sound keeps, without a variant, a negative index: file 0 of default";
    const X_Sound* character = m_receiver.getSounds().getFirstChild();
    EXPECT_STREQ(character->getMaterialName(), X_MaterialDependentMessageBase::kCharacterMaterial);
    EXPECT_STREQ(character->getNextSibling()->getMaterialName(), "metal and then a great deal");
}

TEST_F(XReceiverSoundTest, aRefusedChunkNamesTheFileAndChangesNothing)
{
    struct Row
    {
        const char* name;
        std::function<void(O_MemoryFile&)> write;
        // Text the error message must contain, besides the file name.
        const char* text;
    };
    const Row rows[] = {
        {"the empty chunk of an older game",
         [](O_MemoryFile& f) {
             f.createChunk(0, 1);
             f.closeChunk();
         },
         "short"},
        {"another version",
         [](O_MemoryFile& f) {
             f.createChunk(0, 2);
             f << 0;
             f.closeChunk();
         },
         "version 2"},
        {"a count beyond the chunk",
         [](O_MemoryFile& f) {
             f.createChunk(0, 1);
             // Announces 1000 records in a chunk that ends right after the count.
             f << 1000;
             f.closeChunk();
         },
         "short"},
        // A sound the content lacks would be dropped unnoticed.
        {"a sound the category lacks",
         [](O_MemoryFile& f) {
             f.createChunk(0, 1);
             // The count fills bytes 12 to 15, so the effect name starts at 16. It can be judged
             // only once the category behind it has been read, yet the message gives the position
             // of the name.
             f << 1 << std::os("Gone") << std::os("Interface") << std::os("default") << 0 << 0u;
             f.closeChunk();
         },
         "sound-receiver chunk: sound at byte 16 names \"Gone\", which the category lacks"},
        {"a category the content lacks",
         [](O_MemoryFile& f) {
             f.createChunk(0, 1);
             // A string takes its characters plus four bytes, so Click takes 9 and the category
             // starts at 16 + 9 = 25.
             f << 1 << std::os("Click") << std::os("Elsewhere") << std::os("default") << 0 << 0u;
             f.closeChunk();
         },
         "sound-receiver chunk: category at byte 25 names \"Elsewhere\", which no sound category has"},
        {"a material no surface has",
         [](O_MemoryFile& f) {
             f.createChunk(0, 1);
             // Interface takes 13 bytes, which puts the material at 25 + 13 = 38.
             f << 1 << std::os("Click") << std::os("Interface") << std::os("velvet") << 0 << 0u;
             f.closeChunk();
         },
         "sound-receiver chunk: material at byte 38 names \"velvet\", which no surface has"},
        {"a record cut short",
         [](O_MemoryFile& f) {
             f.createChunk(0, 1);
             // Everything but the play position is there.
             f << 1 << std::os("Click") << std::os("Interface") << std::os("default") << 0;
             f.closeChunk();
         },
         "short"},
    };
    send("AudioTestReceiver->A_PlaySound( Interface, Loop );");
    // Kept to show that the very same instance plays on after each refusal, not an equal one
    // started anew.
    const X_Sound* before = m_receiver.getSounds().getFirstChild();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto file = savedFile(row.write);
        expectFailure<O_MemoryFileException>([&] { m_receiver.load(*file); }, {"saved.dfs", row.text});
        ASSERT_EQ(m_receiver.getSounds().getChildCount(), 1);
        EXPECT_EQ(m_receiver.getSounds().getFirstChild(), before);
        EXPECT_TRUE(before->isSoundPlaying());
    }
}
} // namespace
