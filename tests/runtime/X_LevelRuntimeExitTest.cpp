/*
 * Checks the two flags of an exit, enabled and AI activation: open when made, written to a chunk
 * and read back. The chunk helper writes its bytes without the exit's own save, so save and load
 * are both held against the same layout. Loading is all or nothing: a chunk that is refused leaves
 * both flags as they were.
 */
#include "runtime/X_LevelRuntimeExit.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A chunk as an older or newer game, or a damaged file, would hold it: each flag one byte.
std::string chunk(unsigned id, unsigned version, const std::vector<unsigned char>& flags)
{
    O_MemoryFile f;
    // The header takes 12 bytes, so the first flag lies at byte 12 and the second at byte 13, the
    // offsets the refusals name.
    f.createChunk(id, version);
    for (const unsigned char flag : flags) {
        f.writeU8(flag);
    }
    f.closeChunk();
    return std::string(reinterpret_cast<const char*>(f.getData()), f.getSize());
}

TEST(XLevelRuntimeExitTest, aNewExitIsOpenAndReleaseClearsIt)
{
    // The exit keeps this pointer and not a copy, so the name is declared first and outlives it.
    const std::os name = "AToB";
    X_LevelRuntimeExit exit(&name, nullptr);
    EXPECT_TRUE(exit.isInitialised());
    EXPECT_TRUE(exit.isEnabled());
    EXPECT_TRUE(exit.isAIActivationEnabled());
    EXPECT_EQ(exit.getName(), &name);

    exit.release();
    EXPECT_FALSE(exit.isInitialised());
    EXPECT_FALSE(exit.isEnabled());
    EXPECT_EQ(exit.getName(), nullptr);
}

TEST(XLevelRuntimeExitTest, savesBothFlagsAndReadsThemBack)
{
    const std::os name = "AToB";
    X_LevelRuntimeExit exit(&name, nullptr);
    // One flag off and the other on, so that swapped bytes would show.
    exit.setEnabled(false);
    O_MemoryFile out;
    exit.save(out);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.getData()), out.getSize()), chunk(0, 2, {false, true}));

    X_LevelRuntimeExit other(&name, nullptr);
    // Both flags now hold the reverse of the saved state, so each has to come from the chunk.
    other.setAIActivationEnabled(false);
    O_MemoryFile in(out.getData(), out.getSize());
    other.load(in);
    EXPECT_FALSE(other.isEnabled());
    EXPECT_TRUE(other.isAIActivationEnabled());
}

TEST(XLevelRuntimeExitTest, versionOneSetsOnlyEnabledAndBadChunksChangeNothing)
{
    struct Case
    {
        const char* what;
        unsigned id, version;
        std::vector<unsigned char> flags;
        // The last two are the flags after the load. The row with one flag of two expects enabled
        // to stay true although its byte says false, so nothing may be applied before both flags
        // have been read.
        bool refused, enabled, aiActivation;
        const char* text = ""; // a part of the refusal
    };
    // The exit starts enabled, with AI activation off.
    const Case cases[] = {
        {"version 1", 0, 1, {false}, false, false, false},
        {"version 2", 0, 2, {false, true}, false, false, true},
        {"version 3", 0, 3, {false, true}, true, true, false},
        {"version 0", 0, 0, {false, true}, true, true, false},
        {"one flag of two", 0, 2, {false}, true, true, false, "exit chunk: AI-activation flag at byte 13 does not fit"},
        {"empty", 0, 1, {}, true, true, false, "exit chunk: enabled flag at byte 12 does not fit in the 0 bytes left"},
        {"other chunk", 5, 2, {false, true}, true, true, false},
        {"an enabled flag of 2", 0, 2, {2, true}, true, true, false, "exit chunk: enabled flag at byte 12 holds 2"},
        {"an AI flag of 255", 0, 2, {false, 255}, true, true, false, "AI-activation flag at byte 13 holds 255"},
    };
    const std::os name = "AToB";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        X_LevelRuntimeExit exit(&name, nullptr);
        // Off, so that version 2 has to switch it on and version 1 has to leave it alone.
        exit.setAIActivationEnabled(false);
        const std::string bytes = chunk(c.id, c.version, c.flags);
        O_MemoryFile f(bytes.data(), static_cast<unsigned>(bytes.size()));
        f.setFilename("saves/slot1.dfs");
        bool refused = false;
        try {
            exit.load(f);
        } catch (O_Exception* e) {
            refused = true;
            // The reader's own class for every refusal, a chunk cut short included.
            EXPECT_NE(dynamic_cast<O_MemoryFileException_WrongChunk*>(e), nullptr) << e->getErrorMessage();
            // Searching backwards from position 0 matches at the very start only, so the file name
            // has to lead the message.
            EXPECT_EQ(std::string(e->getErrorMessage()).rfind("saves/slot1.dfs: ", 0), 0u) << e->getErrorMessage();
            EXPECT_NE(std::string(e->getErrorMessage()).find(c.text), std::string::npos) << e->getErrorMessage();
        }
        // Checked outside the catch, so a load that fails to throw is noticed too.
        EXPECT_EQ(refused, c.refused);
        EXPECT_EQ(exit.isEnabled(), c.enabled);
        EXPECT_EQ(exit.isAIActivationEnabled(), c.aiActivation);
    }
}

} // namespace
