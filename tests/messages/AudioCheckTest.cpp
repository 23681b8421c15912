// The shared audio implementation guards its play messages with global checks; this stand-in does the same
// with one message, as the audio subsystem will.

#include "messages/X_Message.h"
#include "messages/X_MessageException.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_MessageRegistration.h"
#include "messages/X_MessageTemplate.h"

#include <gtest/gtest.h>

#include <string>

// A play message whose one "%s" argument is held in m_sound. parseArguments("shot") puts "shot"
// there, and the global check reads it back through getSound().
class AudioTestMessage_PlaySound final
    : public X_MessageTemplate<AudioTestMessage_PlaySound, X_Message, "A_TestPlaySound", "%s">
{
public:
    const std::os& getSound() const { return m_sound; }
    X_MESSAGE_ARGUMENTS(&AudioTestMessage_PlaySound::m_sound)

private:
    std::os m_sound;
};

// Knows one sound; refuses every other in its global check.
class AudioTestShared
{
public:
    // The object number has to exist before setUp(), which hands m_id to the registration in place
    // of a pointer to this object.
    AudioTestShared() { m_id = X_ObjectIDImplementation<AudioTestShared>::instance().allocateID(this); }
    // Gives back the number only. A check installed by setUp() stays in the registration until
    // tearDown() is called.
    ~AudioTestShared() { X_ObjectIDImplementation<AudioTestShared>::instance().freeID(m_id); }
    AudioTestShared(const AudioTestShared&) = delete;
    AudioTestShared& operator=(const AudioTestShared&) = delete;

    void setUp() { installMessageGlobalCheck<AudioTestMessage_PlaySound>(&AudioTestShared::checkPlay, m_id); }
    // Names just the message type, so it clears the check whichever object installed it, even one
    // that is already gone.
    void tearDown() { removeMessageGlobalCheck<AudioTestMessage_PlaySound>(); }
    void onPlay(const AudioTestMessage_PlaySound&) {}

    X_ObjectID m_id;
    int m_checks = 0;
    static inline int sm_checksOfAll = 0; // counted apart from any object, which may be gone

private:
    // Both counters go up before the sound is compared, so a refused message counts as well:
    // "shot" and then "missing" leave m_checks at 2.
    static void checkPlay(AudioTestShared& self, AudioTestMessage_PlaySound& message)
    {
        ++sm_checksOfAll;
        ++self.m_checks;
        if (message.getSound() != "shot") {
            O_Exception::raise<X_MessageCheckSyntaxException>("Sound \"%s\" is not defined",
                                                              message.getSound().c_str());
        }
    }
};

class AudioTestStranger
{
};

// Makes AudioTestShared a receiver of the message, which installing a global check requires. The
// nullptr means no check function of the receiver's own, so refusals in these tests come from
// checkPlay alone.
X_REGISTER_MESSAGE_RECEIVER(AudioTestShared, AudioTestMessage_PlaySound, &AudioTestShared::onPlay, nullptr);

namespace {
// Calls the installed check directly, without addressing a receiver. The object is passed as a
// number, so a destroyed one can be noticed at the call. The message must be registered, because
// the result of find() is used untested.
void runGlobalCheck(AudioTestMessage_PlaySound& message)
{
    X_MessageRegistration* registration = X_MessageRegistry::find(message.getName());
    // The record is null while no check is installed, and then the message passes unchecked.
    if (registration->globalCheckRecord) {
        registration->globalCheckRecord->receiver->invoke(registration->globalCheckObject.getObjectNumber(),
                                                          registration->globalCheckFunction, message);
    }
}

TEST(XMessageGlobalCheckTest, anInstalledCheckRunsAndCanRefuseUntilRemoved)
{
    AudioTestShared audio;
    audio.setUp();
    X_MessageRegistration* registration = X_MessageRegistry::find("A_TestPlaySound");
    EXPECT_EQ(registration->globalCheckObject, audio.m_id);

    AudioTestMessage_PlaySound message;
    message.parseArguments("shot");
    runGlobalCheck(message);
    message.parseArguments("missing");
    try {
        runGlobalCheck(message);
        ADD_FAILURE() << "the check let an unknown sound through";
    } catch (X_MessageCheckSyntaxException* e) {
        EXPECT_STREQ(e->getErrorMessage(), "Sound \"missing\" is not defined");
    }
    EXPECT_EQ(audio.m_checks, 2);

    audio.tearDown();
    // Removal clears the record and the object but leaves the registration itself in place, so the
    // pointer fetched earlier can still be read.
    EXPECT_EQ(registration->globalCheckRecord, nullptr);
    EXPECT_FALSE(registration->globalCheckObject.isValid());
    // The message still holds "missing", so a check left in place would throw here as well as
    // raise the count.
    runGlobalCheck(message);
    EXPECT_EQ(audio.m_checks, 2);
}

TEST(XMessageGlobalCheckTest, addressingALineRunsTheGlobalCheck)
{
    AudioTestShared audio;
    audio.setUp();
    // Addresses the object by class and number: number 5 would give
    // "AudioTestShared:5->A_TestPlaySound(shot);".
    const std::string receiver = "AudioTestShared:" + std::to_string(audio.m_id.getObjectNumber());
    X_Message::release(X_Message::parseText((receiver + "->A_TestPlaySound(shot);").c_str()));
    try {
        // Here the refusal arrives as an X_MessageException_General. The test searches its text
        // for the check's own words instead of comparing the whole.
        X_Message::release(X_Message::parseOrReport((receiver + "->A_TestPlaySound(missing);").c_str(), "Trigger"));
        ADD_FAILURE() << "parsed";
    } catch (X_MessageException_General* e) {
        EXPECT_NE(std::string(e->getErrorMessage()).find("Sound \"missing\" is not defined"), std::string::npos);
    }
    EXPECT_EQ(audio.m_checks, 2);
    audio.tearDown();
}

TEST(XMessageGlobalCheckTest, aCheckerThatWasDestroyedIsNotCalled)
{
    auto audio = std::make_unique<AudioTestShared>();
    audio->setUp();
    audio.reset(); // torn down without removing its check
    // Without a record runGlobalCheck() would do nothing and the expectations below would pass
    // without proving anything, so the test stops here if it is missing.
    ASSERT_NE(X_MessageRegistry::find("A_TestPlaySound")->globalCheckRecord, nullptr) << "the check is still in place";
    AudioTestMessage_PlaySound message;
    message.parseArguments("missing");
    // Other tests add to this static counter too, so only the difference across the call counts.
    const int checksBefore = AudioTestShared::sm_checksOfAll;
    EXPECT_NO_THROW(runGlobalCheck(message)) << "nothing refused";
    EXPECT_EQ(AudioTestShared::sm_checksOfAll, checksBefore) << "the number is dead: nothing is called";
    // The registration outlives the test, and a later test expects to find no check in it.
    removeMessageGlobalCheck<AudioTestMessage_PlaySound>();
}

TEST(XMessageGlobalCheckTest, aClassThatDoesNotReceiveTheMessageCannotInstallItsCheck)
{
    AudioTestStranger stranger;
    // The stranger gets a real object number, so the refusal is due to its class not receiving the
    // message and not to an invalid id.
    const X_ObjectID id = X_ObjectIDImplementation<AudioTestStranger>::instance().allocateID(&stranger);
    try {
        // The unary plus turns the lambda, which captures nothing, into a plain function pointer
        // like the one made from checkPlay.
        installMessageGlobalCheck<AudioTestMessage_PlaySound>(
            +[](AudioTestStranger&, AudioTestMessage_PlaySound&) {}, id);
        ADD_FAILURE() << "installed";
    } catch (X_MessageException_NoneDefined* e) {
        const std::string text = e->getErrorMessage();
        EXPECT_NE(text.find("A_TestPlaySound"), std::string::npos) << text;
        EXPECT_NE(text.find("AudioTestStranger"), std::string::npos) << text;
    }
    // A refused installation must leave no record behind.
    EXPECT_EQ(X_MessageRegistry::find("A_TestPlaySound")->globalCheckRecord, nullptr);
    X_ObjectIDImplementation<AudioTestStranger>::instance().freeID(id);
}
} // namespace
