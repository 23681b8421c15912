/*
 * Checks how O_ChunkVersions decides which chunk versions a reader takes, how it words a refusal,
 * and what it does to the file when opening a chunk. The first tests ask a version set directly
 * with accepts, describe and refusal, needing no chunk at all. The later ones write a chunk into
 * an O_MemoryFile, seek back to its header and call open, which either returns the version or
 * throws a pointer to the exception class given as template argument. They also pin the state of
 * the file after a refusal, which differs between a plain set and a rewinding one.
 */
#include "O_ChunkVersions.h"

#include <gtest/gtest.h>

#include <string>

namespace {
class T_ReaderException : public O_Exception
{
};
// Given to open as its template argument; the base class in between lets a reader's callers catch
// its refusals as a group.
class T_ReaderException_Version final : public T_ReaderException
{
};

using Wording = O_ChunkVersions::Wording;

// A file named like a save game holding pad bytes, then chunk 7 of the version given with one value inside.
void writeChunk(O_MemoryFile& file, unsigned version, unsigned pad)
{
    file.setFilename("saves/slot1.sav");
    for (unsigned i = 0; i < pad; ++i) {
        file.writeU8(0);
    }
    file.createChunk(7, version);
    file.writeU32(0xABCDu);
    file.closeChunk();
    // Going back to the header is what lets open start there, and it makes pad the offset named in
    // a refusal: three pad bytes give "at byte 3".
    file.seek(static_cast<int>(pad), O_MemoryFile::kSeekBegin);
}

TEST(OChunkVersionsTest, eachShapeTakesItsVersionsAndNamesThem)
{
    struct Row
    {
        const char* name;
        O_ChunkVersions versions;
        unsigned below;    // the nearest version under the taken ones that is refused
        unsigned taken[3]; // versions taken (0 ends the list early)
        unsigned between;  // a version refused inside the span, 0 for none
        unsigned above;
        const char* described;
    };
    // For either(1, 3) the refused version 2 lies between two taken ones, which tells a pair apart
    // from a range. A zero in below is a real version to refuse, while a zero in taken or between
    // only means that the slot is empty.
    constexpr Row rows[] = {
        {"only", O_ChunkVersions::only(3), 2, {3, 0, 0}, 0, 4, "version 3"},
        {"range", O_ChunkVersions::range(2, 4), 1, {2, 3, 4}, 0, 5, "versions 2 to 4"},
        {"range of one", O_ChunkVersions::range(1, 1), 0, {1, 0, 0}, 0, 2, "versions 1 to 1"},
        {"up to", O_ChunkVersions::upTo(2), 0, {1, 2, 0}, 0, 3, "up to version 2"},
        {"either", O_ChunkVersions::either(1, 3), 0, {1, 3, 0}, 2, 4, "versions 1 and 3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(row.versions.accepts(row.below));
        for (const unsigned version : row.taken) {
            if (version != 0) {
                EXPECT_TRUE(row.versions.accepts(version)) << version;
            }
        }
        if (row.between != 0) {
            EXPECT_FALSE(row.versions.accepts(row.between));
        }
        EXPECT_FALSE(row.versions.accepts(row.above));
        EXPECT_FALSE(row.versions.accepts(0xFFFFFFFFu)) << "the largest version a header can hold";
        EXPECT_EQ(row.versions.describe(), row.described);
    }
}

TEST(OChunkVersionsTest, everyWordingNamesFileSubjectByteAndBothVersions)
{
    struct Row
    {
        Wording wording;
        const char* text;
    };
    constexpr Row rows[] = {
        {Wording::Has, "saves/slot1.sav: fog chunk at byte 12 has version 9, this game reads versions 1 to 2"},
        {Wording::Have, "saves/slot1.sav: fog chunk at byte 12 have version 9, this game reads versions 1 to 2"},
        {Wording::HasAChunkOf,
         "saves/slot1.sav: fog chunk has a chunk of version 9 at byte 12, this game reads versions 1 to 2"},
        {Wording::OfVersion, "saves/slot1.sav: fog chunk at byte 12 of version 9, this game reads versions 1 to 2"},
        {Wording::Unplaced, "saves/slot1.sav: fog chunk of version 9, this game reads versions 1 to 2"},
    };
    // The file has a name but no chunk, so the byte 12 and version 9 in the texts can come only
    // from the arguments of refusal.
    O_MemoryFile file;
    file.setFilename("saves/slot1.sav");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(O_ChunkVersions::range(1, 2).refusal(file, "fog chunk", 12, 9, row.wording), row.text);
    }
}

TEST(OChunkVersionsTest, openReturnsATakenVersionWithTheChunkOpen)
{
    for (const unsigned version : {1u, 2u}) {
        SCOPED_TRACE(version);
        O_MemoryFile file;
        writeChunk(file, version, 3);
        O_MemoryFile::Chunk chunk;
        // This form of open also fills the caller's chunk, so the version can be read from the
        // return value or from the chunk.
        EXPECT_EQ(O_ChunkVersions::range(1, 2).open<T_ReaderException_Version>(file, chunk, 7, "fog chunk"), version);
        EXPECT_EQ(chunk.getVersion(), version);
        // The four bytes are the single 32-bit value from writeChunk; the three pad bytes and the
        // header no longer count.
        EXPECT_EQ(file.getBytesLeft(), 4u) << "reads are bounded by the opened chunk";
        EXPECT_EQ(file.readU32("value"), 0xABCDu);
    }
}

TEST(OChunkVersionsTest, openRefusesAnotherVersionThroughTheReadersClass)
{
    O_MemoryFile file;
    writeChunk(file, 5, 3);
    try {
        O_ChunkVersions::only(4).open<T_ReaderException_Version>(file, 7, "fog chunk");
        FAIL() << "version 5 was taken";
    } catch (O_Exception* e) {
        // The exception is caught by its base pointer, so the cast is what proves that open threw
        // the class it was given.
        EXPECT_NE(dynamic_cast<T_ReaderException_Version*>(e), nullptr) << e->getErrorMessage();
        EXPECT_STREQ(e->getErrorMessage(),
                     "saves/slot1.sav: fog chunk at byte 3 has version 5, this game reads version 4");
    }
    EXPECT_EQ(file.getVersion(), 5u) << "the refused chunk stays open, as a failed read inside it leaves it";
}

TEST(OChunkVersionsTest, aLongSubjectIsNeverCutBeforeTheVersions)
{
    O_MemoryFile file;
    // The name appears twice in the text, as file and as subject, so the result is over 1200
    // characters long and would show a fixed buffer that is too small.
    const std::string name(600, 'n');
    file.setFilename(name.c_str());
    const std::string text = O_ChunkVersions::only(1).refusal(file, name.c_str(), 0, 2);
    EXPECT_EQ(text, name + ": " + name + " at byte 0 has version 2, this game reads version 1");
}
} // namespace

namespace {
TEST(OChunkVersionsTest, rewindingARefusedChunkClosesItAndPutsThePositionOnItsHeaderInsideTheEnclosingChunk)
{
    O_MemoryFile file;
    file.setFilename("saves/slot1.sav");
    // Chunk 1 starts at byte 0 and holds a value, then chunk 7, then another value. Its header
    // takes 12 bytes and the first value 4, which puts the header of chunk 7 at byte 16.
    file.createChunk(1, 1);
    file.writeU32(0x1234u);
    file.createChunk(7, 5);
    file.writeU32(0xABCDu);
    file.closeChunk();
    file.writeU32(0x5678u);
    file.closeChunk();
    file.seek(0, O_MemoryFile::kSeekBegin);
    file.openChunk(1);
    EXPECT_EQ(file.readU32("before"), 0x1234u);
    try {
        // Unlike the plain set above, which leaves the refused chunk open, rewinding lets a caller
        // carry on in the enclosing chunk after catching the refusal.
        O_ChunkVersions::only(4).rewinding().open<T_ReaderException_Version>(file, 7, "fog chunk");
        FAIL() << "version 5 was taken";
    } catch (O_Exception* e) {
        EXPECT_STREQ(e->getErrorMessage(),
                     "saves/slot1.sav: fog chunk at byte 16 has version 5, this game reads version 4");
    }
    EXPECT_EQ(file.getPosition(), 16u);
    EXPECT_EQ(file.getVersion(), 1u) << "the enclosing chunk is still open";
    // Peeking finds the refused chunk whole, so a caller could try it again with another reader
    // or, as here, skip it.
    const O_MemoryFile::Chunk again = file.peekChunk();
    ASSERT_TRUE(again.isValid());
    EXPECT_EQ(again.getVersion(), 5u);
    file.skipChunk();
    // Reading the value after chunk 7 proves that the skip ended exactly at the end of that chunk
    // and still inside chunk 1.
    EXPECT_EQ(file.readU32("after"), 0x5678u);
}
} // namespace
