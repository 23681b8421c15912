/*
 * Exercises O_MemoryFile from the byte layout of single values up to nested chunks, broken input,
 * and saving and loading on disk. One position serves both writing and reading, so a test that
 * writes and then reads through the same object must first seek back to the beginning. Values
 * carry no type of their own, so they have to be read in the order they were written. Failures
 * arrive as thrown pointers to exceptions, which failureOf turns into message text. The table of
 * broken files is driven through failureText, and the disk tests work inside a ScratchDir.
 */
#include "O_MemoryFile.h"
#include "O_File.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {
using V2 = M_Vector2Template<float>;
using V3 = M_Vector3Template<float>;
using V4 = M_Vector4Template<float>;
using M3 = M_Matrix3Template<float>;
using M43 = M_Matrix4x3Template<float>;

// Comparing bits tells apart what float comparison cannot: -0.0f == 0.0f holds, and a NaN is
// unequal even to itself. The memcpy reads the representation without breaking the aliasing rules,
// as a pointer cast would.
unsigned bitsOf(float f)
{
    unsigned u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Copies the whole content whatever the read position is. The explicit size keeps zero bytes, at
// which a plain C string would stop.
std::string bytesOf(const O_MemoryFile& f)
{
    return std::string(reinterpret_cast<const char*>(f.getData()), f.getSize());
}

// Runs action and returns the text of the O_MemoryFileException it throws; fails the test otherwise.
template <class E> std::string failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (O_Exception* e) {
        // A wrong class is recorded as a failure but the text is still returned, so the caller's
        // checks on the message run as well.
        EXPECT_NE(dynamic_cast<E*>(e), nullptr) << "wrong class for: " << e->getErrorMessage();
        return e->getErrorMessage();
    }
    // Reached only when action returned normally. The empty text returned next also makes a
    // caller's search for a fragment fail.
    ADD_FAILURE() << "nothing was thrown";
    return {};
}

TEST(OMemoryFileTest, everyTypedValueReadsBackUnchanged)
{
    const float nanBits = [] {
        float f;
        // A quiet NaN with extra payload bits (0x1234), so a copy that replaced it with a standard
        // NaN would be noticed.
        const unsigned u = 0x7FC01234u;
        std::memcpy(&f, &u, sizeof f);
        return f;
    }();
    // The length 3 is needed: without it the string would end at the zero byte and hold just "a".
    const std::string withNul("a\0b", 3);
    const std::ov<std::os> names{"Guard", "", "Sniper rifle"};
    const M43 transform(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
    const unsigned char raw[5] = {9, 8, 7, 6, 5};

    // The values below take far more than 16 bytes, so the number given here must not limit what
    // the file can hold.
    O_MemoryFile f(16);
    f << INT_MIN << -1 << 0u << UINT_MAX << -0.0f << 1.0e-40f << nanBits << true << false
      << static_cast<unsigned char>(200) << std::os() << std::os(withNul) << "literal" << names << std::ov<std::os>()
      << V2(1, 2) << V3(3, 4, 5) << V4(6, 7, 8, 9) << transform.R << transform;
    // Tags and raw blocks have no stream operator. The reading side must therefore call readTag
    // and read at the same point, with the same tag and length.
    f.writeTag(O_MemoryFile::kTagTable);
    f.write(raw, sizeof raw);

    f.seek(0, O_MemoryFile::kSeekBegin);
    int i1, i2;
    unsigned u1, u2;
    float negZero, denormal, nan;
    bool yes, no;
    unsigned char byte;
    // The "stale" contents here and in readEmpty show that reading an empty string or list
    // replaces the old value instead of leaving it or adding to it.
    std::os empty = "stale", nul, literal;
    std::ov<std::os> readNames, readEmpty{"stale"};
    V2 v2;
    V3 v3;
    V4 v4;
    M3 m3;
    M43 m43;
    unsigned char readRaw[5];
    f >> i1 >> i2 >> u1 >> u2 >> negZero >> denormal >> nan >> yes >> no >> byte >> empty >> nul >> literal >>
        readNames >> readEmpty >> v2 >> v3 >> v4 >> m3 >> m43;
    f.readTag(O_MemoryFile::kTagTable);
    f.read(readRaw, sizeof readRaw);

    EXPECT_EQ(i1, INT_MIN);
    EXPECT_EQ(i2, -1);
    EXPECT_EQ(u1, 0u);
    EXPECT_EQ(u2, UINT_MAX);
    EXPECT_EQ(bitsOf(negZero), bitsOf(-0.0f));
    EXPECT_EQ(bitsOf(denormal), bitsOf(1.0e-40f));
    EXPECT_EQ(bitsOf(nan), 0x7FC01234u) << "floats are copied bit for bit";
    EXPECT_TRUE(yes);
    EXPECT_FALSE(no);
    EXPECT_EQ(byte, 200);
    EXPECT_EQ(empty, "");
    EXPECT_EQ(nul, withNul);
    EXPECT_EQ(literal, "literal");
    EXPECT_EQ(readNames, names);
    EXPECT_TRUE(readEmpty.empty());
    EXPECT_TRUE(v2.x == 1 && v2.y == 2);
    EXPECT_EQ(v3, V3(3, 4, 5));
    EXPECT_TRUE(v4.x == 6 && v4.y == 7 && v4.z == 8 && v4.w == 9);
    EXPECT_EQ(m3, transform.R);
    EXPECT_EQ(m43, transform);
    EXPECT_EQ(0, std::memcmp(readRaw, raw, sizeof raw));
    // Zero bytes left means the readers consumed exactly what the writers produced; a size
    // mismatch in the last value would show up here.
    EXPECT_EQ(f.getBytesLeft(), 0u);
}

// Level records have fixed sizes, so the layout is part of the file format and must not drift.
TEST(OMemoryFileTest, valuesAreRawLittleEndianOfFixedSize)
{
    // The list is stored as tag 28 (0x1C), a count of 1, then the string's length and text. The
    // chunk header is three ints: identifier, version and payload size, here 0x3C = 60 = 12 for
    // the vector + 48 for the matrix.
    O_MemoryFile f;
    f << 0x01020304 << 1.0f << true << static_cast<unsigned char>(0xAB) << std::os("ab") << std::ov<std::os>{"c"};
    f.createChunk(0x10005, 2);
    f << V3(0, 0, 0) << M43();
    f.closeChunk();
    // Pieces with zero bytes need their explicit lengths, or they would be cut at the first zero.
    // "ab" stays a separate literal because a hex escape swallows every hex digit after it, so
    // "\x00ab" would be read as one escape.
    const std::string expected = std::string("\x04\x03\x02\x01", 4) + std::string("\x00\x00\x80\x3F", 4) + "\x01" +
                                 "\xAB" + std::string("\x02\x00\x00\x00", 4) + "ab" +
                                 std::string("\x1C\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00", 12) + "c" +
                                 std::string("\x05\x00\x01\x00\x02\x00\x00\x00\x3C\x00\x00\x00", 12);
    // Only the bytes up to the end of the chunk header are compared; the vector and matrix after
    // it are covered by the size check alone.
    EXPECT_EQ(bytesOf(f).substr(0, expected.size()), expected);
    EXPECT_EQ(f.getSize(), expected.size() + 12 + 48) << "a vector is 12 bytes, a 4x3 matrix 48";
}

// Writes A(v2){ 7, B(v1){ C(v3){ 2.5 }, 99 }, 8 }, D(v0){}, the 99 standing for a tail a newer writer added.
void writeNested(O_MemoryFile& f)
{
    // With 12-byte headers, A spans bytes 0 to 52, B 16 to 48, C 28 to 44 and D 52 to 64.
    // closeChunk takes no identifier and ends the innermost open chunk, so the calls must nest as
    // the chunks do.
    f.createChunk(0xA, 2);
    f << 7;
    f.createChunk(0xB, 1);
    f.createChunk(0xC, 3);
    f << 2.5f;
    f.closeChunk();
    f << 99;
    f.closeChunk();
    f << 8;
    f.closeChunk();
    f.createChunk(0xD, 0);
    f.closeChunk();
    f.seek(0, O_MemoryFile::kSeekBegin);
}

// openChunk checks the identifier, enters the chunk and returns its version. skipChunk leaves the
// innermost open chunk at that chunk's end, however much of it was read, and getVersion then
// answers for the chunk around it, or 0 outside all chunks.
TEST(OMemoryFileTest, nestedChunksOpenReadAndSkipNewerTails)
{
    O_MemoryFile f;
    writeNested(f);
    int seven, eight;
    float quarter;
    EXPECT_EQ(f.openChunk(0xA), 2u);
    f >> seven;
    EXPECT_EQ(f.openChunk(0xB), 1u);
    O_MemoryFile::Chunk c;
    EXPECT_EQ(f.openChunk(c, 0xC), 3u);
    EXPECT_EQ(f.getVersion(), 3u);
    EXPECT_EQ(c.getID(), 0xCu);
    f >> quarter;
    // The position is byte 44 and 20 more bytes follow in the file, but C ends here.
    EXPECT_EQ(f.getBytesLeft(), 0u) << "reads are bounded by the open chunk";
    f.skipChunk();
    EXPECT_EQ(f.getVersion(), 1u);
    f.skipChunk(); // leaves B without reading the 99
    f >> eight;
    f.skipChunk();
    EXPECT_EQ(f.getVersion(), 0u);
    EXPECT_EQ(seven, 7);
    EXPECT_EQ(quarter, 2.5f);
    EXPECT_EQ(eight, 8);

    O_MemoryFile::Chunk d = f.peekChunk();
    ASSERT_TRUE(d.isValid());
    EXPECT_EQ(d.getID(), 0xDu);
    EXPECT_EQ(d.getMemoryFile(), &f);
    // peekChunk neither opened D nor moved the position, and no chunk is open, so this passes over
    // D as a whole.
    f.skipChunk();
    EXPECT_FALSE(f.peekChunk().isValid()) << "no chunk after the last";

    // A walk abandoned inside chunks (a reader threw) starts afresh after a rewind.
    f.seek(0, O_MemoryFile::kSeekBegin);
    f.openChunk(0xA);
    // Opening A leaves the position at byte 12, after its header; four bytes further, past the 7,
    // B's header starts at 16.
    f.seek(4, O_MemoryFile::kSeekCurrent);
    f.openChunk(0xB);
    // Seeking to the beginning goes to byte 0 of the file even from inside B, and it closes every
    // open chunk: the version is 0 again and the bytes left are the whole file.
    f.seek(0, O_MemoryFile::kSeekBegin);
    EXPECT_EQ(f.getVersion(), 0u);
    EXPECT_EQ(f.peekChunk().getID(), 0xAu);
    EXPECT_EQ(f.getBytesLeft(), f.getSize());
}

// A reader walks top-level chunks by peeking and skipping, whatever each handler did with its chunk.
TEST(OMemoryFileTest, peekAndSkipWalkEveryChunkWhateverTheHandlerDid)
{
    struct Handling
    {
        const char* name;
        std::function<void(O_MemoryFile&, const O_MemoryFile::Chunk&)> handle;
        bool skipThroughChunk; // skip with the peeked Chunk instead of the file
    };
    const Handling kHandlings[] = {
        {"not opened", [](O_MemoryFile&, const O_MemoryFile::Chunk&) {}, false},
        {"opened and left open", [](O_MemoryFile& f, const O_MemoryFile::Chunk& c) { f.openChunk(c.getID()); }, false},
        {"opened, read and skipped",
         [](O_MemoryFile& f, const O_MemoryFile::Chunk& c) {
             f.openChunk(c.getID());
             if (c.getID() == 0xA) {
                 int v;
                 f >> v;
                 // B is opened inside A, so the skip below leaves B only and the walk's own skip
                 // has to leave A.
                 f.openChunk(0xB);
             }
             f.skipChunk();
         },
         false},
        {"nested open, Chunk skip",
         [](O_MemoryFile& f, const O_MemoryFile::Chunk& c) {
             O_MemoryFile::Chunk opened;
             f.openChunk(opened, c.getID());
             if (c.getID() == 0xA) {
                 int v;
                 f >> v;
                 O_MemoryFile::Chunk b;
                 // Both A and B are open when the handler returns. Skipping through the peeked
                 // Chunk must then leave the two together and arrive at A's end, byte 52.
                 f.openChunk(b, 0xB);
                 EXPECT_EQ(b.peekChunk().getID(), 0xCu) << "a nested peek";
             }
         },
         true},
    };
    for (const Handling& h : kHandlings) {
        SCOPED_TRACE(h.name);
        O_MemoryFile f;
        writeNested(f);
        std::vector<unsigned> seen;
        // Bounded, so a walk that stops advancing fails instead of hanging.
        for (O_MemoryFile::Chunk c = f.peekChunk(); c.isValid() && seen.size() < 8; c = f.peekChunk()) {
            seen.push_back(c.getID());
            h.handle(f, c);
            if (h.skipThroughChunk) {
                c.skipChunk();
            } else {
                // In the row that skips for itself, D is already behind when this runs, so the
                // call comes at the end of the file and must do no harm there.
                f.skipChunk();
            }
        }
        // B or C would appear here if a skip stopped inside A instead of at its end.
        EXPECT_EQ(seen, (std::vector<unsigned>{0xA, 0xD}));
        EXPECT_EQ(f.getBytesLeft(), 0u);
    }
}

// One row of the table: write produces the bytes, cut shortens them, and read must then throw the
// class named by kind with fragment somewhere in its message.
struct Broken
{
    const char* name;
    std::function<void(O_MemoryFile&)> write;
    std::size_t cut; // bytes dropped from the end of what write produced
    std::function<void(O_MemoryFile&)> read;
    enum Kind
    {
        ShortRead,
        WrongTag,
        WrongChunk,
        BadSeek
    } kind;
    const char* fragment;
};

// Turns the run-time kind into the template argument that failureOf needs, since a table row
// cannot hold a type.
std::string failureText(const Broken& row, O_MemoryFile& f)
{
    const auto read = [&] { row.read(f); };
    switch (row.kind) {
    case Broken::ShortRead:
        return failureOf<O_MemoryFileException_ShortRead>(read);
    case Broken::WrongTag:
        return failureOf<O_MemoryFileException_WrongTag>(read);
    case Broken::WrongChunk:
        return failureOf<O_MemoryFileException_WrongChunk>(read);
    case Broken::BadSeek:
        return failureOf<O_MemoryFileException_BadSeek>(read);
    }
    return {};
}

TEST(OMemoryFileTest, brokenFilesThrowNamingTheFileAndWhatWasExpected)
{
    const auto nothing = [](O_MemoryFile&) {};
    const Broken kRows[] = {
        {"truncated int", [](O_MemoryFile& f) { f << 5; }, 2,
         [](O_MemoryFile& f) {
             int v;
             f >> v;
         },
         Broken::ShortRead, "short read: int needs 4 bytes at byte 0, 2 left"},
        {"truncated string", [](O_MemoryFile& f) { f << std::os("hello"); }, 1,
         [](O_MemoryFile& f) {
             // The stored length is 5 and the cut leaves 4 bytes of text. The message names byte
             // 0, where the string starts with its length, not byte 4, where the text starts.
             std::os s;
             f >> s;
         },
         Broken::ShortRead, "string of 5 bytes at byte 0, 4 left"},
        {"absurd string length", [](O_MemoryFile& f) { f << 0x7FFFFFFF; }, 0,
         [](O_MemoryFile& f) {
             std::os s;
             f >> s;
         },
         Broken::ShortRead, "string of 2147483647 bytes"},
        {"absurd list count",
         [](O_MemoryFile& f) {
             // Tag 28 opens a list of strings. Writing it by hand gets the reader past the tag
             // check and on to the absurd count.
             f.writeTag(28);
             f << 1000000;
         },
         0,
         [](O_MemoryFile& f) {
             std::ov<std::os> v;
             f >> v;
         },
         Broken::ShortRead, "list of 1000000 strings"},
        {"wrong tag", [](O_MemoryFile& f) { f.writeTag(28); }, 0, [](O_MemoryFile& f) { f.readTag(31); },
         Broken::WrongTag, "tag 31 expected at byte 0, found 28"},
        {"list without its tag", [](O_MemoryFile& f) { f << 2; }, 0,
         [](O_MemoryFile& f) {
             std::ov<std::os> v;
             f >> v;
         },
         Broken::WrongTag, "tag 28 expected"},
        {"wrong chunk identifier",
         [](O_MemoryFile& f) {
             f.createChunk(0x10006, 0);
             f.closeChunk();
         },
         0, [](O_MemoryFile& f) { f.openChunk(0x10005); }, Broken::WrongChunk,
         "chunk 0x10005 expected at byte 0, found 0x10006"},
        {"chunk expected at the end", nothing, 0, [](O_MemoryFile& f) { f.openChunk(0x10005); }, Broken::WrongChunk,
         "found the end of the file"},
        {"nested chunk missing",
         [](O_MemoryFile& f) {
             f.createChunk(1, 0);
             f << 3;
             f.closeChunk();
         },
         0,
         [](O_MemoryFile& f) {
             f.openChunk(1);
             int v;
             f >> v;
             // The position is byte 16, which ends both chunk 1 and the file. The message must
             // name the nearer bound, the chunk.
             f.openChunk(2);
         },
         Broken::WrongChunk, "found the end of chunk 0x1"},
        {"truncated chunk",
         [](O_MemoryFile& f) {
             f.createChunk(0x10005, 0);
             // Header and payload make 20 bytes and the cut leaves 19, so 7 of the 8 payload bytes
             // remain. peekChunk already refuses this, before the chunk is opened.
             f << 1 << 2;
             f.closeChunk();
         },
         1, [](O_MemoryFile& f) { f.peekChunk(); }, Broken::ShortRead, "chunk 0x10005 at byte 0 holds 8 bytes, 7 left"},
        {"partial chunk header", [](O_MemoryFile& f) { f << 1 << 2; }, 0, [](O_MemoryFile& f) { f.peekChunk(); },
         Broken::ShortRead, "chunk header needs 12 bytes at byte 0, 8 left"},
        {"read past the chunk's end",
         [](O_MemoryFile& f) {
             f.createChunk(3, 0);
             f << 1;
             f.closeChunk();
             f << 2;
         },
         0,
         [](O_MemoryFile& f) {
             f.openChunk(3);
             int a, b;
             // The first read ends at byte 16, the end of the chunk. Four bytes still follow in
             // the file, so only the chunk's bound can refuse the second read.
             f >> a >> b;
         },
         Broken::ShortRead, "int needs 4 bytes at byte 16, 0 left in chunk 0x3"},
        {"block longer than the file", [](O_MemoryFile& f) { f << 1; }, 0,
         [](O_MemoryFile& f) {
             char b[8];
             f.read(b, 8);
         },
         Broken::ShortRead, "block needs 8 bytes"},
        {"seek past the end", [](O_MemoryFile& f) { f << 1; }, 0, [](O_MemoryFile& f) { f.seek(5, 0); },
         Broken::BadSeek, "seek to byte 5 outside bytes 0 to 4"},
        {"relative seek out of the chunk",
         [](O_MemoryFile& f) {
             f.createChunk(3, 0);
             f << 1;
             f.closeChunk();
             f << 2;
         },
         0,
         [](O_MemoryFile& f) {
             f.openChunk(3);
             // From byte 12, eight bytes on is 20, the end of the file and a valid target when no
             // chunk is open. It is refused because chunk 3 ends at 16.
             f.seek(8, 1);
         },
         Broken::BadSeek, "in chunk 0x3"},
    };
    const ScratchDir dir;
    const std::string path = (dir.path() / "broken.bin").string();
    for (const Broken& row : kRows) {
        SCOPED_TRACE(row.name);
        O_MemoryFile written;
        row.write(written);
        const std::string bytes = bytesOf(written).substr(0, written.getSize() - row.cut);
        // Each row goes through a real file so that its messages can be checked to begin with the
        // path. The file is rewritten for every row under the same name.
        dir.write("broken.bin", bytes);
        O_MemoryFile f(path.c_str());
        const std::string text = failureText(row, f);
        // rfind with start 0 can match only at the beginning, so this is a prefix test.
        EXPECT_EQ(text.rfind(path + ": ", 0), 0u) << text;
        EXPECT_NE(text.find(row.fragment), std::string::npos) << text;
    }
}

TEST(OMemoryFileTest, aShortReadConsumesNothingAndLeavesTheValueAlone)
{
    O_MemoryFile f;
    // Eight bytes in all: a V3 needs 12, and the bits of 1.0f, 0x3F800000, read as a string length
    // give 1065353216.
    f << 1.0f << 2.0f;
    f.seek(0, O_MemoryFile::kSeekBegin);
    V3 v(7, 7, 7);
    EXPECT_THROW(f >> v, O_MemoryFileException_ShortRead*);
    EXPECT_EQ(v, V3(7, 7, 7));
    std::os s = "kept";
    f.seek(0, O_MemoryFile::kSeekBegin);
    EXPECT_THROW(f >> s, O_MemoryFileException_ShortRead*); // length 1.0f's bits: far more than is left
    EXPECT_EQ(s, "kept");
    // The string's length had to be read before it could be refused, so the position must be back
    // in front of it.
    EXPECT_EQ(f.getPosition(), 0u);
}

TEST(OMemoryFileTest, saveReplacesTheFileWholeOrNotAtAll)
{
    const ScratchDir dir;
    // The known old contents let the test tell a refused save, which leaves them alone, from one
    // that replaced them.
    dir.write("Saves/slot1.dfs", "old contents");
    const std::string target = (dir.path() / "Saves/slot1.dfs").string();

    O_MemoryFile f(8192);
    f.createChunk(1, 1);
    f << std::os("level one") << 42;
    EXPECT_EQ(f.save(target.c_str()), 0) << "a chunk is still open";
    EXPECT_EQ(dir.read("Saves/slot1.dfs"), "old contents");

    f.closeChunk();
    // save returns 1 on success and 0 on failure. The checks after this need the saved file, so a
    // failure ends the test here.
    ASSERT_EQ(f.save(target.c_str()), 1);
    EXPECT_STREQ(f.getFilename(), target.c_str());
    O_MemoryFile loaded(target.c_str());
    EXPECT_EQ(bytesOf(loaded), bytesOf(f));
    EXPECT_EQ(loaded.openChunk(1), 1u);

    const std::string missingFolder = (dir.path() / "NoSuchFolder/slot1.dfs").string();
    EXPECT_EQ(f.save(missingFolder.c_str()), 0);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path() / "Saves")) {
        ++entries;
    }
    // The folder has seen one refused and one successful save; slot1.dfs alone may remain.
    EXPECT_EQ(entries, 1u) << "no temporary file is left beside the target";
}

TEST(OMemoryFileTest, loadingFindsContentPathsAndReportsMissingFiles)
{
    const ScratchDir dir;
    dir.write("Levels/Demo.LVL", std::string("\x2A\x00\x00\x00", 4));
    O_MemoryFile f(8192);
    // The path differs from the file on disk in letter case and uses backslashes, yet it must find
    // Levels/Demo.LVL.
    f.construct((dir.path().string() + "\\levels\\demo.lvl").c_str(), 0);
    int v;
    f >> v;
    EXPECT_EQ(v, 42);

    const std::string missing = dir.path().string() + "/Levels/none.lvl";
    const std::string text = failureOf<O_FileException_NotFound>([&] { f.construct(missing.c_str(), 0); });
    EXPECT_NE(text.find(missing), std::string::npos) << text;
    // These are the four bytes of Demo.LVL, still there after the missing file was refused.
    EXPECT_EQ(f.getSize(), 4u) << "a failed load keeps the previous content";

    f.destruct();
    EXPECT_EQ(f.getSize(), 0u);
    // With no bytes left, peekChunk returns an invalid Chunk; it throws only when some bytes
    // remain but too few for a header.
    EXPECT_FALSE(f.peekChunk().isValid());
}

TEST(OMemoryFileTest, aFileOverCallerBytesReadsThem)
{
    const unsigned char header[8] = {123, 0, 0, 0, 1, 0, 0, 0};
    O_MemoryFile f(header, sizeof header);
    int magic;
    f >> magic;
    EXPECT_EQ(magic, 123);
    EXPECT_EQ(f.getBytesLeft(), 4u);
    // Goes back from byte 4 to 0 and forward again, so relative seeks are tried in both
    // directions.
    f.seek(-4, O_MemoryFile::kSeekCurrent);
    f.seek(4, O_MemoryFile::kSeekCurrent);
    f.seek(0, O_MemoryFile::kSeekEnd);
    EXPECT_EQ(f.getBytesLeft(), 0u);
}
} // namespace

namespace {
TEST(OMemoryFileTest, theFloatFlagAndStringLogsNameTheByteOfEveryFloatBoolOrStringWrittenAndNothingElse)
{
    O_MemoryFile file;
    std::vector<unsigned> floats;
    std::vector<unsigned> flags;
    std::vector<unsigned> strings;
    // Written before logging starts, this int shows that logged offsets count from the start of
    // the file and not from the first logged value.
    file << 1;
    file.logFloatsTo(&floats);
    file.logFlagsTo(&flags);
    file.logStringsTo(&strings);
    file << 2.0f << true << M_Vector3Template<float>(1.0f, 2.0f, 3.0f) << 5 << std::os("ab");
    // The string before it ends at byte 31, so the 12-byte header puts the chunk's first float at
    // 43. Offsets inside a chunk still count from the start of the file.
    file.createChunk(9, 1);
    // The unsigned char at byte 52 is as wide as a bool but must not appear among the flags.
    file << M_Vector2Template<float>(4.0f, 5.0f) << false << static_cast<unsigned char>(1) << "cd";
    file.closeChunk();
    file.logFloatsTo(nullptr);
    file.logFlagsTo(nullptr);
    file.logStringsTo(nullptr);
    file << 6.0f << true << "ef";
    EXPECT_EQ(floats, (std::vector<unsigned>{4, 9, 13, 17, 43, 47}));
    EXPECT_EQ(flags, (std::vector<unsigned>{8, 51}));
    // A string's entry is the byte of its length; its text follows.
    EXPECT_EQ(strings, (std::vector<unsigned>{25, 53}));
}
} // namespace
