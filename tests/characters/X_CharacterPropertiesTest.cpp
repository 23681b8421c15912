/*
 * Checks the character property record both as an object in memory and as a saved chunk. Whole
 * records are compared through two channels, the dumped text and the saved bytes, so a test can
 * claim that nothing else changed without a getter for each field. Older chunks are put together
 * by hand from small writers, each adding what one version brought, and loaded over a record whose
 * later fields hold telltale values. Refused loads are judged by saving the record before and
 * after and comparing the bytes.
 */
#include "characters/X_CharacterProperties.h"

#include "characters/X_Character.h"
#include "tests/characters/ForgedCharacterValues.h"
#include "tests/support/MemoryFileBytes.h"
#include "tests/support/ScratchDir.h"

#include "messages/X_Dump.h"

#include "O_MemoryFile.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {
using M3 = M_Matrix3Template<float>;
using M43 = M_Matrix4x3Template<float>;
using V3 = M_Vector3Template<float>;

// Makes itself the sink of X_Dump for as long as it lives and joins whatever is printed into one
// string. The destructor sets the sink to null and does not bring back an earlier one, so two of
// these must not be alive together. Copying is deleted because the sink is held by this object's
// address.
class DumpText final : public X_VerboseObjectInterface
{
public:
    DumpText() { X_Dump::setSink(this); }
    ~DumpText() override { X_Dump::setSink(nullptr); }
    DumpText(const DumpText&) = delete;
    DumpText& operator=(const DumpText&) = delete;
    void print(const char* text) override { text_ += text; }
    std::string text_;
};

// Works through the sink alone: the capture has to exist before dump() runs, and the text is
// copied out before its destructor takes the sink away.
std::string dumpOf(const X_CharacterProperties& properties)
{
    DumpText capture;
    properties.dump();
    return capture.text_;
}

// Two records count as equal when these bytes match. That compares floats bit by bit, so a field
// that is not a number still equals itself, which a float comparison would deny.
std::vector<unsigned char> savedBytes(const X_CharacterProperties& properties)
{
    O_MemoryFile file;
    properties.save(file);
    return bytesOf(file);
}

// Reads from a new file built over the written bytes, which starts at the beginning; the file that
// was written to still stands behind its last byte and stays untouched.
void load(X_CharacterProperties& properties, const O_MemoryFile& written)
{
    O_MemoryFile file(written.getData(), written.getSize());
    properties.load(file);
}

// The whole text is compared, tabs and blank line included, so a changed starting value, label or
// order of lines fails here.
TEST(XCharacterPropertiesTest, aFreshRecordDumpsItsStartingValues)
{
    const X_CharacterProperties properties;
    // Construction alone leaves the record initialised; the last test of this group depends on
    // that when it calls deinit() without an init() before it.
    EXPECT_TRUE(properties.isInitialized());
    EXPECT_EQ(dumpOf(properties), "X_CharacterProperties\n"
                                  "---------------------\n"
                                  " Can use:\t\t\t\t\t\t0\n"
                                  " Can lookAt:\t\t\t\t\t\t1\n"
                                  " Is aiming:\t\t\t\t\t\t0\n"
                                  " Is wounded:\t\t\t\t\t\t0\n"
                                  " Is airborne:\t\t\t\t\t0\n"
                                  " Is falling:\t\t\t\t\t\t0\n"
                                  " Is dying/dead:\t\t\t\t\t0\n"
                                  " Is getting damage:              0\n"
                                  " Triggers damage animation:      0\n"
                                  " Play landing animation:\t\t\t0\n"
                                  " Can crossfade to shoot dodge:\t0\n"
                                  " Shoot dodge allowed:            1\n"
                                  " Can end shoot dodge:\t\t\t0\n"
                                  " Is shootdodging:\t\t\t\t0\n"
                                  " Use two-handed animations:\t\t0\n"
                                  " Use two-handed bone groups:\t\t0\n"
                                  " Has weapon changed:\t\t\t\t0\n"
                                  " Current weapon ID:\t\t\t\t0\n"
                                  " Next weapon ID:\t\t\t\t\t0\n"
                                  " Health:\t\t\t\t\t\t\t0.00\n"
                                  " Crouching ratio:\t\t\t\t0.00\n"
                                  " Shooting frequency multiplier:\t1.00\n"
                                  " Send OnActivate messages:\t\t0\n"
                                  " AI aiming speed:\t\t\t\t20.00\n"
                                  " AI aiming speed cone:\t\t\t7.00\n"
                                  " AI turn left/right speed:\t\t90.00\n"
                                  " AI aim up/down speed:\t\t\t30.00\n"
                                  " AI visual perceiving radius:\t20.00\n"
                                  " AI general perceiving radius:\t5.00\n"
                                  " AI shooting cone:\t\t\t\t10.00\n"
                                  " AI activation reaction time:\t0.00\n"
                                  " AI active:\t\t\t\t\t\t0\n"
                                  " Ally aiming:\t\t\t\t\t0\n"
                                  " Enemy aiming:\t\t\t\t\t0\n"
                                  " Update required:\t\t\t\t0\n"
                                  " Activation group 1:\t\t\t\t0\n"
                                  " Activation group 2:\t\t\t\t0\n"
                                  " Activation group 3:\t\t\t\t0\n"
                                  " Selected weapon ID:\t\t\t\t-1\n"
                                  "\n");
    // What the dump leaves out starts as the record says too.
    EXPECT_TRUE(properties.isSlowMotionAvailable());
    EXPECT_FALSE(properties.isSlowMotionDrain());
    EXPECT_EQ(properties.getWorldTransform(), M43());
    EXPECT_EQ(properties.getHitImpulse(), V3());
    // Sectors are counted from 0 to kDodgeSectors - 1, and zero is the animation each one starts
    // with.
    for (int sector = 0; sector < X_CharacterProperties::kDodgeSectors; ++sector) {
        EXPECT_EQ(properties.getDodgeDirectionAnimation(sector), 0u);
    }
}

// Every saved field away from its starting value, each different from the others where the type allows.
void setEverything(X_CharacterProperties& p)
{
    p.setInputVisualization(true);
    p.setActivationGroup1(true);
    p.setActivationGroup2(true);
    p.setActivationGroup3(true);
    p.setGettingDamage(true);
    p.setTriggersDamageAnimation(true);
    p.setDyingOrDead(true);
    p.setActionLocked(true);
    p.setWounded(true);
    p.setAiming(true);
    p.setAimPitch(0.25f);
    // Twelve different numbers, so a component that is dropped or swapped on the way through the
    // file changes the saved bytes.
    p.setWorldTransform(M43(M3(1, 2, 3, 4, 5, 6, 7, 8, 9), V3(10, 11, 12)));
    p.setAirborne(true);
    p.setFalling(true);
    p.setPlayLandingAnimation(true);
    // This flag starts as true, as do the ones for slow motion being available and for looking at
    // things, so false is the value that differs from the start for these three.
    p.setShootDodgeAllowed(false);
    p.setCanCrossfadeToShootDodge(true);
    p.setCanEndShootDodge(true);
    p.setShootDodging(true);
    for (int sector = 0; sector < X_CharacterProperties::kDodgeSectors; ++sector) {
        // Gives sectors 0 to 7 the values 18 to 25, so each differs from its neighbours and from
        // the starting 0. The load test looks for 18 + 7 = 25 in the last one.
        p.setDodgeDirectionAnimation(sector, static_cast<std::uint32_t>(18 + sector));
    }
    p.setHeading(3.5f);
    p.setShootDodgeBlend(0.75f);
    p.setSlowMotionAvailable(false);
    p.setSlowMotionDrain(true);
    p.setSlowMotionRequest(true);
    p.setCanUse(true);
    p.setCanLookAt(false);
    // Has to stay within 0 to 1. The setter would take more, but the load refuses a chunk with a
    // larger ratio, and the round trip would then fail for the wrong reason.
    p.setCrouchingRatio(0.5f);
    p.setUseTwoHandedAnimations(true);
    p.setUseTwoHandedBoneGroups(true);
    p.setWeaponChanged(true);
    p.setCurrentWeaponID(2);
    p.setNextWeaponID(3);
    // The one field set here that a load does not bring back.
    p.setSelectingWeapon(true);
    p.setWeaponActivationRequest(true);
    p.setHealth(42.5f);
    p.setSendOnActivateMessages(true);
    p.setShootingFrequencyMultiplier(1.5f);
    // The AI values are kept near their starting values yet apart from them, such as 21 against 20
    // here and 91 against 90 below, so a field left at its start is noticed.
    p.setAIAimingSpeed(21.0f);
    p.setAITurnLeftRightSpeed(91.0f);
    p.setAIAimUpDownSpeed(31.0f);
    p.setAIAimingSpeedCone(8.0f);
    p.setAIVisualPerceivingRadius(22.0f);
    p.setAIGeneralPerceivingRadius(6.0f);
    p.setAIActivationReactionTime(0.5f);
    p.setAIShootingCone(11.0f);
    p.setAIActive(true);
    p.setAllyAiming(true);
    p.setEnemyAiming(true);
    p.setUpdateRequired(true);
    // The idle animation may run from 0 to 4 and the death animation from 0 to 11 in a chunk;
    // values past those ends would make the load throw.
    p.setIdleAnimation(3);
    p.setCustomIdle(true);
    p.setDeathAnimation(2);
    p.setHitImpulse(V3(0, 0, -1));
    p.setSelectedWeaponID(1);
}

// Saves a fully changed record, loads it into a fresh one and saves that again. Comparing the two
// saves covers fields that have no check of their own.
TEST(XCharacterPropertiesTest, aSavedRecordLoadsBackWholeButForAWeaponChoiceInProgress)
{
    X_CharacterProperties saved;
    setEverything(saved);
    O_MemoryFile file;
    saved.save(file);

    X_CharacterProperties loaded;
    load(loaded, file);
    EXPECT_FALSE(loaded.isSelectingWeapon()) << "a weapon choice is never carried over";
    // Done after the save, so the file still carries the flag as true and the load has something
    // to drop. Clearing it in the source afterwards leaves the two records comparable.
    saved.setSelectingWeapon(false);
    EXPECT_EQ(savedBytes(loaded), savedBytes(saved)) << "every other saved field came back";
    EXPECT_TRUE(loaded.isActionLocked());
    EXPECT_EQ(loaded.getDodgeDirectionAnimation(7), 25u);
}

// The fields of version 1, written by hand in chunk order; the four dodge sectors hold 1 to 4.
void writeVersion1Items(O_MemoryFile& f)
{
    // Ten flags in a row: input visualization, the three activation groups, getting damage,
    // triggering its animation, dying, action locked, wounded and aiming.
    for (int i = 0; i < 10; ++i) {
        f << true; // input visualization to aiming
    }
    // The type of each literal picks the stream operator and with it the number of bytes written.
    // An int in place of a float or bool here would store other bytes or shift the fields behind
    // it.
    f << 0.25f << M43(M3(1, 2, 3, 4, 5, 6, 7, 8, 9), V3(10, 11, 12));
    f << true << true << true << false << false << true << true << true; // airborne to shoot-dodging
    // Version 1 has room for four dodge sectors only, though the record holds eight; the load has
    // to fill the others from these.
    f << 1u << 2u << 3u << 4u;
    f << 3.5f << 0.75f << true << false << 0.5f << true << true << true << 2 << 3 << 42.5f << true;
    f << 1.5f << 21.0f << 91.0f << 31.0f << 8.0f << 22.0f << 6.0f << 0.5f << 11.0f;
    f << true << true << true << true << 3 << true << 2 << V3(0, 0, -1);
}

// One row of the version table: a writer for what the chunk holds beyond version 1 and the checks
// to run on the loaded record. The name serves only to mark a failure.
struct ChunkCase
{
    const char* name;
    // Goes into the chunk header and decides how many fields the load looks for, so it must agree
    // with what the row's writer puts out.
    unsigned version;
    std::function<void(O_MemoryFile&)> rest; // what follows the version-1 fields
    std::function<void(const X_CharacterProperties&)> expect;
};

// The fields a chunk lacks keep what the record held before the load: a record whose later fields stand out.
X_CharacterProperties beforeLoad()
{
    X_CharacterProperties p;
    // This and the next three values are the opposite of, or differ from, what writeSlowMotion()
    // writes: false against true, true against false twice, and 7 against 4. Either outcome can
    // therefore be told from the other.
    p.setSlowMotionAvailable(false);
    p.setSlowMotionDrain(true);
    p.setSlowMotionRequest(true);
    p.setSelectedWeaponID(7);
    p.setWeaponActivationRequest(true);
    // Set so that a successful load has to clear it and a refused one has to leave it standing.
    p.setSelectingWeapon(true);
    return p;
}

// Takes two flags because the fields came in two steps: slow motion and the selected weapon with
// version 4, the activation request with version 5. For a version 4 chunk the call is (false,
// true): the selected weapon must be 4 from the chunk, while the request is still true from
// before.
void expectLaterFieldsKept(const X_CharacterProperties& p, bool slowMotionKept, bool activationKept)
{
    EXPECT_EQ(p.isSlowMotionAvailable(), !slowMotionKept) << "kept: false, from the chunk: true";
    EXPECT_EQ(p.isSlowMotionDrain(), slowMotionKept);
    EXPECT_EQ(p.isSlowMotionRequested(), slowMotionKept);
    EXPECT_EQ(p.getSelectedWeaponID(), slowMotionKept ? 7 : 4);
    EXPECT_EQ(p.isWeaponActivationRequested(), activationKept) << "kept: true, from the chunk: false";
}

// The list is indexed without a check, so it must hold an entry for each of the kDodgeSectors
// sectors.
void expectSectors(const X_CharacterProperties& p, std::vector<std::uint32_t> sectors)
{
    for (int s = 0; s < X_CharacterProperties::kDodgeSectors; ++s) {
        EXPECT_EQ(p.getDodgeDirectionAnimation(s), sectors[static_cast<std::size_t>(s)]) << "sector " << s;
    }
}

// What versions 1 and 2 give: each of the four stored values is spread over two neighbouring
// sectors, so stored value 2 lands in sectors 2 and 3.
const std::vector<std::uint32_t> kSpreadSectors{1, 1, 2, 2, 3, 3, 4, 4};
// What version 3 and later give: the four values among the version 1 fields stay in sectors 0 to
// 3, and the four written later fill sectors 4 to 7.
const std::vector<std::uint32_t> kStoredSectors{1, 2, 3, 4, 15, 16, 17, 18};

// Writes true although the tests expect false after the load: the flag must be read to reach the
// fields behind it, but its value is dropped.
void writeSelecting(O_MemoryFile& f)
{
    f << true;
}
void writeSectors4To7(O_MemoryFile& f)
{
    f << 15u << 16u << 17u << 18u;
}
void writeSlowMotion(O_MemoryFile& f)
{
    // In order: slow motion available, drain, request and the selected weapon ID.
    f << true << false << false << 4;
}

TEST(XCharacterPropertiesTest, olderChunksLoadWithTheFieldsTheyLackLeftAsTheyWere)
{
    // The rows are cumulative. Version 2 adds the weapon choice, 3 the upper dodge sectors, 4 slow
    // motion with the selected weapon, and 5 the activation request; each row writes all that came
    // before it.
    const ChunkCase cases[] = {
        {"version 1", 1, [](O_MemoryFile&) {},
         [](const X_CharacterProperties& p) {
             expectSectors(p, kSpreadSectors);
             expectLaterFieldsKept(p, true, true);
         }},
        {"version 2", 2, writeSelecting,
         [](const X_CharacterProperties& p) {
             expectSectors(p, kSpreadSectors);
             expectLaterFieldsKept(p, true, true);
         }},
        {"version 3", 3,
         [](O_MemoryFile& f) {
             // The writers must run in chunk order. With the sectors first, the one flag would be
             // read from a sector's bytes and all later fields would be out of step.
             writeSelecting(f);
             writeSectors4To7(f);
         },
         [](const X_CharacterProperties& p) {
             expectSectors(p, kStoredSectors);
             expectLaterFieldsKept(p, true, true);
         }},
        {"version 4", 4,
         [](O_MemoryFile& f) {
             writeSelecting(f);
             writeSectors4To7(f);
             writeSlowMotion(f);
         },
         [](const X_CharacterProperties& p) {
             expectSectors(p, kStoredSectors);
             expectLaterFieldsKept(p, false, true);
         }},
        {"version 5", 5,
         [](O_MemoryFile& f) {
             writeSelecting(f);
             writeSectors4To7(f);
             writeSlowMotion(f);
             // The activation request, false here against the true that beforeLoad() sets.
             f << false;
         },
         [](const X_CharacterProperties& p) {
             expectSectors(p, kStoredSectors);
             expectLaterFieldsKept(p, false, false);
         }},
    };
    for (const ChunkCase& row : cases) {
        SCOPED_TRACE(row.name);
        O_MemoryFile file;
        file.createChunk(X_CharacterProperties::kChunk, row.version);
        writeVersion1Items(file);
        row.rest(file);
        file.closeChunk();
        file << 77; // what follows the chunk is read next
        // Writing left the position behind the 77, so it has to go back before the load can find
        // the chunk.
        file.seek(0, O_MemoryFile::kSeekBegin);

        X_CharacterProperties p = beforeLoad();
        p.load(file);
        row.expect(p);
        // Holds for version 1 too, whose chunk has no such flag: the load clears the choice
        // whether or not it read one.
        EXPECT_FALSE(p.isSelectingWeapon());
        // Health stands in the middle of the fields, the hit impulse at their end; both come out
        // right only if no field before them was read with a wrong size.
        EXPECT_FLOAT_EQ(p.getHealth(), 42.5f);
        EXPECT_EQ(p.getHitImpulse(), V3(0, 0, -1)) << "the last field of version 1";
        EXPECT_EQ(p.getDeathAnimation(), 2);
        EXPECT_TRUE(p.isActionLocked());
        int next = 0;
        file >> next;
        EXPECT_EQ(next, 77) << "the reader stops at the chunk's end";
    }
}

TEST(XCharacterPropertiesTest, chunksOfUnknownVersionsAndShortChunksAreRefusedChangingNothing)
{
    // The fragment is the part of the message that differs between the rows; the file name and the
    // byte are checked for each of them.
    struct Refused
    {
        const char* name;
        unsigned version;
        bool shortened;
        const char* fragment;
    };
    const Refused cases[] = {
        {"version 0", 0, false, "has version 0"},
        {"version 6", 6, false, "has version 6"},
        {"a short chunk", 5, true, "version 5, cannot be read"},
    };
    for (const Refused& row : cases) {
        SCOPED_TRACE(row.name);
        O_MemoryFile written;
        written.createChunk(X_CharacterProperties::kChunk, row.version);
        writeVersion1Items(written);
        // Rows with a wrong version still get all the fields of version 5, so the number alone can
        // be the reason for the refusal. The shortened row keeps a valid version 5 header but ends
        // after the version 1 fields.
        if (!row.shortened) {
            writeSelecting(written);
            writeSectors4To7(written);
            writeSlowMotion(written);
            written << false;
        }
        written.closeChunk();
        // The chunk goes through a real file because the message must name it; a file built from
        // bytes in memory has no name to report.
        const ScratchDir dir;
        const std::string path = (dir.path() / "props.sav").string();
        ASSERT_EQ(written.save(path.c_str()), 1);
        O_MemoryFile file(path.c_str());

        X_CharacterProperties p = beforeLoad();
        const std::vector<unsigned char> before = savedBytes(p);
        try {
            p.load(file);
            // Reached only when no exception came, which makes a load that succeeds a failure; the
            // loop still goes on to the next row.
            ADD_FAILURE() << "loaded";
        } catch (X_CharacterException_Version* e) {
            const std::string text = e->getErrorMessage();
            EXPECT_NE(text.find("props.sav"), std::string::npos) << text;
            // The chunk is the first thing in the file, so the place reported is its start and not
            // the field where reading stopped.
            EXPECT_NE(text.find("at byte 0"), std::string::npos) << text;
            EXPECT_NE(text.find(row.fragment), std::string::npos) << text;
        }
        EXPECT_EQ(savedBytes(p), before);
        EXPECT_TRUE(p.isSelectingWeapon()) << "not even the weapon choice is touched";
    }
}

// A number or index no running game writes is refused naming the value's own byte; the record stays as it was. The
// ratios and the health have ranges narrower than a level's reach, the idle and death animations their tables.
TEST(XCharacterPropertiesTest, valuesOutsideTheirRangesAreRefusedNamingTheirByteChangingNothing)
{
    // Each row puts one bad value into an otherwise valid record through the setters, which do not
    // check ranges, and lets the record write its own chunk.
    struct Row
    {
        const char* name;
        void (*forge)(X_CharacterProperties& p);
        // Used to find the value again in the saved bytes, so no offset needs to be written down
        // here and kept up to date.
        std::uint32_t word; // the forged value's bytes
        // Serves as a format for snprintf, so it must hold exactly one %u, filled with the byte,
        // and no other percent sign.
        const char* refusal;
    };
    const Row rows[] = {
        {"a world transform not a number",
         [](X_CharacterProperties& p) {
             M43 placed;
             // Only one of the twelve numbers is broken. The byte expected in the message is that
             // of this number, not the start of the transform.
             placed.t.z = std::nanf("");
             p.setWorldTransform(placed);
         },
         std::bit_cast<std::uint32_t>(std::nanf("")), "world transform at byte %u holds nan, expected -1e+06 to 1e+06"},
        {"a heading beyond any turn", [](X_CharacterProperties& p) { p.setHeading(1e30f); },
         std::bit_cast<std::uint32_t>(1e30f), "heading at byte %u holds 1e+30"},
        {"a crouching ratio above one", [](X_CharacterProperties& p) { p.setCrouchingRatio(1.25f); },
         std::bit_cast<std::uint32_t>(1.25f), "crouching ratio at byte %u holds 1.25, expected 0 to 1"},
        {"a health below zero", [](X_CharacterProperties& p) { p.setHealth(-3.0f); },
         std::bit_cast<std::uint32_t>(-3.0f), "health at byte %u holds -3, expected 0 to 1e+06"},
        {"an idle animation beyond the custom ones", [](X_CharacterProperties& p) { p.setIdleAnimation(123456); },
         123456u, "idle animation at byte %u holds 123456, expected 0 to 4"},
        {"a death animation below zero", [](X_CharacterProperties& p) { p.setDeathAnimation(-7); },
         std::bit_cast<std::uint32_t>(-7), "death animation at byte %u holds -7, expected 0 to 11"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        X_CharacterProperties source;
        // A valid value that stands ahead of the forged ones in chunk order, so the load has
        // already read it when it meets the bad one.
        source.setAimPitch(0.5f);
        row.forge(source);
        const std::vector<unsigned char> saved = savedBytes(source);
        const unsigned at = charactertest::savedByteOf(saved, row.word);
        O_MemoryFile file(saved.data(), static_cast<unsigned>(saved.size()));

        X_CharacterProperties p = beforeLoad();
        const std::vector<unsigned char> before = savedBytes(p);
        try {
            p.load(file);
            ADD_FAILURE() << "loaded";
        } catch (X_CharacterException_BadVector* e) {
            const std::string text = e->getErrorMessage();
            char expected[160];
            std::snprintf(expected, sizeof expected, row.refusal, at);
            // With 0 as its start, rfind tries the first position only, so a result of 0 means
            // that the message begins with the expected text. What follows the range is left open.
            EXPECT_EQ(text.rfind(std::string("(memory file): character properties chunk: ") + expected, 0), 0u) << text;
        }
        EXPECT_EQ(savedBytes(p), before);
    }
}

// The setters take values that a load would refuse, such as a crouching ratio of 2.5 or an idle
// animation of 9; range checks belong to loading alone.
TEST(XCharacterPropertiesTest, settersStoreWhatTheyAreGivenAndResetReturnsToTheStart)
{
    X_CharacterProperties p;
    p.setHealth(1000.0f);
    p.setCurrentWeaponID(-3);
    p.setCrouchingRatio(2.5f);
    p.setShootDodgeBlend(-1.0f);
    p.setHeading(-7.0f);
    p.setIdleAnimation(9);
    EXPECT_FLOAT_EQ(p.getHealth(), 1000.0f) << "above any maximum";
    EXPECT_EQ(p.getCurrentWeaponID(), -3);
    EXPECT_FLOAT_EQ(p.getCrouchingRatio(), 2.5f);
    EXPECT_FLOAT_EQ(p.getShootDodgeBlend(), -1.0f);
    EXPECT_FLOAT_EQ(p.getHeading(), -7.0f);
    EXPECT_EQ(p.getIdleAnimation(), 9);

    const std::string fresh = dumpOf(X_CharacterProperties());
    // The first deinit() finds the record initialised, so it resets the fields and clears the
    // mark. The second one, after the health is set to 5, finds the mark cleared and does nothing.
    p.deinit();
    EXPECT_FALSE(p.isInitialized());
    EXPECT_EQ(dumpOf(p), fresh) << "deinit resets an initialised record";
    p.setHealth(5.0f);
    p.deinit();
    EXPECT_FLOAT_EQ(p.getHealth(), 5.0f) << "one not initialised is left alone";
    // The record is not initialised at this point, so init() only sets the mark and the health
    // stays at 5.
    p.init();
    EXPECT_TRUE(p.isInitialized());
    EXPECT_FLOAT_EQ(p.getHealth(), 5.0f) << "init resets only a record that was initialised";
}
} // namespace
