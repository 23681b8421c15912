/*
 * Checks the factories that hand out sounds and the pools of ready instances behind them. A
 * factory belongs to one effect, while a pool belongs to one file and is shared by the effects
 * that use it, so instances pass between factories. The tests enter factories into a shared audio
 * object, take and release sounds, and follow the free and in-use counts and the peak. They also
 * cover the choice of file, the settings a sound gets on being handed out, the decision whether to
 * play, the clean-up and the dump.
 */
#include "audio/X_SoundFactory.h"
#include "tests/audio/AudioFixture.h"

#include "audio/X_AudioException.h"
#include "audio/X_AudioMessage.h"
#include "audio/X_Sound.h"
#include "messages/X_Dump.h"
#include "messages/X_ObjectIDImplementation.h"

#include "O_Random.h"
#include "O_System.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {
using Factory2D = X_SoundFactory<X_Sound>;
using Factory3D = X_SoundFactory<X_SoundOmni>;

class XSoundFactoryTest : public AudioFixture
{
protected:
    // Enters the effect in the 2D factories of m_shared, which also fills the pools of its files;
    // a sound can be taken straight away.
    Factory2D& factory(const char* effect) { return m_shared.enter2DFactory(sound("Interface", effect), "Interface"); }
    static const Factory2D::PoolEntry& pool(const char* file) { return Factory2D::getPools().at(file); }
    static int freeCount(const char* file) { return pool(file).pool->free.getCount(); }
    static int inUseCount(const char* file) { return pool(file).pool->inUse.getCount(); }
    // A message as a parsed line resolves it.
    const X_AudioMessage_PlaySound& message(const char* category, const char* effect)
    {
        auto& m = *m_messages.emplace_back(std::make_unique<X_AudioMessage_PlaySound>(category, effect));
        // Sets the sound directly instead of leaving it to be looked up by name.
        m.setSound(&sound(category, effect));
        return m;
    }

    // Takes raw pointers to the categories and the music of the base fixture, which outlive it
    // because a base class is destroyed after the members of the derived class.
    X_AudioImplementationShared m_shared{m_categories.get(), m_music.get()};
    std::vector<std::unique_ptr<X_AudioMessage_PlaySound>> m_messages;
};

TEST_F(XSoundFactoryTest, aFactoryPrecachesItsFilesAndCopiesWhatItLacksSharingTheLoadedSamples)
{
    Factory2D& click = factory("Click");
    EXPECT_EQ(freeCount("click.wav"), 3) << "ItemsToCache";
    EXPECT_EQ(inUseCount("click.wav"), 0);
    EXPECT_EQ(pool("click.wav").peak, 0);

    std::vector<X_Sound*> sounds;
    // One more than the three cached, so the last request finds the pool empty and has to make a
    // copy.
    for (int i = 0; i < 4; ++i) {
        sounds.push_back(click.getSound("default", 0));
    }
    EXPECT_EQ(freeCount("click.wav"), 0);
    EXPECT_EQ(inUseCount("click.wav"), 4);
    EXPECT_EQ(pool("click.wav").peak, 4);
    // Compares where the samples are, not what they contain: a copy shares the loaded data instead
    // of reading the file again.
    EXPECT_EQ(S_Test::sampleData(*sounds[3]), S_Test::sampleData(*sounds[0])) << "the fourth is a copy";
    for (X_Sound* s : sounds) {
        EXPECT_EQ(s->getFactory(), &click);
        EXPECT_FALSE(s->isSoundPlaying());
        EXPECT_EQ(s->getSoundFile(), sound("Interface", "Click").getVariant("default")->getFile(0));
    }

    // The pool is empty at this point, so the released instance is the one the next request must
    // get.
    click.release(sounds[1]);
    EXPECT_EQ(click.getSound("default", 0), sounds[1]) << "the last released is handed out next";
    click.release(sounds[2]);
    // The sound is already free. Listing it a second time would let two callers get the same
    // instance, so the free count must stay at 1.
    click.release(sounds[2]);
    EXPECT_EQ(freeCount("click.wav"), 1) << "a second release only stops it";
}

TEST_F(XSoundFactoryTest, aPositionedSoundIsASphereOfTheLevelThatNeitherSensesContactsNorCanBeTouched)
{
    Factory3D& door = m_shared.enter3DFactory(sound("World", "Door"), "World");
    EXPECT_EQ(Factory3D::getPools().at("door.wav").pool->free.getCount(), 2);
    X_SoundOmni* first = door.getSound("default", 0);
    // Named before the third request, because the copy made there has to show the same name. The
    // name is cut after 11 characters.
    first->setObjectName("hinge and latch");
    X_SoundOmni* second = door.getSound("default", 0);
    // Two instances were cached and both are taken, so this one is a copy.
    X_SoundOmni* copy = door.getSound("default", 0);
    EXPECT_EQ(S_Test::sampleData(*copy), S_Test::sampleData(*first));
    EXPECT_STREQ(first->getObjectName(), "hinge and l") << "11 characters";
    EXPECT_STREQ(copy->getObjectName(), "hinge and l") << "a copy follows the same part";
    for (X_SoundOmni* s : {first, second, copy}) {
        EXPECT_FLOAT_EQ(s->getRadius(), X_SoundOmni::kInitialRadius);
        EXPECT_FALSE(s->sensesContacts());
        EXPECT_FALSE(s->isTouchable());
        EXPECT_TRUE(s->keepsOverlapsOut());
        EXPECT_FALSE(s->isListedPerRoom());
        EXPECT_FLOAT_EQ(s->getHotspot(), 3.0f) << "the file's record";
        EXPECT_FLOAT_EQ(s->getFalloff(), 25.0f);
        EXPECT_EQ(s->getClassID(), X_ObjectIDImplementation<X_SoundOmni>::getClassID());
    }
    // Releasing through the sound itself puts it at the head of the free list and takes it out of
    // its room.
    copy->release();
    EXPECT_EQ(&Factory3D::getPools().at("door.wav").pool->free.getHead()->element(), copy);
    EXPECT_FALSE(copy->isInRoom());
}

TEST_F(XSoundFactoryTest, twoEffectsOnOneFileShareItsPoolCachedForTheLargerDemand)
{
    // Entered first, with a demand of 2, so that Click with its demand of 3 finds a pool already
    // partly filled. The pool grows to the larger demand, 3, and not to the sum, 5.
    Factory2D& twin = factory("Twin");
    EXPECT_EQ(freeCount("click.wav"), 2);
    Factory2D& click = factory("Click");
    EXPECT_EQ(Factory2D::getPools().count("click.wav"), 1u);
    EXPECT_EQ(freeCount("click.wav"), 3) << "one more for Click, the two of Twin kept";
    EXPECT_EQ(Factory2D::getConstructedCount(), 2);

    // Whoever cached an instance, it plays, goes back and saves as the sound that took it.
    std::vector<X_Sound*> clicks;
    // Two of these three instances were cached by Twin. The factory and the file record are set
    // when a sound is handed out, so all three must now name Click.
    for (int i = 0; i < 3; ++i) {
        clicks.push_back(click.getSound("default", 0));
        EXPECT_EQ(clicks.back()->getFactory(), &click);
        EXPECT_EQ(clicks.back()->getSoundFile(), sound("Interface", "Click").getVariant("default")->getFile(0));
    }
    // The pool was empty, so Twin gets the instance that Click has just given back, and the owner
    // changes again.
    clicks[0]->release();
    EXPECT_EQ(twin.getSound("default", 0)->getFactory(), &twin);
}

TEST_F(XSoundFactoryTest, theMaterialAndTheIndexPickTheFile)
{
    Factory2D& steps = factory("Steps");
    struct Row
    {
        const char* name;
        const char* material;
        int index;
        const char* file;
    };
    // An index outside the variant falls back to file 0 and does not wrap: with two files, 2 and
    // -1 both give step1.wav. A material without a variant uses the default one but still applies
    // the index, so concrete with 1 gives step2.wav.
    const Row rows[] = {
        {"first of the default variant", "default", 0, "step1.wav"},
        {"second of the default variant", "default", 1, "step2.wav"},
        {"an index equal to the count", "default", 2, "step1.wav"},
        {"a negative index", "default", -1, "step1.wav"},
        {"the material's own variant", "METAL", 0, "metal.wav"},
        {"a material without a variant", "concrete", 1, "step2.wav"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        X_Sound* s = steps.getSound(row.material, row.index);
        EXPECT_EQ(s->getSoundFile()->getFilename(), row.file);
        // The name is kept as the caller wrote it, even where letter case was ignored or the
        // default variant stood in.
        EXPECT_STREQ(s->getMaterialName(), row.material) << "saved and restored as asked";
        steps.release(s);
    }
}

TEST_F(XSoundFactoryTest, aHandedOutSoundTakesItsFilesSettings)
{
    struct Row
    {
        const char* effect;
        float frequency;
        std::uint32_t repeatCount;
    };
    const Row rows[] = {
        {"Click", 1.0f, 1u},
        {"Half", 0.5f, 1u}, // pitch 22050 on a file of 44100 Hz
        {"Loop", 1.0f, S_Sound::kLoopForever},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.effect);
        X_Sound* s = factory(row.effect).getSound("default", 0);
        EXPECT_FLOAT_EQ(s->getFrequency(), row.frequency) << "random 0 leaves pitch / rate";
        EXPECT_FLOAT_EQ(s->getVolume(), 0.8f);
        EXPECT_EQ(s->getPlayingPosition(), 0u);
        s->play();
        // Mixes a little past the length of the click, so a sound that plays once has stopped and
        // a looping one has not.
        mixFrames(kClickFrames + 10);
        EXPECT_EQ(s->isSoundPlaying(), row.repeatCount == S_Sound::kLoopForever) << "plays once, or loops";
        s->release();
    }

    // random 0.5: pitch / rate times 1 + 0.5 u, u = 0.5 - rand() / 32767 from the generator.
    Factory2D& wobble = factory("Wobble");
    O_Random::seed(11);
    const float u = 0.5f - static_cast<float>(O_Random::rand()) * (1.0f / 32767.0f);
    // Seeding again with the same value makes getSound draw the number used for u above. A draw of
    // 0, for example, gives u = 0.5 and a frequency of 1.25.
    O_Random::seed(11);
    EXPECT_FLOAT_EQ(wobble.getSound("default", 0)->getFrequency(), 1.0f + 0.5f * u);
}

TEST_F(XSoundFactoryTest, theParentalLockAndTheProbabilityDecideWhetherASoundPlays)
{
    for (const char* effect : {"Click", "Adult", "Never"}) {
        m_shared.enter2DFactory(sound("Interface", effect), "Interface");
    }
    m_shared.enter3DFactory(sound("World", "Door"), "World");
    EXPECT_TRUE(m_shared.shouldPlay2DSound(message("Interface", "Adult")));
    // The setter is static and takes no instance, so the lock is not tied to m_shared.
    X_AudioImplementationShared::setParentalLock2D(true);
    // Repeated because a probability also has a say: one refusal could be chance, twenty in a row
    // point to the lock.
    for (int i = 0; i < 20; ++i) {
        EXPECT_FALSE(m_shared.shouldPlay2DSound(message("Interface", "Adult")));
    }
    EXPECT_TRUE(m_shared.shouldPlay2DSound(message("Interface", "Click"))) << "only adult content";
    EXPECT_TRUE(m_shared.shouldPlay3DSound(message("World", "Door"))) << "the 3D lock is its own";

    // Probability 0 plays only when the draw is exactly 0.
    unsigned zeroSeed = 0;
    for (unsigned seed = 1; zeroSeed == 0; ++seed) {
        O_Random::seed(seed);
        if (O_Random::rand() == 0) {
            zeroSeed = seed;
        }
    }
    // Replays the sequence whose first draw is 0, so the next decision meets exactly that draw.
    O_Random::seed(zeroSeed);
    EXPECT_TRUE(m_shared.shouldPlay2DSound(message("Interface", "Never")));
    // These calls go on through the same fixed sequence, so the outcome is the same on every run.
    for (int i = 0; i < 50; ++i) {
        EXPECT_FALSE(m_shared.shouldPlay2DSound(message("Interface", "Never")));
    }
}

TEST_F(XSoundFactoryTest, aSoundWithoutAFactoryIsRefusedNamingIt)
{
    // The effect exists in its category, but no factory has been entered for it; asking whether to
    // play does not create one.
    expectFailure<X_AudioException_SoundFactoryNotFound>(
        [&] { m_shared.shouldPlay2DSound(message("Interface", "Click")); },
        {"Sound factory \"Click\" not found from cache"});
    // A 2D factory does not serve a 3D request: the two kinds are kept apart, and the call below
    // still fails.
    m_shared.enter2DFactory(sound("Interface", "Click"), "Interface");
    expectFailure<X_AudioException_SoundFactoryNotFound>([&] { m_shared.create3DSound(message("Interface", "Click")); },
                                                         {"\"Click\""});
}

TEST_F(XSoundFactoryTest, theCleanUpTrimsKeptPoolsAndDropsLaterFactoriesUnlessStillInUse)
{
    Factory2D& click = factory("Click");
    // Marks the factories entered so far, here Click. Those entered later can be dropped by a
    // clean-up.
    m_shared.keepAllFactories();
    EXPECT_TRUE(click.isKept());

    std::vector<X_Sound*> clicks;
    // Five at once from a cache of three makes two copies, and after the releases all five are
    // free.
    for (int i = 0; i < 5; ++i) {
        clicks.push_back(click.getSound("default", 0));
    }
    for (X_Sound* s : clicks) {
        s->release();
    }
    factory("Twin");  // shares the kept pool of click.wav
    factory("Loop");  // a pool of its own
    factory("Steps"); // three pools of its own, one instance kept playing
    // One sound of step1.wav stays out, which has to save the Steps factory from the first
    // clean-up.
    X_Sound* playing = m_shared.find2DFactory(&sound("Interface", "Steps")).getSound("default", 0);
    // Twin asks for two instances and the pool already has five, so nothing is added.
    EXPECT_EQ(freeCount("click.wav"), 5);

    // Twin and Loop have nothing in use and go. The pool of click.wav stays because Click still
    // needs it, while loop.wav loses its last user. Steps survives, but its idle pool for
    // step2.wav is removed.
    m_shared.releaseUnusedFactories();
    EXPECT_EQ(freeCount("click.wav"), 3) << "trimmed back to ItemsToCache";
    EXPECT_EQ(pool("click.wav").peak, 0);
    EXPECT_EQ(m_shared.get2DFactories().size(), 2u) << "Click, and Steps whose sound still plays";
    EXPECT_EQ(m_shared.get2DFactories().count(&sound("Interface", "Twin")), 0u);
    EXPECT_EQ(Factory2D::getPools().count("loop.wav"), 0u);
    EXPECT_EQ(Factory2D::getPools().count("step2.wav"), 0u);
    EXPECT_EQ(inUseCount("step1.wav"), 1) << "the playing sound keeps its pool";

    playing->release();
    // With its last sound returned, Steps is now unused, so this second run removes the factory
    // and the pool of step1.wav.
    m_shared.releaseUnusedFactories();
    EXPECT_EQ(m_shared.get2DFactories().size(), 1u) << "unused by the next clean-up";
    EXPECT_EQ(Factory2D::getPools().count("step1.wav"), 0u);
    // The kept factory still hands out sounds after two clean-ups.
    X_Sound* again = click.getSound("default", 0);
    EXPECT_EQ(again->getFactory(), &click);
}

TEST_F(XSoundFactoryTest, theDumpListsEachFileWithItsUseAndHowWellItsCacheFits)
{
    Factory2D& steps = factory("Steps");
    // One instance of each file is cached, so the second metal sound is a copy; step1.wav is never
    // asked for.
    std::vector<X_Sound*> held = {steps.getSound("metal", 0), steps.getSound("metal", 0), steps.getSound("default", 1)};
    // Passed by reference and added to by the dump, so they have to start at 0.
    int used = 0;
    int total = 0;
    int entries = 0;
    std::string printed;
    {
        DumpCapture dump;
        steps.dump(used, total, entries);
        // Taken before the capture goes out of scope at the end of this block.
        printed = dump.printed;
    }
    // The columns are instances in use, instances in the pool, and the peak less the number
    // cached. For metal.wav that is 2 - 1 = +1, a cache too small by one; for step1.wav it is 0 -
    // 1 = -1, an instance cached for nothing.
    EXPECT_EQ(printed, "[Steps]\n"
                       "  [metal]\n"
                       "      2/  2/ +1 metal.wav\n"
                       "  [default]\n"
                       "      0/  1/ -1 step1.wav\n"
                       "      1/  1/ +0 step2.wav\n");
    // The same figures separated by commas. The leading number matches the size of the difference
    // without its sign.
    EXPECT_EQ(DumpCapture::verbose(), "  1,Steps,metal,  2,  2, +1,metal.wav\n"
                                      "  1,Steps,default,  0,  1, -1,step1.wav\n"
                                      "  0,Steps,default,  1,  1, +0,step2.wav\n");
    // Sums over the three files: 2 + 0 + 1 in use, and 2 + 1 + 1 in the pools.
    EXPECT_EQ(used, 3);
    EXPECT_EQ(total, 4);
    EXPECT_EQ(entries, 3);
    for (X_Sound* s : held) {
        s->release();
    }
}
} // namespace
