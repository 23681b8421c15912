// The fog ramp: fades that start from where the fog stands, scripted fog from a real GM_ChangeFog message, and the
// fog chunk of a save game, pinned field by field and refused whole when it is damaged.

#include "gamemode/Duskfall_FogRamp.h"

#include "gamemode/Duskfall_GameModeMessage.h"
#include "gamemode/Duskfall_ViewExceptions.h"
#include "tests/support/ScratchDir.h"

#include "O_MemoryFile.h"
#include "tests/support/MemoryFileBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Colour = Duskfall_FogRamp::Colour;

// Compares what the ramp shows now, not its target: the four colour channels one by one, so that a
// failure names its channel, then the two distances. The fog is only read, so a test can call this
// between two advances without disturbing the fade.
void expectCurrent(const Duskfall_FogRamp& fog, const Colour& colour, float fogStart, float fogEnd)
{
    for (std::size_t i = 0; i < colour.size(); ++i) {
        EXPECT_FLOAT_EQ(fog.getCurrentColour()[i], colour[i]) << "channel " << i;
    }
    EXPECT_FLOAT_EQ(fog.getCurrentFogStart(), fogStart);
    EXPECT_FLOAT_EQ(fog.getCurrentFogEnd(), fogEnd);
}

// A GM_ChangeFog as a script line gives its arguments.
void applyScript(Duskfall_FogRamp& fog, const char* arguments)
{
    // The arguments go through the message's own parser, so these tests cover the text form as
    // well: "0xff8000, 10, 50, 2" is colour, fog start, fog end and fade seconds.
    Duskfall_GameModeMessage_ChangeFog message;
    message.parseArguments(arguments);
    fog.apply(message);
}

// The level's black fog from 0 to 100, shown, then a scripted two-second fade half run.
Duskfall_FogRamp halfFadedFog()
{
    // The level's fog is a ramp of its own that carries only targets; applying it hands them to
    // the fog under test.
    Duskfall_FogRamp level;
    level.setTargetColour(0.0f, 0.0f, 0.0f, 255.0f);
    level.setFogStart(0.0f);
    level.setFogEnd(100.0f);
    Duskfall_FogRamp fog;
    fog.apply(level);
    // A target is shown only from an advance on. This short step makes the level's fog current, so
    // that the scripted fade starts from an end of 100 and not from the end of 0 that a new ramp
    // has.
    fog.advance(0.02f);
    applyScript(fog, "0xff8000, 10, 50, 2");
    // One of two seconds: red goes from 0 to 127.5, alpha from 255 to 127.5, the start from 0 to 5
    // and the end from 100 to 75.
    fog.advance(1.0f);
    return fog;
}

TEST(DuskfallFogRampTest, aFadeInterruptedHalfWayStartsAnewFromTheHalfWayFog)
{
    Duskfall_FogRamp fog = halfFadedFog();
    expectCurrent(fog, {127.5f, 64.0f, 0.0f, 127.5f}, 5.0f, 75.0f);
    EXPECT_TRUE(fog.isFading());

    // The second fade has to take the shown fog as its start. After one of its two seconds the end
    // is halfway from 75 to 40, which is 57.5; starting from the first script's target of 50 would
    // give 45.
    applyScript(fog, "0x0000ff, 20, 40, 2");
    fog.advance(1.0f);
    expectCurrent(fog, {63.75f, 32.0f, 127.5f, 63.75f}, 12.5f, 57.5f);
    fog.advance(1.0f);
    expectCurrent(fog, {0.0f, 0.0f, 255.0f, 0.0f}, 20.0f, 40.0f);
    EXPECT_TRUE(fog.isFading()) << "the advance that reaches the end still counts as fading";
    fog.advance(0.02f);
    EXPECT_FALSE(fog.isFading());
}

TEST(DuskfallFogRampTest, aScriptedFogWithoutFadeShowsWholeAtTheNextAdvanceWithAlphaZero)
{
    Duskfall_FogRamp fog;
    applyScript(fog, "0xff8000, 10, 50, 0");
    EXPECT_TRUE(fog.isFading()) << "so the frame hands it to the cameras";
    // Applying changes only the target. The shown values are still those of a new ramp: black with
    // alpha 255 and both distances 0.
    expectCurrent(fog, {0.0f, 0.0f, 0.0f, 255.0f}, 0.0f, 0.0f);
    fog.advance(1.0f / 60.0f);
    expectCurrent(fog, {255.0f, 128.0f, 0.0f, 0.0f}, 10.0f, 50.0f);
    EXPECT_EQ(fog.getColour(), 0xff8000u);
    // With no fade time a single advance both shows the target and ends the fading, unlike a timed
    // fade, which needs one more advance after reaching its end.
    EXPECT_FALSE(fog.isFading());
}

TEST(DuskfallFogRampTest, theChunkHoldsEveryFieldInItsOrderAndReadsBack)
{
    // Half a fade is the useful state to save: target, start and current values all differ, so two
    // groups written in the wrong order would change the bytes.
    const Duskfall_FogRamp fog = halfFadedFog();
    O_MemoryFile written;
    fog.write(written);

    O_MemoryFile expected;
    expected.createChunk(0, 1);
    expected << 0xff8000u;
    for (const float value : {255.0f, 128.0f, 0.0f, 0.0f,   10.0f, 50.0f,  2.0f, 1.0f, // target, distances, fade, left
                              0.0f,   0.0f,   0.0f, 255.0f, 0.0f,  100.0f,             // start colour and distances
                              127.5f, 64.0f,  0.0f, 127.5f, 5.0f,  75.0f}) {           // current colour and distances
        expected << value;
    }
    expected.closeChunk();
    EXPECT_EQ(bytesOf(written), bytesOf(expected));
    // A chunk header of 12 bytes, then 21 values of four bytes each: the packed colour and 20
    // floats, 96 bytes in all.
    EXPECT_EQ(written.getSize(), 12u + 21u * 4u);

    O_MemoryFile in(written.getData(), written.getSize());
    Duskfall_FogRamp loaded;
    loaded.read(in);
    // Written again before any advance, because advancing would change the time left and the
    // current values and the bytes could no longer match.
    O_MemoryFile again;
    loaded.write(again);
    EXPECT_EQ(bytesOf(again), bytesOf(written));
    // The loaded ramp has one second left, so this step must land exactly on the target; it shows
    // that the fade goes on after a load.
    loaded.advance(1.0f);
    expectCurrent(loaded, {255.0f, 128.0f, 0.0f, 0.0f}, 10.0f, 50.0f);
}

struct DamagedChunk
{
    const char* name;
    std::function<void(O_MemoryFile&)> write;
    // Text that the error message must contain besides the file's name.
    const char* fragment;
};

// Writes a fog chunk with a chosen version and number of floats. Floats 6 and 7 are the fade time
// and the time left, as in the real order; the rest are 1. With 20 floats, version 1 and no more
// time left than the fade, nothing about it is damaged, so each case spoils one thing.
void writeFields(O_MemoryFile& file, unsigned version, int floats, float fadeTime, float remaining)
{
    file.createChunk(0, version);
    file << 0x102030u;
    for (int i = 0; i < floats; ++i) {
        file << (i == 6 ? fadeTime : i == 7 ? remaining : 1.0f);
    }
    file.closeChunk();
}

TEST(DuskfallFogRampTest, aDamagedFogChunkFromASaveGameIsRefusedNamingTheFileAndNothingChanges)
{
    // In the short case 12 header bytes, 4 colour bytes and 12 floats make 64, so the first
    // missing field is the start fog's start distance.
    const DamagedChunk kCases[] = {
        {"version 0", [](O_MemoryFile& f) { writeFields(f, 0, 20, 1.0f, 0.5f); }, "version 0"},
        {"a newer version", [](O_MemoryFile& f) { writeFields(f, 2, 20, 1.0f, 0.5f); }, "version 2"},
        {"cut short", [](O_MemoryFile& f) { writeFields(f, 1, 12, 1.0f, 0.5f); },
         "fog chunk: start fog start at byte 64 does not fit in the 0 bytes left"},
        {"more time left than the fade", [](O_MemoryFile& f) { writeFields(f, 1, 20, 0.0f, 0.5f); }, "fog ramp"},
        {"another chunk",
         [](O_MemoryFile& f) {
             f.createChunk(7, 1);
             f.closeChunk();
         },
         "chunk"},
    };
    const ScratchDir folder;
    for (const DamagedChunk& row : kCases) {
        SCOPED_TRACE(row.name);
        O_MemoryFile damaged;
        row.write(damaged);
        // The chunk is saved and opened again by path because the error has to name the file,
        // which a file made only in memory could not supply.
        const std::string path = (folder.path() / "quick.sav").string();
        ASSERT_EQ(damaged.save(path.c_str()), 1);

        Duskfall_FogRamp fog = halfFadedFog();
        // The bytes of a written ramp cover every saved field, so comparing them before and after
        // the refused read also catches a read that stored some fields before it found the damage.
        O_MemoryFile before;
        fog.write(before);
        O_MemoryFile save(path.c_str());
        try {
            fog.read(save);
            ADD_FAILURE() << "the chunk was accepted";
        } catch (O_Exception* e) {
            const std::string text = e->getErrorMessage();
            EXPECT_NE(text.find("quick.sav"), std::string::npos) << text;
            EXPECT_NE(text.find(row.fragment), std::string::npos) << text;
        }
        O_MemoryFile after;
        fog.write(after);
        EXPECT_EQ(bytesOf(after), bytesOf(before));
    }
}

} // namespace
