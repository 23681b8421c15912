/*
 * Checks the script lines that start and stop sounds and music: how their text becomes a message,
 * how the names in it are found in the database and which lines are refused. Parsing stores the
 * item it finds in the message and makes the factory for a sound, so the tests inspect the message
 * and the shared factories without sending anything. The lines carry a receiver's name in front,
 * because these messages cannot be broadcast.
 */
#include "audio/X_AudioMessage.h"
#include "tests/audio/AudioFixture.h"
#include "tests/audio/AudioTestReceiver.h"

#include "audio/X_AudioException.h"
#include "messages/X_Message.h"
#include "messages/X_MessageException.h"

#include <gtest/gtest.h>

#include <string>

namespace {
class XAudioMessageTest : public AudioFixture
{
protected:
    static X_MessagePointer parse(const std::string& line)
    {
        return X_MessagePointer(X_Message::parseText(line.c_str()));
    }
    static std::string printed(const X_Message& message)
    {
        char text[256];
        message.printArguments(text, sizeof text);
        return text;
    }
    // The database item a line resolved: the sound of a sound message, the music of A_PlayMusic.
    static const void* resolved(const X_Message& message)
    {
        // The 3D sound messages derive from this class, so the first cast covers them as well.
        // A_StopAll3DSounds matches neither cast and gives null.
        if (const auto* sound = dynamic_cast<const X_AudioMessage_PlaySound*>(&message)) {
            return sound->getSound();
        }
        if (const auto* music = dynamic_cast<const X_AudioMessage_PlayMusic*>(&message)) {
            return music->getMusic();
        }
        return nullptr;
    }
    X_AudioImplementationShared& shared() { return *m_audio->getShared(); }

    // The receiver is built from this audio, so the audio is declared first and destroyed last.
    std::unique_ptr<X_AudioImplementation> m_audio = makeAudio();
    AudioTestReceiver m_receiver{m_audio.get()};
};

struct MessageRow
{
    const char* name;
    const char* arguments;
    const char* printed;
    bool resolves; // names a database item
};

// The printed form drops the quotes: "Calm" in quotes prints as the bare word, and an empty object
// name leaves the line ending in a comma and a space.
constexpr MessageRow kMessages[] = {
    {"A_PlaySound", "Interface, Click", "Interface, Click", true},
    {"A_PlayMusic", "\"Calm\"", "Calm", true},
    {"A_Play3DSound", "World, Door, hinge", "World, Door, hinge", true},
    {"A_PlayFloating3DSound", "World, Door, \"\"", "World, Door, ", true},
    {"A_StopAll3DSounds", "hinge", "hinge", false},
};

TEST_F(XAudioMessageTest, eachMessageParsesPrintsAndCopiesItsArgumentsAndNeedsAReceiver)
{
    for (const MessageRow& row : kMessages) {
        SCOPED_TRACE(row.name);
        const X_MessagePointer message =
            parse(std::string(AudioTestReceiver::kName) + "->" + row.name + "( " + row.arguments + " );");
        ASSERT_NE(message, nullptr);
        EXPECT_STREQ(message->getName(), row.name);
        EXPECT_EQ(printed(*message), row.printed);
        EXPECT_EQ(resolved(*message) != nullptr, row.resolves) << "the global check stored the item";
        EXPECT_FALSE(message->isBroadcastable());

        // A clone must carry the resolved item along with the text. For the row that resolves
        // nothing, both pointers are null and still compare equal.
        const X_MessagePointer copy(message->clone());
        EXPECT_EQ(printed(*copy), row.printed);
        EXPECT_EQ(resolved(*copy), resolved(*message));

        // The same line without a receiver in front is refused while it is parsed, which matches
        // isBroadcastable being false.
        const O_Exception* unaddressed =
            failureOf([&] { parse(std::string(row.name) + "( " + row.arguments + " );"); });
        EXPECT_TRUE(isA<X_MessageException_NotBroadcast>(unaddressed));
    }
}

TEST_F(XAudioMessageTest, namesLongerThanTheirFieldsAreCutWithoutAnError)
{
    // These 52 letters are longer than every field. A category name keeps its first 19 characters,
    // effect and music names keep 31, and an object name keeps 11.
    const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    X_AudioMessage_Play3DSound sound;
    sound.setCategoryName(letters.c_str());
    sound.setEffectName(letters.c_str());
    sound.setObjectName(letters.c_str());
    EXPECT_EQ(std::string(sound.getCategoryName()), letters.substr(0, 19));
    EXPECT_EQ(std::string(sound.getEffectName()), letters.substr(0, 31));
    EXPECT_EQ(std::string(sound.getObjectName()), letters.substr(0, 11));
    X_AudioMessage_PlayMusic music;
    music.setMusicName(letters.c_str());
    EXPECT_EQ(std::string(music.getMusicName()), letters.substr(0, 31));
    X_AudioMessage_StopAll3DSounds stop;
    stop.setObjectName(letters.c_str());
    EXPECT_EQ(std::string(stop.getObjectName()), letters.substr(0, 11));

    // The lookup sees the cut name: 40 characters find the sound of the first 31.
    const std::string effect = std::string(kLongEffect) + "123456789";
    const X_MessagePointer line =
        parse(std::string(AudioTestReceiver::kName) + "->A_Play3DSound( Interface, " + effect + ", " + letters + " );");
    const auto& parsed = dynamic_cast<const X_AudioMessage_Play3DSound&>(*line);
    // The fixture's sound() needs this-> here because the local message of the same name hides it.
    EXPECT_EQ(parsed.getSound(), &this->sound("Interface", kLongEffect));
    EXPECT_EQ(std::string(parsed.getObjectName()), letters.substr(0, 11));
}

TEST_F(XAudioMessageTest, unknownSoundsAndMusicAreRefusedWhenTheLineIsParsed)
{
    struct Row
    {
        const char* line;
        bool (*isExpected)(const O_Exception*);
        const char* text;
    };
    // Each row gives a line, the exception type it must raise and the exact text. The category is
    // looked up before the effect, so an unknown category is reported even though Click exists
    // elsewhere. In the last three rows one unprintable byte goes in and comes out as four visible
    // characters, a backslash, an x and two hex digits.
    const Row rows[] = {
        {"A_PlaySound( Nowhere, Click )", isA<X_AudioException_SoundCategoryNotFound>,
         "Sound category \"Nowhere\" not found from database"},
        {"A_PlaySound( Interface, Bang )", isA<X_AudioException_SoundEffectNotFound>,
         "Sound effect \"Bang\" not found from database"},
        {"A_Play3DSound( World, Creak, \"\" )", isA<X_AudioException_SoundEffectNotFound>,
         "Sound effect \"Creak\" not found from database"},
        {"A_PlayMusic( Silence )", isA<X_AudioException_MusicNotFound>, "Music \"Silence\" not found from database"},
        // A name from a script is repeated with its unprintable bytes escaped.
        {"A_PlaySound( \"No\x1b[2J\", Click )", isA<X_AudioException_SoundCategoryNotFound>,
         "Sound category \"No\\x1b[2J\" not found from database"},
        {"A_PlaySound( Interface, \"Bang\x1b[2J\" )", isA<X_AudioException_SoundEffectNotFound>,
         "Sound effect \"Bang\\x1b[2J\" not found from database"},
        {"A_PlayMusic( \"Silence\x07\" )", isA<X_AudioException_MusicNotFound>,
         "Music \"Silence\\x07\" not found from database"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        const O_Exception* e = failureOf([&] { parse(std::string(AudioTestReceiver::kName) + "->" + row.line + ";"); });
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(row.isExpected(e)) << e->getErrorMessage();
        EXPECT_STREQ(e->getErrorMessage(), row.text);
    }
    EXPECT_TRUE(shared().get2DFactories().empty()) << "a refused line makes no factory";
    EXPECT_TRUE(shared().get3DFactories().empty());
}

// An empty music name is no error, unlike an unknown one such as "Silence". Code that handles this
// message must therefore expect getMusic to return null.
TEST_F(XAudioMessageTest, anEmptyMusicNamePassesTheChecksAndNamesNoMusic)
{
    const X_MessagePointer line = parse(std::string(AudioTestReceiver::kName) + "->A_PlayMusic( \"\" );");
    const auto& message = dynamic_cast<const X_AudioMessage_PlayMusic&>(*line);
    EXPECT_STREQ(message.getMusicName(), "");
    EXPECT_EQ(message.getMusic(), nullptr);
}

TEST_F(XAudioMessageTest, linesOfOneSoundShareOneFactoryAndBothKindsOf3DSoundShareTheirs)
{
    const std::string to = std::string(AudioTestReceiver::kName) + "->";
    const X_MessagePointer first = parse(to + "A_PlaySound( Interface, Click );");
    // Held as a reference so that its address can be compared after the second line is parsed,
    // which shows that the factory was neither replaced nor moved.
    auto& factory = shared().find2DFactory(&sound("Interface", "Click"));
    // Names are matched without regard to case, so this line finds the same database item and adds
    // no second factory.
    const X_MessagePointer second = parse(to + "A_PlaySound( INTERFACE, click );");
    EXPECT_EQ(shared().get2DFactories().size(), 1u);
    EXPECT_EQ(&shared().find2DFactory(&sound("Interface", "Click")), &factory) << "the second line only resolves";
    EXPECT_EQ(factory.getCategoryName(), "Interface") << "the database's spelling";

    // The attached and the floating message resolve to the same database sound, and the factory is
    // kept per sound rather than per message, so one 3D factory serves both.
    const X_MessagePointer attached = parse(to + "A_Play3DSound( World, Door, \"\" );");
    const X_MessagePointer floating = parse(to + "A_PlayFloating3DSound( World, Door, \"\" );");
    EXPECT_EQ(shared().get3DFactories().size(), 1u);
    EXPECT_EQ(dynamic_cast<const X_AudioMessage_PlaySound&>(*attached).getSound(),
              dynamic_cast<const X_AudioMessage_PlaySound&>(*floating).getSound());
    EXPECT_EQ(shared().get2DFactories().size(), 1u) << "3D sounds make no 2D factory";
}
} // namespace
