// The HUD and the graphic-novel mode as scripts and save games reach them.

#include "audio/X_AudioImplementation.h"
#include "hud/Duskfall_GraphicNovelMode.h"
#include "hud/Duskfall_HUDMode.h"

#include "tests/hud/GraphicNovelModeFixture.h"

#include "O_MemoryFile.h"
#include "S_Test.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The graphic novel is built from the graphic-novel fixture's pages and layout.
class HudModesTest : public novel_test::ModeFixture
{
protected:
    void SetUp() override
    {
        ModeFixture::SetUp();
        writeNovel();
    }
};

// Each mode writes its chunk of a save file; the chunk reads back, and a version the game does not read is
// refused naming the file, the chunk and its byte.
TEST_F(HudModesTest, eachModesSaveGameChunkReadsBackAndOtherVersionsAreRefused)
{
    Duskfall_HUDMode hud(nullptr, &m_audio, nullptr, nullptr, nullptr, nullptr);
    Duskfall_GraphicNovelMode& novel = build();
    const struct
    {
        const char* name;
        X_ModeBase* mode;
        void (*save)(X_ModeBase&, O_MemoryFile&);
        void (*load)(X_ModeBase&, O_MemoryFile&);
        unsigned refusedVersion;
    } rows[] = {
        {"HUD", &hud, [](X_ModeBase& m, O_MemoryFile& f) { static_cast<X_HUDMode&>(m).save(f); },
         [](X_ModeBase& m, O_MemoryFile& f) { static_cast<X_HUDMode&>(m).load(f); }, 5},
        {"graphic novel", &novel, [](X_ModeBase& m, O_MemoryFile& f) { static_cast<X_GraphicNovelMode&>(m).save(f); },
         [](X_ModeBase& m, O_MemoryFile& f) { static_cast<X_GraphicNovelMode&>(m).load(f); }, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        O_MemoryFile file;
        row.save(*row.mode, file);
        file << 77; // what the next reader finds after the chunk
        file.seek(0, O_MemoryFile::kSeekBegin);
        row.load(*row.mode, file);
        int next = 0;
        file >> next;
        EXPECT_EQ(next, 77) << "the chunk is read to its end";

        O_MemoryFile newer;
        newer.createChunk(0, row.refusedVersion);
        newer.closeChunk();
        newer.seek(0, O_MemoryFile::kSeekBegin);
        try {
            row.load(*row.mode, newer);
            ADD_FAILURE() << "a chunk of version " << row.refusedVersion << " was read";
        } catch (O_Exception* e) {
            const std::string text = e->getErrorMessage();
            EXPECT_NE(text.find("chunk at byte 0 has version"), std::string::npos) << text;
            EXPECT_EQ(text.rfind("(memory file): ", 0), 0u) << "the file is named first: " << text;
        }
    }
}

TEST_F(HudModesTest, theGraphicNovelSkipsThePagesItDoesNotKnow)
{
    Duskfall_GraphicNovelMode& novel = build();
    O_MemoryFile file;
    file.createChunk(0, 1);
    file << 2;
    for (const char* page : {"Prologue", "Chapter1"}) {
        file << std::os(page);
        file.createChunk(3, 1);
        file << 1.5f << 12;
        file.closeChunk();
    }
    file << 1; // the current page
    file.closeChunk();
    file << 77;
    file.seek(0, O_MemoryFile::kSeekBegin);
    novel.load(file);
    int next = 0;
    file >> next;
    EXPECT_EQ(next, 77);
}
} // namespace
