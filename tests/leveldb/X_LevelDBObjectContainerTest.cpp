/*
 * Feeds hand-made blocks to the start point and point light containers and checks lookup, cursor,
 * writing and failure. The helpers build a block as a count followed by pairs of key and record,
 * and the tests pass it to read or load. The start point tests cover string keys, which ignore
 * letter case, and cursor movement; the point light tests cover integer keys and the index offered
 * for a new record.
 */
#include "leveldb/X_LevelDBObjectContainer.h"
#include "leveldb/X_LevelDBStartpoint.h"
#include "leveldb/X_LevelDBStaticPointLight.h"
#include "tests/leveldb/LevelTestSupport.h"
#include "tools/levelwriter/LevelWriter.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {
using namespace leveltest;
namespace lw = levelwriter;

lw::StartpointDesc startpoint(const char* key, int kind)
{
    return {{key, {}, {}, -1, ""}, kind, {}};
}

// The key goes in front of its record because the container reads it separately, before the
// record. Nothing is sorted here, so a test decides the order in the file.
void writeStartpoints(O_MemoryFile& f, const std::vector<lw::StartpointDesc>& points)
{
    f << static_cast<int>(points.size());
    for (const lw::StartpointDesc& p : points) {
        f << p.object.name;
        lw::writeStartpoint(f, p);
    }
}

void writePointLights(O_MemoryFile& f, const std::vector<int>& keys)
{
    f << static_cast<int>(keys.size());
    for (const int key : keys) {
        f << key;
        lw::writePointLight(f, {key, {}, {}, 0.0f, 1.0f});
    }
}

// Returns the keys in the order the container holds them, with spelling and duplicates kept, which
// shows a sorting that find alone would not reveal.
std::vector<std::string> keysOf(const X_LevelDBStartpointContainer& c)
{
    std::vector<std::string> keys;
    for (const auto& e : c.getEntries()) {
        keys.push_back(e.first);
    }
    return keys;
}

TEST(XLevelDBObjectContainerTest, zeroOrNegativeCountsGiveAnEmptySortedContainer)
{
    for (const int count : {0, -5}) {
        SCOPED_TRACE(count);
        // The count is all the file holds, so trying to read even one record would run out of
        // bytes. -5 has to end as an empty container, not as a rejected count.
        NamedFile file("empty.lvl", [count](O_MemoryFile& f) { f << count; });
        X_LevelDBStartpointContainer points(nullptr);
        points.read(file.file());
        EXPECT_EQ(points.getCount(), 0);
        EXPECT_EQ(points.getFirst(), nullptr);
        EXPECT_EQ(points.find("anything"), nullptr);
        EXPECT_EQ(points.getCurrentKey(), nullptr);
    }
}

TEST(XLevelDBObjectContainerTest, namesAreFoundAndWrittenInCaseInsensitiveOrder)
{
    NamedFile file("points.lvl", [](O_MemoryFile& f) {
        // "A" and "a" compare equal and so keep their file order: b(1), A(2), c(3), a(4) becomes
        // A(2), a(4), b(1), c(3).
        writeStartpoints(f, {startpoint("b", 1), startpoint("A", 2), startpoint("c", 3), startpoint("a", 4)});
    });
    X_LevelDBStartpointContainer points(nullptr);
    points.read(file.file());

    ASSERT_EQ(points.getCount(), 4);
    EXPECT_EQ(points.find("B")->getKind(), 1);
    EXPECT_EQ(points.find("a")->getKind(), 2) << "of two equal keys the first one read is found";
    EXPECT_EQ(points.find("d"), nullptr);
    EXPECT_EQ(keysOf(points), (std::vector<std::string>{"A", "a", "b", "c"}));

    O_MemoryFile out;
    points.write(out);
    O_MemoryFile expected;
    // Writing follows the sorted order, so the output differs from the input file and is compared
    // with a block built from the sorted list, spellings unchanged.
    writeStartpoints(expected, {startpoint("A", 2), startpoint("a", 4), startpoint("b", 1), startpoint("c", 3)});
    EXPECT_EQ(bytesOf(out), bytesOf(expected));
}

TEST(XLevelDBObjectContainerTest, cursorStopsAtTheEndAndLookupsLeaveItAlone)
{
    NamedFile file("points.lvl", [](O_MemoryFile& f) {
        writeStartpoints(f, {startpoint("one", 1), startpoint("two", 2)});
    });
    X_LevelDBStartpointContainer points(nullptr);
    points.read(file.file());

    // getFirst puts the cursor on "one". The lookups below must leave it there, or getNext would
    // not arrive at "two".
    ASSERT_EQ(points.getFirst()->getKind(), 1);
    EXPECT_EQ(points.find("two")->getKind(), 2);
    EXPECT_EQ(points.getIndexOf(points.find("two")), 1);
    EXPECT_EQ(*points.findKeyOf(points.find("two")), "two");
    EXPECT_EQ(*points.getCurrentKey(), "one") << "find, getIndexOf and findKeyOf do not move the cursor";
    EXPECT_EQ(points.getNext()->getKind(), 2);
    EXPECT_EQ(points.getNext(), nullptr);
    EXPECT_EQ(points.getNextObject(), nullptr);
    EXPECT_EQ(points.getCurrentKey(), nullptr);
    EXPECT_EQ(points.getIndexOf(nullptr), 2) << "a record not held answers the entry count";
}

TEST(XLevelDBObjectContainerTest, nextFreeIndexFollowsReadButNotLoad)
{
    NamedFile first("first.lvl", [](O_MemoryFile& f) { writePointLights(f, {3, 7, 5}); });
    NamedFile second("second.lvl", [](O_MemoryFile& f) { writePointLights(f, {20}); });
    X_LevelDBStaticPointLightContainer lights(nullptr);
    EXPECT_EQ(lights.getNextFreeIndex(), 0);
    lights.read(first.file());
    EXPECT_EQ(lights.getNextFreeIndex(), 8);
    // The records are replaced, but the index stays at 7 + 1 = 8 from the earlier read although
    // key 20 is now held; reading the same block into a new container would give 21.
    lights.load(second.file());
    EXPECT_EQ(lights.getCount(), 1);
    EXPECT_EQ(lights.getNextFreeIndex(), 8) << "load leaves the next free index as it was";
    ASSERT_NE(lights.find(20), nullptr);
    EXPECT_EQ(lights.find(3), nullptr) << "the second read replaced the first block";
}

// The index a new record may take: one more than the largest key read, whatever its sign, so that it never lands on a
// key held; 0 only for an empty container, and INT_MAX, which has no successor, where that key is held.
TEST(XLevelDBObjectContainerTest, nextFreeIndexIsOneMoreThanTheLargestKeyRead)
{
    // {-4, -2} and {-7} pin the starting value of the maximum: a search that began at -1 would
    // answer 0 for both instead of -1 and -6. {-1} gives 0 just as the empty row does, which is
    // why the count is checked too.
    const struct
    {
        const char* name;
        std::vector<int> keys;
        int next;
    } rows[] = {
        {"no keys", {}, 0},
        {"keys from 0 up", {3, 7, 5}, 8},
        {"keys below 0", {-4, -2}, -1},
        {"one key below 0", {-7}, -6},
        {"-1", {-1}, 0},
        {"keys on both sides of 0", {-9, 2, -1}, 3},
        {"the smallest key", {INT_MIN}, INT_MIN + 1},
        {"the largest key", {-5, INT_MAX}, INT_MAX},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        NamedFile file("lights.lvl", [&row](O_MemoryFile& f) { writePointLights(f, row.keys); });
        X_LevelDBStaticPointLightContainer lights(nullptr);
        lights.read(file.file());
        ASSERT_EQ(lights.getCount(), static_cast<int>(row.keys.size()));
        EXPECT_EQ(lights.getNextFreeIndex(), row.next);
    }
}

TEST(XLevelDBObjectContainerTest, aCountTheFileCannotHoldIsRejectedBeforeAnyAllocation)
{
    NamedFile file("levels/huge.lvl", [](O_MemoryFile& f) {
        // One record follows, so the file is not simply empty. A count that the remaining bytes
        // cannot hold is refused with its own exception type instead of ending later in a short
        // read.
        f << 1000000000;
        lw::writeStartpoint(f, startpoint("only", 1));
    });
    X_LevelDBStartpointContainer points(nullptr);
    const std::string text = failureOf<X_LevelDBException_BadCount>([&] { points.read(file.file()); });
    EXPECT_NE(text.find("huge.lvl"), std::string::npos) << text;
    EXPECT_NE(text.find("X_LevelDBStartpointContainer"), std::string::npos) << text;
    EXPECT_NE(text.find("1000000000"), std::string::npos) << text;
    EXPECT_EQ(points.getCount(), 0);
}

TEST(XLevelDBObjectContainerTest, aBrokenRecordNamesFileContainerAndRecordAndKeepsWhatWasRead)
{
    NamedFile file("cut.lvl", [](O_MemoryFile& f) {
        writeStartpoints(f, {startpoint("Alpha", 1), startpoint("Gate", 2)});
    });
    // The same bytes without the last four: the kind of "Gate" is missing.
    NamedFile cut("cut.lvl", [&](O_MemoryFile& f) {
        f.write(file.bytes().data(), static_cast<unsigned>(file.bytes().size() - 4));
    });
    X_LevelDBStartpointContainer points(nullptr);
    const std::string text = failureOf<O_MemoryFileException_ShortRead>([&] { points.read(cut.file()); });
    // The key is read before the record, so the message can name 'Gate' although that record never
    // completes.
    EXPECT_NE(text.find("cut.lvl: X_LevelDBStartpointContainer, record 'Gate': short read"), std::string::npos) << text;
    ASSERT_NE(points.find("alpha"), nullptr) << "the records read before stay findable";
    // The half-read record must not stay behind under its key, where a lookup would return it with
    // its kind unset.
    EXPECT_EQ(points.find("Gate"), nullptr);
}
} // namespace
