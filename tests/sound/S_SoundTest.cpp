/*
 * Drives S_Sound from loading to its last frame by mixing a chosen number of output frames by hand
 * and then inspecting samples and positions. Most tests write a small file, construct a sound from
 * it, adjust the sound or its listener, call play and then mix, so time moves exactly as far as
 * the test asks. The output runs at kRate unless a test picks another rate, and expected lengths
 * are file frames converted to output frames. Loading is tested both whole and streamed, with
 * damaged and forged files as well as good ones. Global volumes, program focus and the mixing
 * setup are shared by all sounds, so tests that change them depend on the fixture's SetUp to
 * restore them.
 */
#include "SoundFixture.h"

#include "O_File.h"
#include "S_Device.h"
#include "S_Exception.h"
#include "S_Sound.h"
#include "S_SoundData.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include <sys/stat.h>

namespace {

class SSoundTest : public SoundFixture
{
protected:
    // A member of the fixture, so it outlives the sounds that are local to a test body.
    S_Listener m_listener{{0.0f, 0.0f, 0.0f}, M_Matrix3Template<float>(), {0.0f, 0.0f, 0.0f}, 1.0f, 1.0f};
};

TEST_F(SSoundTest, playsForItsLengthThenStops)
{
    S_Sound sound;
    sound.construct(constantWav("tone.wav", 1000, 0.5f).c_str(), 0, 1.0f, 1.0f, &m_listener, 0);
    sound.play();

    // The two mixes ask for 1200 frames of a 1000-frame sound. The first ends inside it, at 600;
    // the second runs over its end, where the sound stops and its position goes back to 0.
    const std::vector<float> first = S_Test::mix(600);
    EXPECT_TRUE(sound.isSoundPlaying());
    EXPECT_EQ(sound.getPlayingPosition(), 600u);
    EXPECT_FLOAT_EQ(left(first, 0), 0.5f);
    EXPECT_FLOAT_EQ(right(first, 599), 0.5f);

    const std::vector<float> second = S_Test::mix(600);
    EXPECT_EQ(silentFrom(second), 400) << "the last 400 of the 1000 frames";
    EXPECT_FALSE(sound.isSoundPlaying());
    EXPECT_EQ(sound.getPlayingPosition(), 0u);
}

TEST_F(SSoundTest, repeatCountDecidesHowOftenItPlays)
{
    struct Row
    {
        const char* name;
        std::uint32_t count;
        int heardFrames;
        bool stillPlaying;
    };
    // A count of n is heard for n * 100 frames. The endless row fills the whole mix of 1050 frames
    // and stands at 1050 - 10 * 100 = 50 in its eleventh pass.
    constexpr Row rows[] = {
        {"once", 1, 100, false},
        {"zero counts as once", 0, 100, false},
        {"three times", 3, 300, false},
        {"forever", S_Sound::kLoopForever, 1050, true},
    };
    const std::string file = constantWav("short.wav", 100, 0.5f);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        S_Sound sound;
        sound.construct(file.c_str(), 0, 1.0f, 1.0f, &m_listener, 0);
        sound.setRepeatCount(row.count);
        sound.play();
        EXPECT_EQ(silentFrom(S_Test::mix(1050)), row.heardFrames);
        EXPECT_EQ(sound.isSoundPlaying(), row.stillPlaying);
        EXPECT_EQ(sound.getPlayingPosition(), row.stillPlaying ? 50u : 0u);
    }
}

TEST_F(SSoundTest, stopSilencesAndRewinds)
{
    S_Sound sound;
    sound.construct(constantWav("tone.wav", 1000, 0.5f).c_str(), 0, 1.0f, 1.0f, &m_listener, 0);
    // Looping rules out that the sound merely ran out: the silence after stop can then come from
    // stop alone.
    sound.setRepeatCount(S_Sound::kLoopForever);
    sound.play();
    S_Test::mix(10);
    sound.stop();
    EXPECT_FALSE(sound.isSoundPlaying());
    EXPECT_EQ(sound.getPlayingPosition(), 0u);
    EXPECT_EQ(silentFrom(S_Test::mix(10)), 0);
}

TEST_F(SSoundTest, playStartsAtThePlayStartAndRestartFromTheBeginning)
{
    // Each sample tells its own frame number: frame 300 holds 0.3. The first sample of a mix
    // therefore shows where playing began, and the tolerance of 1e-4 leaves room for 16-bit
    // rounding, whose step is about 3e-5.
    std::vector<float> ramp(1000);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float>(i) / 1000.0f;
    const std::filesystem::path path = m_dir.path() / "ramp.wav";
    SoundWriter::writeWav(path, kRate, 1, 16, ramp);

    S_Sound sound;
    sound.construct(path.c_str(), 0, 1.0f, 1.0f, &m_listener, 0);
    // The play start is counted in frames. It applies to the play below, while restart goes back
    // to frame 0 and not to 300.
    sound.setPlayStart(300);
    sound.play();
    EXPECT_EQ(sound.getPlayingPosition(), 300u);
    EXPECT_NEAR(left(S_Test::mix(20), 0), 0.3f, 1e-4f);
    EXPECT_EQ(sound.getPlayingPosition(), 320u);
    sound.play();
    EXPECT_EQ(sound.getPlayingPosition(), 320u) << "play goes on when the sound already plays";

    EXPECT_TRUE(sound.restart());
    EXPECT_EQ(sound.getPlayingPosition(), 0u);
    EXPECT_NEAR(left(S_Test::mix(1), 0), 0.0f, 1e-4f);

    S_Sound empty;
    EXPECT_FALSE(empty.restart()) << "nothing loaded: the caller starts a new instance";
}

TEST_F(SSoundTest, volumesMuteAndFocusScaleTheSamples)
{
    struct Row
    {
        const char* name;
        unsigned flags;
        // Run after construct and before play, so the settings already hold for the first mixed
        // frame.
        std::function<void(S_Sound&, S_Listener&)> setUp;
        float expected;
    };
    // The expected level is the file's 0.5 times the factors that apply to the sound's kind. With
    // all three set to one half it is 0.5 * 0.5 * 0.5 * 0.5 = 0.0625. The rows that set the other
    // kind's volumes to 0 expect the full 0.5, which shows that music and effects are scaled
    // apart.
    const Row rows[] = {
        {"sound volume", 0, [](S_Sound& s, S_Listener&) { s.setVolume(0.5f); }, 0.25f},
        {"listener effects volume", 0, [](S_Sound&, S_Listener& l) { l.setEffectsVolume(0.5f); }, 0.25f},
        {"global effects volume", 0, [](S_Sound&, S_Listener&) { S_Listener::setGlobalEffectsVolume(0.5f); }, 0.25f},
        {"all three multiply", 0,
         [](S_Sound& s, S_Listener& l) {
             s.setVolume(0.5f);
             l.setEffectsVolume(0.5f);
             S_Listener::setGlobalEffectsVolume(0.5f);
         },
         0.0625f},
        {"music ignores the effects volumes", S_Sound::MUSIC,
         [](S_Sound&, S_Listener& l) {
             l.setEffectsVolume(0.0f);
             S_Listener::setGlobalEffectsVolume(0.0f);
         },
         0.5f},
        {"listener music volume", S_Sound::MUSIC, [](S_Sound&, S_Listener& l) { l.setMusicVolume(0.5f); }, 0.25f},
        {"global music volume", S_Sound::MUSIC, [](S_Sound&, S_Listener&) { S_Listener::setGlobalMusicVolume(0.5f); },
         0.25f},
        {"effects ignore the music volumes", 0, [](S_Sound&, S_Listener& l) { l.setMusicVolume(0.0f); }, 0.5f},
        {"muted listener", 0, [](S_Sound&, S_Listener& l) { l.mute(); }, 0.0f},
        {"unmuted again", 0,
         [](S_Sound&, S_Listener& l) {
             l.mute();
             l.unmute();
         },
         0.5f},
        {"inaudible sound", 0, [](S_Sound& s, S_Listener&) { s.setAudibility(false); }, 0.0f},
        {"focus lost with silence", 0, [](S_Sound&, S_Listener&) { S_Listener::killProgramFocus(true); }, 0.0f},
        {"focus lost without silence", 0, [](S_Sound&, S_Listener&) { S_Listener::killProgramFocus(false); }, 0.5f},
    };
    const std::string file = constantWav("tone.wav", 1000, 0.5f);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Global volumes and lost focus outlast a row, so the fixture is set up again before each
        // one. Otherwise the global effects volume of 0 from the music row would silence the
        // effects rows after it.
        SetUp();
        S_Listener listener({0.0f, 0.0f, 0.0f}, M_Matrix3Template<float>(), {0.0f, 0.0f, 0.0f}, 1.0f, 1.0f);
        S_Sound sound;
        sound.construct(file.c_str(), row.flags, 1.0f, 1.0f, &listener, 0);
        row.setUp(sound, listener);
        sound.play();
        const std::vector<float> mix = S_Test::mix(100);
        EXPECT_FLOAT_EQ(left(mix, 50), row.expected);
        EXPECT_FLOAT_EQ(right(mix, 50), row.expected);
        EXPECT_EQ(sound.getPlayingPosition(), 100u) << "a silenced sound goes on playing";
    }
    // The last row leaves the program focus lost; this clears it again.
    SetUp();
}

TEST_F(SSoundTest, pauseHoldsThePositionUntilResume)
{
    S_Sound sound;
    sound.construct(constantWav("tone.wav", 1000, 0.5f).c_str(), 0, 1.0f, 1.0f, &m_listener, 0);
    sound.play();
    S_Test::mix(100);
    m_listener.pause(false);
    // The mixer is still asked for 100 frames, but the paused sound does not use them up. That is
    // the difference from a muted sound, whose position moves on. After resume the next 100 frames
    // lead from 100 to 200.
    EXPECT_EQ(silentFrom(S_Test::mix(100)), 0);
    EXPECT_EQ(sound.getPlayingPosition(), 100u);
    EXPECT_TRUE(sound.isSoundPlaying());
    m_listener.resume();
    EXPECT_FLOAT_EQ(left(S_Test::mix(100), 0), 0.5f);
    EXPECT_EQ(sound.getPlayingPosition(), 200u);
}

TEST_F(SSoundTest, frequencyFactorsChangeThePlayingRate)
{
    struct Row
    {
        const char* name;
        unsigned flags;
        std::function<void(S_Sound&, S_Listener&)> setUp;
        int heardFrames;
    };
    // A 100-frame file is heard for 100 / factor output frames: 50 at a factor of 2, 200 at 0.5.
    // Sound and listener factors multiply, so 4 * 0.5 = 2 gives 50 again. Zero cannot be divided
    // by and is treated as 1.
    const Row rows[] = {
        {"unchanged", 0, [](S_Sound&, S_Listener&) {}, 100},
        {"double", 0, [](S_Sound& s, S_Listener&) { s.setFrequency(2.0f); }, 50},
        {"half", 0, [](S_Sound& s, S_Listener&) { s.setFrequency(0.5f); }, 200},
        {"listener 2D frequency", 0, [](S_Sound&, S_Listener& l) { l.set2DSoundFrequency(0.5f); }, 200},
        {"listener frequency switched off", 0,
         [](S_Sound& s, S_Listener& l) {
             l.set2DSoundFrequency(0.5f);
             s.setListenerFrequencyAffects(false);
         },
         100},
        {"3D frequency leaves 2D sounds alone", 0, [](S_Sound&, S_Listener& l) { l.set3DSoundFrequency(0.5f); }, 100},
        {"music frequency", S_Sound::MUSIC, [](S_Sound&, S_Listener& l) { l.setMusicFrequency(0.5f); }, 200},
        {"a factor of zero plays at the file's rate", 0, [](S_Sound& s, S_Listener&) { s.setFrequency(0.0f); }, 100},
        {"both factors multiply", 0,
         [](S_Sound& s, S_Listener& l) {
             s.setFrequency(4.0f);
             l.set2DSoundFrequency(0.5f);
         },
         50},
    };
    const std::string file = constantWav("short.wav", 100, 0.5f);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new listener for each row keeps the frequencies set by one row out of the next.
        S_Listener listener({0.0f, 0.0f, 0.0f}, M_Matrix3Template<float>(), {0.0f, 0.0f, 0.0f}, 1.0f, 1.0f);
        S_Sound sound;
        sound.construct(file.c_str(), row.flags, 1.0f, 1.0f, &listener, 0);
        row.setUp(sound, listener);
        sound.play();
        // 400 frames are twice the longest expected length, so the end of the sound falls inside
        // the mix in each row.
        EXPECT_EQ(silentFrom(S_Test::mix(400)), row.heardFrames);
    }
}

TEST_F(SSoundTest, resamplesFilesOfOtherRates)
{
    S_Sound sound;
    sound.construct(constantWav("slow.wav", 100, 0.5f, kRate / 2).c_str(), 0, 1.0f, 1.0f, &m_listener, 0);
    EXPECT_EQ(sound.getSamplesPerSecond(), kRate / 2);
    // Read back and then returned to 1, so that the length measured below depends on the file's
    // rate alone.
    sound.setFrequency(0.75f);
    EXPECT_FLOAT_EQ(sound.getFrequency(), 0.75f);
    sound.setFrequency(1.0f);
    sound.play();
    EXPECT_EQ(silentFrom(S_Test::mix(400)), 200) << "a 4000 Hz file lasts twice as many 8000 Hz frames";
}

TEST_F(SSoundTest, decodesEightAndSixteenBitMonoAndStereo)
{
    struct Row
    {
        const char* name;
        int channels;
        int bits;
        float first;
        float second;
        float left;
        float right;
    };
    // Mono rows expect the same level on both sides. Stereo rows use opposite signs, so swapped or
    // merged channels would show. Levels are multiples of a quarter, which keeps rounding to 8 or
    // 16 bits out of the exact comparison.
    constexpr Row rows[] = {
        {"8-bit mono", 1, 8, 0.5f, 0.5f, 0.5f, 0.5f},
        {"16-bit mono", 1, 16, -0.25f, -0.25f, -0.25f, -0.25f},
        {"8-bit stereo", 2, 8, 0.5f, -0.5f, 0.5f, -0.5f},
        {"16-bit stereo", 2, 16, 0.25f, -0.75f, 0.25f, -0.75f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<float> samples;
        // Stereo samples are interleaved, left before right, so 50 frames take 100 values; a mono
        // frame takes one.
        for (int i = 0; i < 50; ++i) {
            samples.push_back(row.first);
            if (row.channels == 2)
                samples.push_back(row.second);
        }
        const std::filesystem::path path = m_dir.path() / "decoded.wav";
        SoundWriter::writeWav(path, kRate, row.channels, row.bits, samples);
        S_Sound sound;
        sound.construct(path.c_str(), 0, 1.0f, 1.0f, &m_listener, 0);
        sound.play();
        const std::vector<float> mix = S_Test::mix(60);
        EXPECT_FLOAT_EQ(left(mix, 10), row.left);
        EXPECT_FLOAT_EQ(right(mix, 10), row.right);
        EXPECT_EQ(silentFrom(mix), 50);
    }
}

TEST_F(SSoundTest, filesThatCannotBeLoadedRaiseTheLibrarysExceptionNamingThem)
{
    m_dir.write("text.wav", "this is no sound");
    m_dir.write("empty.ogg", "");
    // The length of 16 is passed because the text contains zero bytes, at which the string would
    // otherwise end. The file stops right after the "fmt " tag, before the size and contents of
    // that chunk.
    m_dir.write("header.wav", std::string("RIFF\x24\0\0\0WAVEfmt ", 16));
    m_dir.write("broken.ogg", "OggS and then nothing that decodes");
    struct Row
    {
        const char* name;
        bool missing;
    };
    constexpr Row rows[] = {
        {"missing.wav", true}, {"text.wav", false}, {"empty.ogg", false}, {"header.wav", false}, {"broken.ogg", false},
    };
    const std::string good = constantWav("good.wav", 10, 0.5f);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both ways of loading have to refuse the file already in construct, not later when the
        // sound is played.
        for (const unsigned flags : {0u, S_Sound::STREAM | S_Sound::MUSIC}) {
            S_Sound sound;
            // A sound that loads gives the failing construct something to lose; its file name is
            // checked at the end of the pass.
            sound.construct(good.c_str(), 0, 1.0f, 1.0f, nullptr, 0);
            const std::string path = (m_dir.path() / row.name).string();
            try {
                sound.construct(path.c_str(), flags, 1.0f, 1.0f, nullptr, 0);
                ADD_FAILURE() << "no exception";
            } catch (S_Exception* e) {
                EXPECT_NE(std::strstr(e->getErrorMessage(), row.name), nullptr) << e->getErrorMessage();
                EXPECT_EQ(dynamic_cast<S_Exception_FileNotFound*>(e) != nullptr, row.missing);
            }
            EXPECT_STREQ(sound.getFileName(), good.c_str()) << "a failed construct keeps the loaded sound";
        }
    }
}

// A stated length or comment count is only a claim: a forged one must not make the loader reserve memory for
// it or read what it never made, and a FIFO in a sound file's place must not block the open.
TEST_F(SSoundTest, aLengthThePacketsCannotHoldAndFilesThatAreNotRegularAreRefused)
{
    const std::filesystem::path forged = m_dir.path() / "forged.ogg";
    const std::filesystem::path overshooting = m_dir.path() / "overshooting.ogg";
    SoundWriter::writeOggVorbis(forged, 22050, 1, sine(11025, 22050, 441.0f, 0.5f));
    // The copies are taken before any header is changed, so each file carries just one false
    // statement.
    std::filesystem::copy_file(forged, overshooting);
    std::filesystem::copy_file(forged, m_dir.path() / "comments.ogg");
    // 64 << 20 is 67,108,864 frames, against the 11,025 that were encoded. The other file
    // overstates by only 300 and must still load, as the last packet may decode a little past the
    // stated end.
    SoundWriter::setOggStatedLength(forged, 64u << 20);
    SoundWriter::setOggStatedLength(overshooting, 11025 + 300);
    // Two billion comments announced in a header of a few dozen bytes.
    SoundWriter::setOggCommentCount(m_dir.path() / "comments.ogg", 0x7FFFFFFF);
    // A data chunk that claims 3.9 GB in a file of a few hundred bytes.
    {
        const std::string wav = constantWav("forged.wav", 100, 0.5f);
        std::fstream f(wav, std::ios::in | std::ios::out | std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // In a WAV file the four bytes after the "data" tag hold the chunk's size, least
        // significant byte first, hence the write at data + 4. The stream was read to its end, so
        // it needs the seek before it can write. Leaving the scope closes the file and puts the
        // change on disk before the load.
        const std::size_t data = bytes.find("data");
        ASSERT_NE(data, std::string::npos);
        f.seekp(std::streamoff(data + 4));
        f.write("\x20\x12\x13\xe9", 4);
    }
    // Nothing ever opens the pipes for writing, so a plain blocking open for reading would wait
    // forever and hang the test.
    ASSERT_EQ(::mkfifo((m_dir.path() / "pipe.wav").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((m_dir.path() / "pipe.ogg").c_str(), 0600), 0);

    for (const unsigned flags : {0u, S_Sound::STREAM | S_Sound::MUSIC}) {
        SCOPED_TRACE(flags ? "streamed" : "whole");
        for (const char* name : {"forged.ogg", "comments.ogg", "forged.wav", "pipe.wav", "pipe.ogg"}) {
            SCOPED_TRACE(name);
            S_Sound sound;
            try {
                sound.construct((m_dir.path() / name).c_str(), flags, 1.0f, 1.0f, nullptr, 0);
                ADD_FAILURE() << "no exception";
            } catch (S_Exception_Decode* e) {
                EXPECT_NE(std::strstr(e->getErrorMessage(), name), nullptr) << e->getErrorMessage();
            }
        }

        S_Sound sound;
        sound.construct(overshooting.c_str(), flags, 1.0f, 1.0f, &m_listener, 0);
        sound.play();
        // Heard for the tone's length, up to the stated 300 frames more (what the last packet decodes past it).
        const int heard = silentFrom(S_Test::mix(8000));
        // 11025 frames at 22050 Hz are 11025 * 8000 / 22050 = 4000 output frames, so at least 3970
        // must be heard. With the 300 extra frames the bound is 4108 + 30 = 4138.
        EXPECT_GE(heard, 11025 * 8000 / 22050 - 30);
        EXPECT_LE(heard, (11025 + 300) * 8000 / 22050 + 30);
    }
}

TEST_F(SSoundTest, instancesShareOneLoadWhichOutlivesTheOriginal)
{
    const std::string file = constantWav("shared.wav", 200, 0.5f);
    auto original = std::make_unique<S_Sound>();
    original->construct(file.c_str(), 0, 0.5f, 1.0f, &m_listener, 0);
    original->setRepeatCount(S_Sound::kLoopForever);
    original->setID(7);
    // With the file gone, the copy can be constructed only from the samples already in memory.
    std::filesystem::remove(file);

    S_Sound copy;
    copy.construct(*original);
    EXPECT_EQ(S_Test::sampleData(copy), S_Test::sampleData(*original)) << "the file is not read again";
    EXPECT_EQ(S_Test::sampleDataUsers(copy), 2);
    EXPECT_STREQ(copy.getFileName(), file.c_str());
    EXPECT_EQ(copy.getID(), 7u);
    EXPECT_FLOAT_EQ(copy.getVolume(), 0.5f);
    EXPECT_FALSE(copy.isSoundPlaying());

    copy.attach(&m_listener);
    copy.play();
    // The copy is playing at this point. Destroying the original lowers the user count from 2 to 1
    // but must leave the shared samples in place.
    original.reset();
    EXPECT_EQ(S_Test::sampleDataUsers(copy), 1);
    const std::vector<float> mix = S_Test::mix(1000);
    // Frame 999 lies in the fifth pass over the 200 frames, so it is silent unless looping was
    // copied. Its level is the file's 0.5 times the copied volume of 0.5.
    EXPECT_FLOAT_EQ(left(mix, 999), 0.25f) << "the copy took over volume and looping";
}

TEST_F(SSoundTest, relativeNamesResolveWhenConstructedNotWhenStreamed)
{
    const std::filesystem::path folder = m_dir.path() / "Music";
    std::filesystem::create_directories(folder);
    // 4410 frames at 22050 Hz last 0.2 seconds, or 1600 output frames, so the mix of 1000 below
    // ends while the tone still sounds.
    SoundWriter::writeOggVorbis(folder / "theme.ogg", 22050, 1, sine(4410, 22050, 440.0f, 0.5f));

    S_Sound music;
    {
        O_FileDirectoryChange into(m_dir.path().c_str());
        // The name differs from the file on disk in case and uses a backslash, and both have to be
        // resolved. getFileName still returns it as it was given, so the resolved path must be
        // kept apart from it for the later open.
        music.construct("music\\THEME.ogg", S_Sound::STREAM | S_Sound::MUSIC, 1.0f, 1.0f, &m_listener, 0);
    }
    EXPECT_STREQ(music.getFileName(), "music\\THEME.ogg");
    music.play(); // the stream opens now, in another current directory
    EXPECT_TRUE(music.isSoundPlaying());
    EXPECT_GT(silentFrom(S_Test::mix(1000)), 900);
}

// Packets that run on past the length the file states: a stream read from its reader ends at that length, silent
// from there on, as the whole load ends there.
TEST_F(SSoundTest, aStreamIsSilentFromTheLengthItsFileStatesThoughItsPacketsRunOn)
{
    const std::filesystem::path path = m_dir.path() / "undershooting.ogg";
    SoundWriter::writeOggVorbis(path, 22050, 1, sine(11025, 22050, 441.0f, 0.5f));
    SoundWriter::setOggStatedLength(path, 5000);
    for (const bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "streamed" : "whole");
        const std::shared_ptr<const S_SoundData> data = S_loadSoundData(path.c_str(), stream);
        ASSERT_EQ(data->frameCount, 5000u);
        if (!stream) {
            // One sample per frame in mono: the whole load cuts off what the packets hold beyond
            // 5000, so there is no reader to check.
            EXPECT_EQ(data->samples.size(), 5000u);
            continue;
        }
        const std::unique_ptr<S_StreamReader> reader = S_StreamReader::open(*data);
        ASSERT_TRUE(reader);
        // A quarter into a period of the tone, 50 frames long: near its peak.
        EXPECT_GT(std::fabs(reader->frame(4012)[0]), 0.2f) << "the tone before the end";
        // 5000 is the first frame past the end. 5012 and 8012 lie 12 frames into a period, where
        // the encoded tone is near its peak, so a zero there cannot be a crossing of the wave.
        for (const std::uint32_t k : {5000u, 5012u, 8012u}) {
            EXPECT_EQ(reader->frame(k)[0], 0.0f) << k;
        }
    }
}

TEST_F(SSoundTest, oggVorbisDecodesWholeOrStreamed)
{
    // Mixing at the file's own rate avoids resampling, so file frames and output frames can be
    // compared one to one.
    S_Test::useManualMixing(4, 22050);
    const std::filesystem::path path = m_dir.path() / "tone.ogg";
    SoundWriter::writeOggVorbis(path, 22050, 1, sine(11025, 22050, 441.0f, 0.5f));
    for (const unsigned flags : {0u, S_Sound::STREAM | S_Sound::MUSIC}) {
        SCOPED_TRACE(flags ? "streamed" : "whole");
        S_Sound sound;
        sound.construct(path.c_str(), flags, 1.0f, 1.0f, &m_listener, 0);
        EXPECT_EQ(sound.getSamplesPerSecond(), 22050);
        sound.setRepeatCount(3);
        sound.play();
        const std::vector<float> mix = S_Test::mix(40000);
        // Three passes make 33075 of the 40000 mixed frames. The tolerance of 30 allows for quiet
        // samples where the sine ends near zero.
        EXPECT_NEAR(silentFrom(mix), 3 * 11025, 30) << "three passes of half a second";
        double power = 0.0;
        for (int i = 0; i < 3 * 11025; ++i)
            power += double(left(mix, i)) * left(mix, i);
        // The root mean square of a sine is its amplitude over the square root of 2, here about
        // 0.354. A gap between passes or a wrong gain would pull the measured value away from it.
        EXPECT_NEAR(std::sqrt(power / (3 * 11025)), 0.5 / std::sqrt(2.0), 0.03) << "the tone's level";
    }
}

TEST_F(SSoundTest, theChannelsGoToTheHighestPriorities)
{
    S_Test::useManualMixing(2, kRate);
    const std::string file = constantWav("quiet.wav", 1000, 0.25f);
    S_Sound sounds[3];
    for (int i = 0; i < 3; ++i) {
        // Priorities are 1, 2 and 3, so with two channels the first sound is the one left out. The
        // mix is then 0.25 + 0.25 = 0.5; all three would give 0.75.
        sounds[i].construct(file.c_str(), 0, 1.0f, 1.0f, &m_listener, static_cast<float>(i + 1));
        sounds[i].play();
    }
    EXPECT_FLOAT_EQ(left(S_Test::mix(10), 5), 0.5f) << "two channels mix two sounds";
    EXPECT_EQ(S_Listener::getChannelCount(), 2);
    const S_Sound* heard[] = {S_Listener::getSoundOnChannel(0), S_Listener::getSoundOnChannel(1)};
    // Which of the two channels a sound gets is left open, so both orders pass.
    EXPECT_TRUE((heard[0] == &sounds[2] && heard[1] == &sounds[1]) ||
                (heard[0] == &sounds[1] && heard[1] == &sounds[2]));
    EXPECT_EQ(S_Listener::getSoundOnChannel(2), nullptr);
    EXPECT_EQ(sounds[0].getPlayingPosition(), 10u) << "a sound without a channel goes on playing silently";
    EXPECT_FLOAT_EQ(sounds[2].getInternalPriority(), 3.0f);

    // The second sound drops to 2 * 0.1 = 0.2, below the first sound's 1 * 1 = 1, and loses its
    // channel to it at the next mix.
    sounds[1].setVolume(0.1f);
    S_Test::mix(10);
    EXPECT_FLOAT_EQ(sounds[1].getInternalPriority(), 0.2f) << "priority times the heard volume";
    EXPECT_TRUE(S_Listener::getSoundOnChannel(0) == &sounds[0] || S_Listener::getSoundOnChannel(1) == &sounds[0]);

    S_Test::useManualMixing(0, kRate);
    // The sounds have already played 20 of their 1000 frames, so 2000 more carry them past their
    // end even though no channel exists.
    EXPECT_EQ(silentFrom(S_Test::mix(2000)), 0) << "no channels: silence";
    EXPECT_FALSE(sounds[0].isSoundPlaying()) << "and every sound still ends";
    EXPECT_EQ(S_Listener::getSoundOnChannel(0), nullptr);
}

TEST_F(SSoundTest, deviceWalkStartsWithTheNullDevice)
{
    S_Device* first = S_Listener::getFirstDevice();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getGUID(), S_Device::getNullDeviceGUID());
    int count = 1;
    // getNextDevice keeps the place of the walk inside the library and returns null at the end.
    // getFirstDevice begins the walk again, so calling it inside this loop would keep the loop
    // from ending.
    while (S_Device* device = S_Listener::getNextDevice()) {
        EXPECT_NE(device->getGUID(), S_Device::getNullDeviceGUID());
        ++count;
    }
    EXPECT_EQ(S_Listener::getNextDevice(), nullptr) << "the end stays the end";
    EXPECT_EQ(S_Listener::getFirstDevice(), first);
    EXPECT_GE(count, 1);
}

} // namespace
