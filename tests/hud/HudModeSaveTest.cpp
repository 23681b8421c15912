// The HUD's chunk of a save game: what version 4 holds field by field, what the older versions hold and what a
// loaded HUD shows on the sample HUD's displays, and the chunks it refuses before it changes anything.

#include "audio/X_AudioImplementation.h"
#include "hud/Duskfall_HUDMode.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"
#include "shareddb/X_SharedDB.h"

#include "tests/hud/HudShownText.h"
#include "tests/modes/RecordingRenderer.h"
#include "tests/support/ScratchDir.h"

#include "O_File.h"
#include "O_MemoryFile.h"
#include "S_Test.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Drives one live HUD through script messages, then compares the bytes it saves with a chunk built
// by hand and feeds such chunks back to it. sendToHud changes the HUD by message, writeChunk and
// writeLayer lay down a chunk for a chosen version, and the small readers report what the displays
// show after loading. Saving and loading start at the file's current position, so a chunk built or
// saved in memory has to be rewound before it is loaded. The HUD borrows the renderer, the audio
// and the shared database, so those members are declared before it and outlive it.
class HudModeSaveTest : public ::testing::Test
{
protected:
    HudModeSaveTest() { S_Test::useManualMixing(2, 8000); }
    ~HudModeSaveTest() override { RecordingConfig::reset(); }

    // The call is given without its closing semicolon, which is added here along with the
    // receiver's name.
    static void sendToHud(const std::string& call)
    {
        const X_MessagePointer message(X_Message::parseText(("Duskfall_HUDMode->" + call + ";").c_str()));
        X_MessageQueue::send(message.get(), X_ObjectID());
    }

    // The chunk as its fields are laid down, from the version's own list; the fade layer holds no fade and no
    // flash unless the caller writes its own.
    // The visibility blend: current, target, blend time, time left, start.
    static constexpr std::array<float, 5> kVisibility{0.4375f, 1.0f, 2.0f, 1.5f, 0.25f};

    // The version decides how far the fields go: 1 ends after the layer, 2 adds the blend, 3 the
    // objectives and 4 the enabled byte. The file position is left at the end of the chunk.
    static void writeChunk(O_MemoryFile& file, unsigned version, const std::function<void(O_MemoryFile&)>& layer = {},
                           const std::array<float, 5>& visibility = kVisibility)
    {
        file.createChunk(0, version);
        for (const char* text : {"You cannot carry more ammunition", "", "", "PAUSED"}) {
            file << std::os(text);
        }
        if (layer) {
            layer(file);
        } else {
            writeLayer(file, 0.0f, 0);
        }
        if (version > 1) {
            for (const float value : visibility) {
                file << value;
            }
        }
        if (version > 2) {
            for (const char* text : {"", "Press the left mouse button to shoot", ""}) {
                file << std::os(text);
            }
        }
        // Equality, not a lower bound: the version 5 chunk of the refusal test therefore ends like
        // a version 3 one and must be refused for its number.
        if (version == 4) {
            file << static_cast<unsigned char>(0);
        }
        file.closeChunk();
    }
    // The flash count follows the inner chunk but lies inside the outer one. No flash records are
    // written after it, so only a count of 0 gives a layer that can be read.
    static void writeLayer(O_MemoryFile& file, float fadeInLeft, int flashes)
    {
        file.createChunk(0, 1);
        file.createChunk(0, 1);
        file << static_cast<unsigned char>(0) << 0.0f << fadeInLeft;
        for (int i = 0; i < 16; ++i) {
            file << 0.0f;
        }
        file.closeChunk();
        file << flashes;
        file.closeChunk();
    }

    // The bytes as a save file on disk gives them, named.
    O_MemoryFile& reopen(O_MemoryFile& file)
    {
        const std::string path = (m_dir.path() / "slot.sav").string();
        file.save(path.c_str());
        m_reopened.construct(path.c_str());
        return m_reopened;
    }

    // Gives an empty string for a text that is out of sight or fading out, even if the display
    // still holds its words.
    std::string inventory(int slot) const
    {
        return hudShownText(*m_hud.getDisplays()->inventory[static_cast<std::size_t>(slot)]);
    }
    // Returns the display itself, because an objective's text has to be readable while its timer
    // is not running.
    const Duskfall_HUDText& objective(int slot) const
    {
        return *m_hud.getDisplays()->objectives[static_cast<std::size_t>(slot)];
    }
    std::vector<std::string> printed() const { return hudShownLines(m_hud.getDisplays()->print); }
    std::vector<std::string> tips() const { return hudShownLines(m_hud.getDisplays()->tip); }

    ScratchDir m_dir;
    O_MemoryFile m_reopened;
    O_FileDirectoryChange m_inData{DF_CONTENT_DIR "/data"};
    std::unique_ptr<X_RendererImplementation> m_renderer = makeRecordingRenderer();
    X_SharedDB m_db{"SharedDB"};
    X_AudioImplementation m_audio{m_db.getSoundCategories(), m_db.getMusic()};
    Duskfall_HUDMode m_hud{m_renderer.get(), &m_audio, nullptr, nullptr, nullptr, &m_db};
};

TEST_F(HudModeSaveTest, versionFourHoldsEveryFieldInOrderAndReadsBack)
{
    sendToHud("DFHM_PrintInventory( \"AmmoFull\", 0 )");
    sendToHud("DFHM_PrintInventory( \"Paused\", 3 )");
    sendToHud("DFHM_PrintObjective( \"TutorialShoot\", 1 )");
    sendToHud("DFHM_ChangeHUDVisibility( 0.25, 0 )");
    sendToHud("DFHM_ChangeHUDVisibility( 1, 2 )");
    // Half a second of the two-second blend from 0.25 to 1 gives 0.25 + 0.75 * 0.5 / 2 = 0.4375
    // with 1.5 seconds left, the values in kVisibility.
    m_hud.update(0.5f);
    sendToHud("DFHM_EnableHUD( 0 )");
    O_MemoryFile saved;
    m_hud.save(saved);

    O_MemoryFile expected;
    writeChunk(expected, 4);
    // The sizes must match before the bytes are compared, or memcmp would read past the shorter
    // buffer.
    ASSERT_EQ(saved.getSize(), expected.getSize());
    EXPECT_EQ(std::memcmp(saved.getData(), expected.getData(), saved.getSize()), 0);

    // One HUD answers to the name at a time: it loads the chunk back after everything changed.
    sendToHud("DFHM_PrintInventory( \"HealthFull\", 0 )");
    // The printed line and the tip are not in the chunk, so loading has to clear them rather than
    // replace them.
    sendToHud("DFHM_PrintDirect( \"gone after loading\" )");
    sendToHud("DFHM_PrintTipAlways( \"TutorialMove\" )");
    sendToHud("DFHM_EnableHUD( 1 )");
    saved.seek(0, O_MemoryFile::kSeekBegin);
    m_hud.load(saved);
    EXPECT_EQ(inventory(0), "You cannot carry more ammunition");
    EXPECT_EQ(inventory(3), "") << "a loaded game shows no pause text";
    EXPECT_EQ(std::string(objective(1).getText().c_str()), "Press the left mouse button to shoot");
    EXPECT_FALSE(objective(1).getTimer().isActive()) << "objectives wait for DFHM_ShowObjectives";
    EXPECT_FLOAT_EQ(m_hud.getVisibility(), 0.4375f);
    EXPECT_FLOAT_EQ(m_hud.getTargetVisibility(), 1.0f);
    EXPECT_FALSE(m_hud.isHUDEnabled());
    EXPECT_TRUE(printed().empty());
    EXPECT_TRUE(tips().empty());
    // The saved 1.5 seconds are exactly what the blend still needs; a blend restarted at its full
    // two seconds would fall short of 1.
    m_hud.update(1.5f);
    EXPECT_FLOAT_EQ(m_hud.getVisibility(), 1.0f) << "the blend goes on where it was saved";
}

TEST_F(HudModeSaveTest, olderVersionsReadWhatTheyHoldAndLeaveTheRest)
{
    // A value the chunk lacks keeps what the messages below set: version 1 leaves visibility at
    // 0.5, and versions 1 and 2 leave the dodge objective.
    const struct
    {
        unsigned version;
        float visibility;
        const char* objective;
    } rows[] = {
        {1, 0.5f, "Hold the dodge key while moving to dive"},
        {2, 0.4375f, "Hold the dodge key while moving to dive"},
        {3, 0.4375f, "Press the left mouse button to shoot"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.version);
        // The same HUD serves all rows, so its state is set again before each load and nothing
        // from the previous row can pass for a result.
        sendToHud("DFHM_ChangeHUDVisibility( 0.5, 0 )");
        sendToHud("DFHM_PrintObjective( \"TutorialDodge\", 1 )");
        // Switched off first, so that finding it on afterwards can only come from the load.
        sendToHud("DFHM_EnableHUD( 0 )");
        O_MemoryFile file;
        writeChunk(file, row.version);
        file.seek(0, O_MemoryFile::kSeekBegin);
        m_hud.load(file);
        EXPECT_EQ(inventory(0), "You cannot carry more ammunition");
        EXPECT_FLOAT_EQ(m_hud.getVisibility(), row.visibility);
        EXPECT_EQ(std::string(objective(1).getText().c_str()), row.objective);
        EXPECT_TRUE(m_hud.isHUDEnabled()) << "before version 4 a loaded HUD is on";
    }
}

TEST_F(HudModeSaveTest, aBrokenChunkIsRefusedNamingTheFileBeforeAnythingChanges)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each row spoils one thing and leaves the rest as writeChunk lays it down. In the last two,
    // 1.5 exceeds a full visibility of 1, and 2.5 seconds left exceed a blend of 2.
    const struct
    {
        const char* name;
        unsigned version;
        std::function<void(O_MemoryFile&)> layer;
        std::array<float, 5> visibility = kVisibility;
    } rows[] = {
        {"version 0", 0, {}},
        {"version 5", 5, {}},
        {"more flashes than bytes", 4, [](O_MemoryFile& f) { writeLayer(f, 0.0f, 100000); }},
        {"a fade value that is no number", 4, [nan](O_MemoryFile& f) { writeLayer(f, nan, 0); }},
        {"a visibility above full", 4, {}, {1.5f, 1.0f, 2.0f, 1.5f, 0.25f}},
        {"more blend time left than the blend lasts", 4, {}, {0.4375f, 1.0f, 2.0f, 2.5f, 0.25f}},
    };
    // Set once, before the loop, and different from what the chunks hold: a partly applied load
    // would show the ammunition text, and a version 4 chunk would switch the HUD off.
    sendToHud("DFHM_PrintInventory( \"HealthFull\", 0 )");
    sendToHud("DFHM_EnableHUD( 1 )");
    sendToHud("DFHM_PrintDirect( \"kept\" )");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        O_MemoryFile file;
        writeChunk(file, row.version, row.layer, row.visibility);
        // The file goes through the disk because the message is expected to name it, and a file
        // built in memory has no name to give.
        O_MemoryFile& named = reopen(file);
        try {
            m_hud.load(named);
            ADD_FAILURE() << "the chunk was read";
        } catch (Duskfall_HUDModeException_Version* e) {
            EXPECT_NE(std::string(e->getErrorMessage()).find("slot.sav"), std::string::npos) << e->getErrorMessage();
        }
        EXPECT_EQ(inventory(0), "Your health is full");
        EXPECT_TRUE(m_hud.isHUDEnabled());
        EXPECT_EQ(printed(), std::vector<std::string>{"kept"});
    }
}

} // namespace
