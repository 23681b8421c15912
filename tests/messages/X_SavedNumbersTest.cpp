/*
 * Checks how values from a saved chunk are verified while they are read. Each test writes to a
 * memory file, goes back to its start and reads through a wrapper that knows the chunk's title, in
 * the order of writing because reading moves the position on. A refusal is an exception whose
 * whole text is compared, including the byte at which the value starts. Values out of range,
 * values cut off by the chunk's end and names unknown to the level are covered in turn.
 */
#include "messages/X_SavedNumbers.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {
// Supplies the exception class that X_SavedValues is instantiated with. It adds nothing, and the
// tests catch it through its base.
class T_ReaderException final : public O_Exception
{
};

using Values = X_SavedValues<T_ReaderException>;

// A chunk's values as a reader reads them: each that lies in its range is taken, the first that does not is refused
// naming the file, the chunk, its byte and itself, and the destination keeps what it held.
TEST(XSavedNumbersTest, aValueOutsideItsRangeIsRefusedNamingFileChunkByteAndValueAndLeavesTheDestination)
{
    struct Row
    {
        const char* name;
        float second; // the vector's y, at byte 8
        // Null marks a row whose value has to be accepted.
        const char* refusal;
    };
    // The limit itself is still accepted. Not-a-number needs a row of its own because it compares
    // false with both ends, so a check that looks for "below" or "above" would let it pass.
    const Row rows[] = {
        {"a number", 2.5f, nullptr},
        {"the largest", X_SavedNumbers::kLargest, nullptr},
        {"not a number", std::numeric_limits<float>::quiet_NaN(),
         "saves/slot1.dfs: camera chunk: spline at byte 8 holds nan, expected -1e+06 to 1e+06"},
        {"infinite", -std::numeric_limits<float>::infinity(),
         "saves/slot1.dfs: camera chunk: spline at byte 8 holds -inf, expected -1e+06 to 1e+06"},
        {"beyond any level", 1e30f, "saves/slot1.dfs: camera chunk: spline at byte 8 holds 1e+30, expected -1e+06 to 1e+06"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        O_MemoryFile file;
        file.setFilename("saves/slot1.dfs");
        // The int fills bytes 0 to 3 and the vector bytes 4 to 15, so its y starts at byte 8, the
        // one the refusals quote.
        file << 7 << M_Vector3Template<float>(1.0f, row.second, 3.0f);
        file.seek(0, O_MemoryFile::kSeekBegin);
        Values values(file, "camera chunk");
        int count = 0;
        // The nines occur nowhere in the file, so they show whether anything was written to the
        // destination.
        M_Vector3Template<float> spline(9.0f, 9.0f, 9.0f);
        try {
            values.read(count, "count", 0, 10);
            values.read(spline, "spline");
            EXPECT_EQ(row.refusal, nullptr) << "read";
            EXPECT_EQ(spline.y, row.second);
        } catch (O_Exception* e) {
            ASSERT_NE(row.refusal, nullptr) << e->getErrorMessage();
            EXPECT_STREQ(e->getErrorMessage(), row.refusal);
            // The file's x of 1 is in range and comes before the bad y. Finding 9 here shows that
            // no component is stored until the whole vector has passed.
            EXPECT_EQ(spline.x, 9.0f) << "a vector is taken whole or not at all";
        }
        // A refusal does not undo the values read before it.
        EXPECT_EQ(count, 7);
    }
}

TEST(XSavedNumbersTest, narrowerRangesAndIntegersAreRefusedAtTheirOwnEnds)
{
    O_MemoryFile file;
    // The two floats start at bytes 0 and 4, the ints at 8 and 12, the unsigned at 16, the flag at
    // 20 and the single byte at 21.
    file << 1.0f << 1.5f << -1 << 0x7FFFFFFF << 4u << true << static_cast<unsigned char>(2);
    file.seek(0, O_MemoryFile::kSeekBegin);
    Values values(file, "fade chunk");
    float fade = 0.0f;
    // Reads exactly 1, the upper end of the range, which is included.
    values.read(fade, "fade", X_SavedNumbers::kFraction);
    EXPECT_EQ(fade, 1.0f);
    // Returns the text of the refusal, or "read" if there was none, so a value accepted by mistake
    // appears as a plain difference between two strings.
    const auto refusal = [&](auto read) {
        try {
            read();
        } catch (O_Exception* e) {
            return std::string(e->getErrorMessage());
        }
        return std::string("read");
    };
    EXPECT_EQ(refusal([&] { values.read(fade, "visibility", X_SavedNumbers::kFraction); }),
              "(memory file): fade chunk: visibility at byte 4 holds 1.5, expected 0 to 1");
    int index = 0;
    EXPECT_EQ(refusal([&] { values.read(index, "flash count", 0, 8); }),
              "(memory file): fade chunk: flash count at byte 8 holds -1, expected 0 to 8");
    // The same call now reports byte 12: the refused value's bytes were consumed, so the position
    // stands at the next one.
    EXPECT_EQ(refusal([&] { values.read(index, "flash count", 0, 8); }),
              "(memory file): fade chunk: flash count at byte 12 holds 2147483647, expected 0 to 8");
    unsigned slot = 0;
    EXPECT_EQ(refusal([&] { values.read(slot, "slot", 0u, 3u); }),
              "(memory file): fade chunk: slot at byte 16 holds 4, expected 0 to 3");
    // After three refusals both variables still hold the zeros they started with.
    EXPECT_EQ(index, 0);
    EXPECT_EQ(slot, 0u);
    // Five values of four bytes each come before the flag, which puts it at byte 20.
    file.seek(20, O_MemoryFile::kSeekBegin);
    EXPECT_TRUE(values.readFlag("grounded flag"));
    // A flag has to be 0 or 1. The 2 is not taken as true, though it is not zero.
    EXPECT_EQ(refusal([&] { values.readFlag("grounded flag"); }),
              "(memory file): fade chunk: grounded flag at byte 21 holds 2, expected 0 to 1");
}

// Every kind of value its chunk ends before is refused as a chunk of another layout, naming the file, the chunk and
// the value's byte as a value out of its range is, never as the memory file's short read.
TEST(XSavedNumbersTest, aValueItsChunkEndsBeforeIsRefusedAsAWrongChunkNamingFileChunkAndByte)
{
    // Selects the read call for a row, since the values differ in type and cannot share one call.
    enum class Kind
    {
        Float,
        Vector,
        Int,
        Unsigned,
        Flag,
        Name,
    };
    struct Row
    {
        const char* name;
        std::vector<unsigned char> body; // the chunk's, whose header takes bytes 0 to 11
        Kind kind;
        const char* refusal;
    };
    // In the vector row x fits into bytes 12 to 15 and y has two bytes left, so the text names
    // byte 16, where y starts. In the last row a length of 5 is followed by two letters; the text
    // names the byte of the length and counts from there, 4 + 2 = 6 bytes left.
    const Row rows[] = {
        {"a float",
         {0, 0, 0},
         Kind::Float,
         "saves/slot1.dfs: door chunk: speed at byte 12 does not fit in the 3 bytes left"},
        {"a vector's second float",
         {0, 0, 0, 0, 0, 0},
         Kind::Vector,
         "saves/slot1.dfs: door chunk: position at byte 16 does not fit in the 2 bytes left"},
        {"an int", {0, 0}, Kind::Int, "saves/slot1.dfs: door chunk: count at byte 12 does not fit in the 2 bytes left"},
        {"an unsigned",
         {0},
         Kind::Unsigned,
         "saves/slot1.dfs: door chunk: slot at byte 12 does not fit in the 1 bytes left"},
        {"a flag",
         {},
         Kind::Flag,
         "saves/slot1.dfs: door chunk: open flag at byte 12 does not fit in the 0 bytes left"},
        {"a name's length",
         {5, 0},
         Kind::Name,
         "saves/slot1.dfs: door chunk: room at byte 12 does not fit in the 2 bytes left"},
        {"a name's text",
         {5, 0, 0, 0, 'Q', 'u'},
         Kind::Name,
         "saves/slot1.dfs: door chunk: room at byte 12 does not fit in the 6 bytes left"},
    };
    // Makes the one read that the kind asks for. The value names given here have to agree with
    // those in the refusals above.
    const auto read = [](Values& values, Kind kind) {
        float f = 0.0f;
        M_Vector2Template<float> p;
        int i = 0;
        unsigned u = 0;
        switch (kind) {
        case Kind::Float:
            return values.read(f, "speed");
        case Kind::Vector:
            return values.read(p, "position");
        case Kind::Int:
            return values.read(i, "count", 0, 10);
        case Kind::Unsigned:
            return values.read(u, "slot", 0u, 10u);
        case Kind::Flag:
            values.readFlag("open flag");
            return;
        case Kind::Name:
            // The lookup accepts any name, so a refusal cannot come from it and has to come from
            // the chunk's end.
            values.readName("room", [](const std::os&) { return true; });
            return;
        }
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        O_MemoryFile file;
        file.setFilename("saves/slot1.dfs");
        file.createChunk(4, 1);
        file.write(row.body.data(), static_cast<unsigned>(row.body.size()));
        // The chunk has to be closed before the three ints are written, or they would belong to
        // its body and the reads would find enough bytes.
        file.closeChunk();
        file << 1 << 2 << 3; // bytes enough behind the chunk: its end bounds the read, not the file's
        file.seek(0, O_MemoryFile::kSeekBegin);
        // Opening the chunk moves past its 12-byte header and sets the end that the reads have to
        // respect.
        file.openChunk(4);
        Values values(file, "door chunk");
        try {
            read(values, row.kind);
            ADD_FAILURE() << "read";
        } catch (O_MemoryFileException_WrongChunk* e) {
            // Stands before the general handler because the class of the exception is part of what
            // is tested.
            EXPECT_STREQ(e->getErrorMessage(), row.refusal);
        } catch (O_Exception* e) {
            ADD_FAILURE() << "another class: " << e->getErrorMessage();
        }
    }
}
} // namespace

// A saved name is looked up as it is read: one the level holds is taken, one it lacks is refused naming the byte of
// its length and the name with its unprintable bytes escaped.
TEST(XSavedNumbersTest, aNameTheLevelLacksIsRefusedNamingItsByteAndTheNameEscaped)
{
    struct Row
    {
        const char* name;
        std::os saved;
        const char* refusal;
    };
    // The newline of the third row appears in the text as the four characters \x0a, which keeps
    // the message on one line. An empty name goes through the same lookup and is refused like
    // other unknown names.
    const Row rows[] = {
        {"a room of the level", "Quay", nullptr},
        {"a room the level lacks", "Qxay", "saves/slot1.dfs: object chunk: room at byte 4 names \"Qxay\", which the level lacks"},
        {"unprintable bytes", std::os("Q\nay", 4),
         "saves/slot1.dfs: object chunk: room at byte 4 names \"Q\\x0aay\", which the level lacks"},
        {"no room", "", "saves/slot1.dfs: object chunk: room at byte 4 names \"\", which the level lacks"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        O_MemoryFile file;
        file.setFilename("saves/slot1.dfs");
        // The int fills bytes 0 to 3, so the name's length starts at byte 4, the one the refusals
        // quote.
        file << 7 << row.saved;
        file.seek(0, O_MemoryFile::kSeekBegin);
        Values values(file, "object chunk");
        int count = 0;
        values.read(count, "count", 0, 10);
        try {
            // The lambda plays a level with a single room, Quay. A name is returned to the caller
            // once the lookup has accepted it.
            const std::os room = values.readName("room", [](const std::os& name) { return name == "Quay"; });
            EXPECT_EQ(row.refusal, nullptr) << "read";
            EXPECT_EQ(room, row.saved);
        } catch (O_Exception* e) {
            ASSERT_NE(row.refusal, nullptr) << e->getErrorMessage();
            EXPECT_STREQ(e->getErrorMessage(), row.refusal);
        }
    }
}
