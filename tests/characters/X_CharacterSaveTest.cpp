// A character in a save game and across a level change: what it writes reads back, older chunks get their
// defaults, the death statistics merge, and versions no game wrote are refused before anything changes.

#include "characters/X_Character.h"

#include "characters/X_CharacterException.h"
#include "characters/X_CharacterFactory.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "tests/characters/ForgedCharacterValues.h"
#include "tests/characters/ThugSetUp.h"
#include "tests/support/ForgedNumbers.h"
#include "weapons/X_WeaponArsenal.h"
#include "weapons/X_WeaponInventoryEntry.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using charactertest::ThugSetUp;

// Items a chunk holds after the character's parts, as a game of that version wrote them.
struct SavedTail
{
    // The values are chosen to differ from what a character has when a chunk lacks the item, for
    // example 5 against 0 for the pending health, so the tests can see where a value came from.
    float fallTime = 2.0f;
    bool falling = true;
    // Kept equal to the falling flag; the version test checks both against a single column.
    bool airborne = true;
    float pendingHealth = 5.0f;
    bool dodgeImmortal = true;
    float swayX = 0.5f;
    bool zoomed = true;
    // The death count goes with the list of death times, and the health seconds go with the play
    // seconds. The merge test shows that a load decides on each pair separately.
    int deathCount = 3;
    float healthSeconds = 400.0f;
    float playSeconds = 20.0f;
    float timeLeft = 30.0f;
    std::vector<float> deathTimes{1.0f, 2.0f};
    float deathAngle = 40.0f;
    float targetDeathAngle = 50.0f;
    float deathAngleBlend = 0.5f;
    float segmentLength = 0.25f;
    float timePlayed = 7.0f;
    // Written twice, once for collisions with dynamic objects and once for projectiles, so one
    // field sets both.
    bool collisions = false;
    // Both vectors are zero unless a test forges a component. A forged bit pattern then stands out
    // among the bytes around it.
    X_Character::V3 fallDisplacement{0.0f, 0.0f, 0.0f};
    X_Character::V3 deathAngleAxis{0.0f, 0.0f, 0.0f};
};

// Each version only appends, so the steps are cumulative and their order is the order in the
// chunk. A new item belongs in a new step at the end; put in between, it would shift what the
// older versions hold.
void writeTail(O_MemoryFile& file, const SavedTail& tail, unsigned version)
{
    const X_Character::V3 zero(0.0f, 0.0f, 0.0f);
    // A count of zero, so no contacts follow. For version 2 this is the whole tail.
    file << 0; // trigger contacts
    if (version >= 3) {
        file << tail.fallDisplacement << tail.fallTime << tail.falling << tail.airborne;
    }
    if (version >= 4) {
        file << tail.pendingHealth;
    }
    if (version >= 5) {
        file << tail.dodgeImmortal;
    }
    if (version >= 6) {
        // Two four-part vectors, a float and the zoom flag. The tests look at the first part of
        // the first vector alone, through getCrosshairState()[0].
        file << M_Vector4Template<float>(tail.swayX, 0, 0, 0) << M_Vector4Template<float>() << 0.0f << tail.zoomed;
    }
    if (version >= 7) {
        file << tail.deathCount << tail.healthSeconds << tail.playSeconds << tail.timeLeft;
    }
    if (version >= 8) {
        // The count comes first and tells the load how many floats to read. The death times are
        // the only part of the tail whose length varies.
        file << static_cast<int>(tail.deathTimes.size());
        for (float time : tail.deathTimes) {
            file << time;
        }
    }
    if (version >= 9) {
        file << tail.deathAngle << tail.deathAngleAxis;
    }
    if (version >= 10) {
        // The zero vector fills the place between the target angle and the blend; no test gives it
        // another value.
        file << tail.targetDeathAngle << zero << tail.deathAngleBlend;
    }
    if (version >= 11) {
        file << tail.segmentLength;
    }
    if (version >= 12) {
        file << tail.timePlayed;
    }
    if (version >= 13) {
        file << tail.collisions << tail.collisions;
    }
}

// A chunk of that version, read from its start: the parts as the character writes them, then the tail.
std::unique_ptr<O_MemoryFile> handMadeChunk(X_Character& source, const SavedTail& tail, unsigned version)
{
    O_MemoryFile saved;
    // Saving always writes the current version, so this file holds the chunk header, the parts and
    // a current tail. The parts are to be cut out of the middle.
    source.save(saved);
    O_MemoryFile ownTail;
    SavedTail plain;
    // The tail built here is used for its length only. The other items have fixed sizes, so their
    // values do not matter, but each death time adds four bytes and the list must be as long as
    // the source's own.
    plain.deathTimes = source.getDeathTimes();
    writeTail(ownTail, plain, X_Character::kChunkVersion);
    O_MemoryFile reader(saved.getData(), saved.getSize());
    // Opening the chunk moves the reader past the header, which gives the place of the first part
    // without knowing the header's size.
    reader.openChunk(X_Character::kChunk);
    const unsigned partsAt = reader.getPosition();

    auto chunk = std::make_unique<O_MemoryFile>();
    chunk->createChunk(X_Character::kChunk, version);
    // The length is the whole file less the header in front and the source's own tail behind. This
    // needs the character's chunk to end the file and writeTail() to match the current save byte
    // for byte; otherwise the cut falls in the wrong place.
    chunk->write(saved.getData() + partsAt, saved.getSize() - partsAt - ownTail.getSize());
    writeTail(*chunk, tail, version);
    chunk->closeChunk();
    chunk->seek(0, O_MemoryFile::kSeekBegin);
    return chunk;
}

std::vector<unsigned char> bytesOf(const O_MemoryFile& file)
{
    return std::vector<unsigned char>(file.getData(), file.getData() + file.getSize());
}

// GoogleTest builds a new fixture for each test, so the counts of lent meshes and of sent
// difficulty messages do not carry over from one test to the next.
class CharacterSave : public ::testing::Test, protected ThugSetUp
{
protected:
    // Passed to each load; the tests here put no room into it.
    X_LevelRuntimeRoomContainer m_rooms;
};

TEST_F(CharacterSave, aThugReadsBackEveryItemAndGivesNoMeshAway)
{
    X_Character saved;
    initThug(saved);
    // The saved character is in the scene. The load is expected to put the other one there too,
    // though it is never attached by hand.
    saved.attachToScene();
    saved.getProperties().setHealth(33.0f);
    saved.setImmortal(true);
    saved.addDeathTime(4.0f);
    saved.setTimedModeTimePlayed(12.0f);
    saved.setProjectileCollisions(false);
    saved.setCameraPoint(X_Character::V3(1, 2, 3));
    saved.getWeaponArsenal()->getInventoryEntry(1)->useAmmo(2);
    // Armed; an enemy's input casts the crosshair only as far as its target, short of the weapon's reach.
    X_WeaponArsenal& arsenal = *saved.getWeaponArsenal();
    // The ID is looked up by name, so the test does not depend on the order of weapons in the
    // arsenal.
    const int pistol = arsenal.getWeaponIDByName("Pistol");
    arsenal.getInventoryEntry(pistol)->addWeapon(pistol, true);
    arsenal.addAmmo(pistol, 10);
    // Comes after the pistol and its ammunition are in the arsenal, since a weapon has to be there
    // before it can be taken in hand.
    saved.selectStartWeapon(pistol);
    ASSERT_NE(arsenal.getActiveWeapon(), nullptr);
    // Without this check the comparison after the load could pass just because 29.5 was already
    // the distance an armed character starts with.
    ASSERT_NE(saved.getCrosshair().getDistance(), 29.5f);
    saved.getCrosshair().setDistance(29.5f);
    O_MemoryFile file;
    saved.save(file);

    X_Character loaded;
    initThug(loaded);
    file.seek(0, O_MemoryFile::kSeekBegin);
    loaded.load(file, m_rooms);
    // The load must use up the chunk exactly; stopping early would leave whatever follows a
    // character in a save game misread.
    EXPECT_EQ(file.getPosition(), file.getSize());
    EXPECT_EQ(loaded.getHealth(), 33.0f);
    EXPECT_TRUE(loaded.isImmortal());
    EXPECT_EQ(loaded.getDeathTimes(), std::vector<float>{4.0f});
    EXPECT_FALSE(loaded.hasProjectileCollisions());
    EXPECT_EQ(loaded.getCrosshair().getDistance(), 29.5f);
    EXPECT_NE(loaded.getMesh(), nullptr) << "a loaded character is in the scene with the saved texture set";
    O_MemoryFile again;
    loaded.save(again);
    // Saving the loaded character again covers the items that have no check above, as one that was
    // read wrongly or skipped shows up as a different byte.
    EXPECT_EQ(bytesOf(again), bytesOf(file));

    // Both characters wear a mesh by now. The count can reach zero only if each gives back what it
    // was lent, including a mesh the load may have swapped.
    saved.detachFromScene(true);
    loaded.detachFromScene(true);
    EXPECT_EQ(lentMeshes(), 0);
}

TEST_F(CharacterSave, olderChunksReadWhatTheyHoldAndGiveTheRestItsDefault)
{
    const SavedTail tail;
    // The expected state after loading the same tail cut off at this version. The columns from the
    // death count on show what a load keeps when the chunk has nothing to offer.
    struct Row
    {
        unsigned version;
        bool falling;
        float pendingHealth;
        float swayX;
        int deathCount;
        std::size_t deathTimes;
        float deathAngle;
        float timePlayed; // kept from before the load when the chunk lacks it
        bool collisions;
    };
    // Version 7 brings the count of 3 but no list, so the single time from before stays; version 8
    // brings the two times of the chunk. The angle changes from 9 to 40 and the time played from 8
    // to 7 by version 12, and the collision flags turn false only with version 13.
    const Row rows[] = {
        {2, false, 0.0f, 0.0f, 1, 1, 9.0f, 8.0f, true},  {3, true, 0.0f, 0.0f, 1, 1, 9.0f, 8.0f, true},
        {7, true, 5.0f, 0.5f, 3, 1, 9.0f, 8.0f, true},   {8, true, 5.0f, 0.5f, 3, 2, 9.0f, 8.0f, true},
        {12, true, 5.0f, 0.5f, 3, 2, 40.0f, 7.0f, true}, {13, true, 5.0f, 0.5f, 3, 2, 40.0f, 7.0f, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.version);
        X_Character source;
        const auto made = handMadeChunk(source, tail, row.version);
        O_MemoryFile& chunk = *made;
        X_Character loaded;
        // These four values are set before the load so that an item kept from before can be told
        // from one that was given a default or read: the chunk holds 3, two times, 40 and 7.
        loaded.setDeathCount(1);
        loaded.addDeathTime(6.0f);
        loaded.setDeathAngle(9.0f);
        loaded.setTimedModeTimePlayed(8.0f);
        loaded.load(chunk, m_rooms);
        // Checked for each version, as a load that read an item too many or too few for its
        // version would end elsewhere.
        EXPECT_EQ(chunk.getPosition(), chunk.getSize());
        EXPECT_EQ(loaded.isFalling(), row.falling);
        EXPECT_EQ(loaded.isAirborne(), row.falling);
        EXPECT_EQ(loaded.getPendingHealth(), row.pendingHealth);
        // Element 0 holds the sway that writeTail() stores first in the version 6 items.
        EXPECT_EQ(loaded.getCrosshairState()[0], row.swayX);
        EXPECT_EQ(loaded.getDeathCount(), row.deathCount);
        EXPECT_EQ(loaded.getDeathTimes().size(), row.deathTimes);
        EXPECT_EQ(loaded.getDeathAngle(), row.deathAngle);
        EXPECT_EQ(loaded.getTimedModeTimePlayed(), row.timePlayed);
        EXPECT_EQ(loaded.collidesWithDynamicObjects(), row.collisions);
        EXPECT_EQ(loaded.hasProjectileCollisions(), row.collisions);
    }
}

TEST_F(CharacterSave, versionsNoGameWroteAndCountsBeyondTheChunkAreRefusedWithTheCharacterAsItWas)
{
    // The two numbers just below the range of 2 to 13 and the one just above it. For 14 the tail
    // is the same as for 13, so only the number in the header is wrong.
    for (unsigned version : {0u, 1u, 14u}) {
        SCOPED_TRACE(version);
        X_Character source;
        const auto made = handMadeChunk(source, SavedTail(), version);
        O_MemoryFile& chunk = *made;
        X_Character loaded;
        loaded.getProperties().setHealth(12.0f);
        loaded.setDeathCount(4);
        try {
            loaded.load(chunk, m_rooms);
            ADD_FAILURE() << "read";
        } catch (X_CharacterException_Version* error) {
            const std::string text = error->getErrorMessage();
            EXPECT_NE(text.find("chunk at byte 0 has version " + std::to_string(version)), std::string::npos) << text;
            EXPECT_NE(text.find("reads versions 2 to 13"), std::string::npos) << text;
        }
        // The refusal leaves the file at the chunk's start as well as leaving the character
        // unchanged.
        EXPECT_EQ(chunk.getPosition(), 0u);
        EXPECT_EQ(loaded.getHealth(), 12.0f);
        EXPECT_EQ(loaded.getDeathCount(), 4);
    }
    SavedTail huge;
    huge.deathTimes.assign(3, 1.0f);
    X_Character source;
    // Version 8 is used because its chunk ends with the death times, which puts the count at a
    // known distance from the end.
    const auto chunk = handMadeChunk(source, huge, 8);
    // The count says a million times follow.
    std::vector<unsigned char> bytes = bytesOf(*chunk);
    const int million = 1000000;
    // The last 16 bytes are the count and three floats, so the count starts 4 * 4 bytes from the
    // end. Its 3 becomes a million, which would need four million bytes that the chunk does not
    // have.
    std::memcpy(bytes.data() + bytes.size() - 4 * 4, &million, 4);
    O_MemoryFile broken(bytes.data(), static_cast<unsigned>(bytes.size()));
    X_Character loaded;
    EXPECT_THROW(loaded.load(broken, m_rooms), X_CharacterException_Version*);
    // The list stays empty, so not even the three times that are really there were taken over.
    EXPECT_TRUE(loaded.getDeathTimes().empty());
}

// A value no running game writes is refused, naming the file, the chunk, the value's own byte and the value with its
// range, and the character stays as it was; a value inside a range wider than a level's reach is taken.
TEST_F(CharacterSave, valuesOutsideTheirRangesAreRefusedNamingTheirOwnByteWithTheCharacterAsItWas)
{
    struct Row
    {
        const char* name;
        // Puts the value into the tail and gives its bytes.
        std::uint32_t (*forge)(SavedTail& tail);
        const char* what;    // null: the value is taken
        const char* refusal; // the value as refused, with its range
    };
    // Each function assigns the bad value and hands back its bits in one step, since an assignment
    // yields the value stored. The limit for health seconds is 1e6 health times 1e6 seconds, which
    // is 1e12: 1e13 is refused, while 5e6 is taken although it lies above the usual 1e6.
    const Row rows[] = {
        {"a fall not a number",
         [](SavedTail& t) { return std::bit_cast<std::uint32_t>(t.fallDisplacement.y = std::nanf("")); },
         "fall displacement", "nan, expected -1e+06 to 1e+06"},
        {"a death angle's axis beyond any level",
         [](SavedTail& t) { return std::bit_cast<std::uint32_t>(t.deathAngleAxis.x = 1e30f); }, "death angle's axis",
         "1e+30, expected -1e+06 to 1e+06"},
        {"a fall time below zero", [](SavedTail& t) { return std::bit_cast<std::uint32_t>(t.fallTime = -3.0f); },
         "fall time", "-3, expected 0 to 1e+06"},
        {"a death angle blend above one",
         [](SavedTail& t) { return std::bit_cast<std::uint32_t>(t.deathAngleBlend = 1.5f); }, "death angle blend",
         "1.5, expected 0 to 1"},
        {"a death count below zero", [](SavedTail& t) { return std::bit_cast<std::uint32_t>(t.deathCount = -1); },
         "death count", "-1, expected 0 to 2147483647"},
        {"a death time below zero", [](SavedTail& t) { return std::bit_cast<std::uint32_t>(t.deathTimes[1] = -2.0f); },
         "death time", "-2, expected 0 to 1e+06"},
        {"health seconds beyond a million health over a million seconds",
         [](SavedTail& t) { return std::bit_cast<std::uint32_t>(t.healthSeconds = 1e13f); }, "health seconds",
         "1e+13, expected 0 to 1e+12"},
        {"health seconds of a long game",
         [](SavedTail& t) { return std::bit_cast<std::uint32_t>(t.healthSeconds = 5e6f); }, nullptr, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SavedTail tail;
        const std::uint32_t forged = row.forge(tail);
        X_Character source;
        // Read in place before the tail: the refusal must take it back.
        source.getProperties().setHealth(33.0f);
        const auto chunk = handMadeChunk(source, tail, X_Character::kChunkVersion);
        X_Character loaded;
        // Gives the character a state unlike a fresh one, so a refusal that reset it instead of
        // leaving it alone would show up in the bytes.
        loaded.setDeathCount(4);
        loaded.setDeathAngle(9.0f);
        O_MemoryFile before;
        loaded.save(before);
        try {
            loaded.load(*chunk, m_rooms);
            // Reached only when the load returned. That is right for the row without a refusal and
            // a failure for the others.
            EXPECT_EQ(row.what, nullptr) << "read";
            // The chunk's 20 play seconds exceed those of the new character, so the merge takes
            // the health seconds along with them.
            EXPECT_EQ(loaded.getHealthSecondsTotal(), 5e6f);
        } catch (X_CharacterException_BadVector* error) {
            // Ends the test here if the value that should be taken was refused; the lines below
            // build text from the row's pointers, which are null in that row.
            ASSERT_NE(row.what, nullptr) << error->getErrorMessage();
            // The place is searched in the finished chunk, since the length of the parts before
            // the tail is not known here.
            const unsigned at = charactertest::savedByteOf(bytesOf(*chunk), forged);
            const std::string text = error->getErrorMessage();
            EXPECT_EQ(
                text.rfind("(memory file): character chunk: " + namedAt(row.what, at) + " holds " + row.refusal, 0), 0u)
                << text;
            O_MemoryFile after;
            loaded.save(after);
            EXPECT_EQ(bytesOf(after), bytesOf(before)) << "the character changed";
        }
    }
}

// The character's texture set, read before its parts, stands behind the runtime object's chunk and the first values:
// the dying time, the dead flag, the drag-down time, two thresholds, three vectors, two flags and five vectors.
unsigned textureSetByte(const std::vector<unsigned char>& chunk)
{
    // Walks to the end of the runtime object's chunk with the file's own chunk calls, because that
    // chunk's length can vary, and adds the fixed sizes from there on.
    O_MemoryFile file(chunk.data(), static_cast<unsigned>(chunk.size()));
    file.openChunk(X_Character::kChunk);
    file.peekChunk();
    // Steps over the nested chunk as a whole, without knowing what it contains.
    file.skipChunk();
    // Flags take one byte, numbers four and vectors twelve: 4 + 1 + 4 + 8 + 36 + 2 + 60 = 115
    // bytes. The sum must be changed along with any item saved ahead of the texture set, or the
    // test would overwrite some other value.
    return file.getPosition() + 4 + 1 + 4 + 2 * 4 + 3 * 12 + 2 + 5 * 12;
}

// Checked against the skin and the parts: a texture set the thug's skin lacks, and a fall that is not a number
// (the ballistic motion's own reader takes any), are refused naming their bytes; the thug keeps its state and the
// mesh it wears, though the texture set had been taken in place before the parts.
TEST_F(CharacterSave, aTextureSetTheSkinLacksAndABrokenFallAreRefusedWithTheThugAsItWas)
{
    X_Character source;
    initThug(source);
    source.getProperties().setHealth(33.0f);
    O_MemoryFile saved;
    source.save(saved);
    // Copied before the acceleration is broken. These bytes are the base for the forged rows below
    // and the valid chunk that is loaded at the end.
    const std::vector<unsigned char> good = bytesOf(saved);
    // Changes the source itself and saves it a second time, so the bad number gets into the chunk
    // the way the motion writes it.
    source.getBallisticMotion().setAcceleration(X_Character::V3(0.0f, std::nanf(""), 0.0f));
    O_MemoryFile savedFalling;
    source.save(savedFalling);
    // Sets are numbered from 0, so the count itself is the first number out of range: with 3 sets,
    // 3 is refused and the message gives 0 to 2.
    const unsigned sets = static_cast<unsigned>(m_factory.getTextureSetCount(m_thugIndex));

    // Holds a complete forged chunk per row, since the three bad values come about in different
    // ways: by overwriting bytes, by saving a broken source and by renaming.
    struct Row
    {
        const char* name;
        std::vector<unsigned char> chunk;
        std::string refusal;
    };
    std::vector<Row> rows;
    {
        std::vector<unsigned char> chunk = good;
        const unsigned at = textureSetByte(chunk);
        std::memcpy(&chunk[at], &sets, 4);
        rows.push_back({"a texture set the skin lacks", chunk,
                        "(memory file): character chunk: texture set at byte " + std::to_string(at) + " holds " +
                            std::to_string(sets) + ", expected 0 to " + std::to_string(sets - 1)});
    }
    {
        const std::vector<unsigned char> chunk = bytesOf(savedFalling);
        const unsigned at = charactertest::savedByteOf(chunk, std::nanf(""));
        // Refused by the motion's own reader, inside the character's refusal.
        rows.push_back({"a fall acceleration not a number", chunk,
                        ": acceleration at byte " + std::to_string(at) + " holds nan"});
    }
    {
        // Without an input object nothing changes the stack: it holds the one behaviour it started with.
        const RenamedSave idle = renamedIn(good, "Idle", "Xdle");
        rows.push_back({"a state machine stack entry no behaviour has", idle.bytes,
                        "(memory file): state machine stack: " + namedAt("entry", idle.at, "Xdle") +
                            ", which no behaviour has"});
    }
    X_Character loaded;
    initThug(loaded);
    loaded.attachToScene();
    // Taken once the thug wears its mesh. After each refusal the count must be the same: higher
    // would mean a mesh lent for the rejected set was kept, lower that the thug lost its own.
    const int lent = lentMeshes();
    O_MemoryFile before;
    loaded.save(before);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        O_MemoryFile file(row.chunk.data(), static_cast<unsigned>(row.chunk.size()));
        try {
            loaded.load(file, m_rooms);
            ADD_FAILURE() << "read";
        } catch (X_CharacterException* error) {
            const std::string text = error->getErrorMessage();
            // Searched anywhere in the text, not just at its start, because the motion's refusal
            // is wrapped in that of the character.
            EXPECT_NE(text.find(row.refusal), std::string::npos) << text;
        }
        O_MemoryFile after;
        loaded.save(after);
        EXPECT_EQ(bytesOf(after), bytesOf(before)) << "the thug changed";
        EXPECT_NE(loaded.getMesh(), nullptr);
        EXPECT_EQ(lentMeshes(), lent) << "the mesh worn again, no other lent";
    }
    O_MemoryFile file(good.data(), static_cast<unsigned>(good.size()));
    // The same thug has been through three refused loads by now and still takes a valid chunk, so
    // it was the forged values that were refused and not something else in these chunks.
    loaded.load(file, m_rooms);
    EXPECT_EQ(loaded.getHealth(), 33.0f) << "the unforged chunk reads";
    loaded.detachFromScene(true);
}

// A carry-over value no running game writes is refused naming its byte; the arsenal, which reads in place before the
// last value, is put back.
TEST_F(CharacterSave, aCarryOverValueOutsideItsRangeIsRefusedWithTheArsenalAsItWas)
{
    // Holds both values to save, of which one is bad; forged repeats the bad one so that its byte
    // can be found.
    struct Row
    {
        const char* name;
        float maximumHealth;
        float timePlayed;
        float forged;
        const char* what;
        const char* printed;
    };
    const Row rows[] = {
        {"a maximum health not a number", std::nanf(""), 15.0f, std::nanf(""), "maximum health", "nan"},
        {"played time below zero", 100.0f, -2.0f, -2.0f, "timed mode's time played", "-2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        X_Character player;
        initThug(player, true);
        player.setMaximumHealth(row.maximumHealth);
        player.setTimedModeTimePlayed(row.timePlayed);
        X_WeaponArsenal& arsenal = *player.getWeaponArsenal();
        const int pistol = arsenal.getWeaponIDByName("Pistol");
        // The pistol and its ammunition make this arsenal differ from that of the character which
        // loads. If the refused load left the weapons behind, the byte comparison at the end would
        // fail.
        arsenal.getInventoryEntry(pistol)->addWeapon(pistol, true);
        arsenal.addAmmo(pistol, 10);
        O_MemoryFile file;
        player.saveCarryOverState(file);
        const unsigned at = charactertest::savedByteOf(bytesOf(file), row.forged);

        X_Character next;
        initThug(next, true);
        O_MemoryFile before;
        // The comparison uses the full save and not the carry-over chunk, so it also notices
        // changes to state that a carry-over does not write.
        next.save(before);
        file.seek(0, O_MemoryFile::kSeekBegin);
        try {
            next.loadCarryOverState(file);
            ADD_FAILURE() << "read";
        } catch (X_CharacterException_BadVector* error) {
            const std::string text = error->getErrorMessage();
            // The refusal must open with the file, the carry-over chunk, the value's name and its
            // byte; the range after the printed value is not compared.
            EXPECT_EQ(text.rfind("(memory file): character carry-over chunk: " + namedAt(row.what, at) + " holds " +
                                     row.printed,
                                 0),
                      0u)
                << text;
        }
        O_MemoryFile after;
        next.save(after);
        EXPECT_EQ(bytesOf(after), bytesOf(before)) << "the character or its arsenal changed";
    }
}

TEST_F(CharacterSave, deathStatisticsMergeSoThatALoadNeverTakesBackDeathsOrPlayTime)
{
    // The first three fields describe the character before the load, the last four the outcome
    // after a chunk with 3 deaths, 20 play seconds, 400 health seconds and the times 1 and 2.
    struct Row
    {
        const char* what;
        int currentDeaths;
        float currentPlaySeconds;
        std::vector<float> currentTimes;
        int deaths;
        float playSeconds;
        float healthSeconds;
        std::vector<float> times;
    };
    // In the first row 5 deaths beat the chunk's 3, so the count and the times stay, while 10 play
    // seconds lose to 20 and the chunk's 400 health seconds come with them. In the second row 1
    // death loses to 3, but the play seconds are equal, so the health seconds stay at 100.
    const Row rows[] = {
        {"more deaths now", 5, 10.0f, {8.0f, 9.0f}, 5, 20.0f, 400.0f, {8.0f, 9.0f}},
        {"equal play seconds keep the current ones", 1, 20.0f, {8.0f}, 3, 20.0f, 100.0f, {1.0f, 2.0f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        X_Character source;
        // Version 8 is the first that holds both the four statistics and the list of death times.
        const auto made = handMadeChunk(source, SavedTail(), 8);
        O_MemoryFile& chunk = *made;
        X_Character loaded;
        loaded.setDeathCount(row.currentDeaths);
        loaded.setPlaySeconds(row.currentPlaySeconds);
        // Differs from the chunk's 400, so the result tells which side's health seconds were kept.
        loaded.setHealthSecondsTotal(100.0f);
        for (float time : row.currentTimes) {
            loaded.addDeathTime(time);
        }
        loaded.load(chunk, m_rooms);
        EXPECT_EQ(loaded.getDeathCount(), row.deaths);
        EXPECT_EQ(loaded.getPlaySeconds(), row.playSeconds);
        EXPECT_EQ(loaded.getHealthSecondsTotal(), row.healthSeconds);
        EXPECT_EQ(loaded.getDeathTimes(), row.times);
    }
}

TEST_F(CharacterSave, aLoadAfterFrequentDeathsSendsTheDifficultysMessagesOnce)
{
    X_Character thug;
    initThug(thug);
    O_MemoryFile file;
    // Saved before the death below, so the chunk knows nothing of it and the load goes back to a
    // time before it.
    thug.save(file);
    thug.addDeathTime(3.0f);
    thug.setFrequentDeaths(true);
    file.seek(0, O_MemoryFile::kSeekBegin);
    thug.load(file, m_rooms);
    // The load sends the messages and clears both the mark and the list of times. The second load
    // then finds no mark, and the count stays at 1.
    EXPECT_EQ(m_difficulty.frequentDeathSends, 1);
    EXPECT_FALSE(thug.hasFrequentDeaths());
    EXPECT_TRUE(thug.getDeathTimes().empty());
    file.seek(0, O_MemoryFile::kSeekBegin);
    thug.load(file, m_rooms);
    EXPECT_EQ(m_difficulty.frequentDeathSends, 1);
    thug.detachFromScene(true);
}

TEST_F(CharacterSave, theCarryOverBringsHealthWeaponsAndImmortalityAndStandsTheCharacterUp)
{
    X_Character player;
    initThug(player, true);
    player.getProperties().setHealth(20.0f);
    player.setImmortal(true);
    player.setTimedModeTimePlayed(15.0f);
    player.getWeaponArsenal()->getInventoryEntry(1)->useAmmo(3);
    // Read after three rounds are used, so a character that simply starts with full ammunition
    // would not match it.
    const int ammo = player.getTotalAmmo(1);
    O_MemoryFile file;
    player.saveCarryOverState(file);

    X_Character next;
    initThug(next, true);
    // The next character is made to crouch, fall and be immortal through a dodge. These states
    // belong to the moment of the level change, and the carry-over has to end them, unlike the
    // immortality that it brings along.
    next.getProperties().setCrouchingRatio(0.5f);
    next.getProperties().setFalling(true);
    next.setDodgeImmortal(true);
    file.seek(0, O_MemoryFile::kSeekBegin);
    next.loadCarryOverState(file);
    // The carry-over chunk too must be read to its last byte, with nothing left for whatever is
    // read next.
    EXPECT_EQ(file.getPosition(), file.getSize());
    EXPECT_EQ(next.getHealth(), 20.0f);
    EXPECT_EQ(next.getTotalAmmo(1), ammo);
    EXPECT_TRUE(next.isImmortal());
    EXPECT_EQ(next.getTimedModeTimePlayed(), 15.0f);
    EXPECT_EQ(next.getProperties().getCrouchingRatio(), 0.0f);
    EXPECT_FALSE(next.getProperties().isFalling());
    EXPECT_FALSE(next.isDodgeImmortal());
}

TEST_F(CharacterSave, aTakenOverWeaponIsTheOnlyOneInfiniteWithFullClipsAndInHand)
{
    X_Character player;
    initThug(player, true);
    // Done before the selection below, which looks for a weapon with infinite ammunition.
    player.getWeaponArsenal()->getInventoryEntry(1)->setInfinite(true);
    player.selectInfiniteAmmoWeapon();
    // The ID is read back rather than assumed, and what the guard holds afterwards is measured
    // against it.
    const int weaponID = player.getWeaponArsenal()->getActiveWeaponID();
    X_Character guard;
    initThug(guard);
    guard.takeOverWeapon(player);

    X_WeaponArsenal& arsenal = *guard.getWeaponArsenal();
    EXPECT_EQ(arsenal.getActiveWeaponID(), weaponID);
    EXPECT_EQ(guard.getCurrentWeaponID(), weaponID);
    // The bound is included because the maximum is itself a weapon ID.
    for (int id = 0; id <= arsenal.getMaximumWeaponID(); ++id) {
        SCOPED_TRACE(id);
        const X_WeaponInventoryEntry* entry = arsenal.getInventoryEntry(id);
        // Not every ID up to the maximum needs to have an entry; those without one are passed
        // over.
        if (!entry) {
            continue;
        }
        // Checks both directions at once: the weapon taken over must be there and infinite, and
        // any the guard owned before must be gone and no longer infinite.
        EXPECT_EQ(entry->hasWeapon(id), id == weaponID);
        EXPECT_EQ(entry->isInfinite(), id == weaponID);
    }
    EXPECT_GT(arsenal.getLoadedBulletCount(), 0) << "the clips are filled";
}

} // namespace
