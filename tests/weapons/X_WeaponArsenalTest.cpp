// The weapon arsenal: pockets of ammunition shared by the weapons of one kind, bullets moved between pocket and
// clips by selection, loading, reloading and pick-ups, the questions the input and the HUD ask of it, its dump,
// and its chunk, which brings back the hands and pockets of a saved character.

#include "weapons/X_WeaponArsenal.h"

#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/support/DumpCapture.h"
#include "tests/support/ForgedNumbers.h"
#include "tests/support/MemoryFileBytes.h"
#include "tests/support/TestWorld.h"
#include "tests/weapons/WeaponTestContent.h"
#include "weapons/X_WeaponFactory.h"

#include "messages/X_Message.h"
#include "messages/X_MessageNameTable.h"
#include "messages/X_MessageQueue.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBWeapon.h"

#include "O_MemoryFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {
using weapontest::Weapon;

enum WeaponID
{
    // The IDs run from 0 without a gap; the chunk test that walks up to the maximum WeaponID uses
    // the inventory entry of each one.
    kSingle = 0, // clip 6, pocket 10
    kDual = 1,   // two guns, clip 6, pocket 10
    kSlow = 2,   // one bullet per reload, clip 8, pocket 20
    kBig = 3,    // clip 6, pocket 20
    kTwin = 4,   // fires the single gun's ammunition
    kStuck = 5,  // reloads nothing
    kTiny = 6,   // clip 6, pocket 4
};

// Seven weapons in six pockets: Single and Twin share inventory ID 0. Leaving Twin out, the
// inventory IDs rise with the WeaponIDs, so a walk in WeaponID order also visits the pockets in
// order. A change here shifts the counts and byte offsets the tests below work out.
std::vector<Weapon> weapons()
{
    const auto weapon = [](const char* name, int id, int inventory, int clip, int pocket) {
        Weapon w;
        w.name = name;
        w.weaponID = id;
        w.inventoryID = inventory;
        w.clipSize = clip;
        w.pocketSize = pocket;
        return w;
    };
    Weapon dual = weapon("Dual", kDual, 1, 6, 10);
    dual.dual = true;
    Weapon slow = weapon("Slow", kSlow, 2, 8, 20);
    // Loading one bullet at a time makes the steps of a reload visible: filling an empty clip of 8
    // takes eight of them.
    slow.reloadAmount = 1;
    slow.slot = 2;
    slow.modeSwitch = true;
    Weapon stuck = weapon("Stuck", kStuck, 4, 6, 10);
    stuck.reloadAmount = 0;
    Weapon big = weapon("Big", kBig, 3, 6, 20);
    // The same slot as Slow, so that the mode-switch test has two weapons sharing a slot of which
    // one has the animation.
    big.slot = 2;
    return {weapon("Single", kSingle, 0, 6, 10), dual, slow, big, weapon("Twin", kTwin, 0, 6, 10), stuck,
            weapon("Tiny", kTiny, 5, 6, 4)};
}

class XWeaponArsenalTest : public ::testing::Test
{
protected:
    // An arsenal owning the weapon, with the pocket of its ammunition at bullets.
    void own(X_WeaponArsenal& arsenal, int weaponID, int bullets)
    {
        X_WeaponInventoryEntry& entry = *arsenal.getInventoryEntry(weaponID);
        entry.addWeapon(weaponID, true);
        // Empties the pocket before filling it, so the result is the given number and not a sum.
        // This matters for shared pockets: owning Twin with 0 and then Single with 6 leaves 6 for
        // both.
        entry.useAmmo(entry.getAmmo());
        entry.addAmmo(bullets, 0);
    }
    int pocket(X_WeaponArsenal& arsenal, int weaponID) { return arsenal.getInventoryEntry(weaponID)->getAmmo(); }
    int right(X_WeaponArsenal& arsenal) { return arsenal.getWeaponSet(X_WeaponArsenal::kRightHand).getBullets(); }
    int left(X_WeaponArsenal& arsenal) { return arsenal.getWeaponSet(X_WeaponArsenal::kLeftHand).getBullets(); }

    // The order of these members matters: the factory is built from the container inside the
    // content, so the content must come before it and go after it.
    RecordingEngine m_engine;
    weapontest::WeaponContent m_content{weapons()};
    X_WeaponFactory m_factory{m_content.weapons(), nullptr};
};

TEST_F(XWeaponArsenalTest, bulletsMoveBetweenPocketAndClipsWithinTheirSizes)
{
    struct Row
    {
        const char* name;
        // Runs on a fresh arsenal and leaves it in the state that the numbers below describe.
        std::function<void(X_WeaponArsenal&)> steps;
        // The weapon whose pocket and total are asked for, even when the steps never select it.
        int weapon;
        int right;
        int left;
        int pocket;
    };
    const Row rows[] = {
        {"a single gun takes one clip", [&](X_WeaponArsenal& a) { own(a, kSingle, 10), a.selectWeapon(kSingle); },
         kSingle, 6, 0, 4},
        {"two guns share the load", [&](X_WeaponArsenal& a) { own(a, kDual, 10), a.selectWeapon(kDual); }, kDual, 5, 5,
         0},
        {"the right gun takes the odd bullet", [&](X_WeaponArsenal& a) { own(a, kDual, 7), a.selectWeapon(kDual); },
         kDual, 4, 3, 0},
        {"loaded bullets count against a pick-up",
         [&](X_WeaponArsenal& a) {
             // Selecting moves 6 of the 8 into the clip and leaves 2. The pick-up of 100 then
             // stops at 14, because the 6 loaded bullets count towards the pocket size of 20.
             own(a, kBig, 8);
             a.selectWeapon(kBig);
             a.addAmmo(kBig, 100);
         },
         kBig, 6, 0, 14},
        {"taking more than the pocket holds empties it",
         [&](X_WeaponArsenal& a) {
             // Taking 50 from 5 stops at 0 and does not go negative. No weapon is selected, so
             // both hands stay at 0.
             own(a, kSingle, 5);
             a.addAmmo(kSingle, -50);
         },
         kSingle, 0, 0, 0},
        {"an endless pocket shows its size and loads at most a clip",
         [&](X_WeaponArsenal& a) {
             // The 3 stored bullets no longer matter once the pocket is endless: it reads as its
             // size, 10, before and after the clip takes 6, and neither taking 5 nor using 4
             // lowers it.
             own(a, kSingle, 3);
             a.getInventoryEntry(kSingle)->setInfinite(true);
             a.addAmmo(kSingle, -5);
             a.getInventoryEntry(kSingle)->useAmmo(4);
             a.selectWeapon(kSingle);
         },
         kSingle, 6, 0, 10},
        {"one reload step loads one bullet",
         [&](X_WeaponArsenal& a) {
             own(a, kSlow, 12);
             a.selectWeapon(kSlow);
             a.getWeaponSet(X_WeaponArsenal::kRightHand).setBullets(2);
             // Sets the pocket to 10 whatever the selection left in it, since using a negative
             // number puts bullets back: with 4 left this is useAmmo(-6). One reload step then
             // gives 3 in the clip and 9 in the pocket.
             a.getInventoryEntry(kSlow)->useAmmo(a.getInventoryEntry(kSlow)->getAmmo() - 10);
             a.reloadOnce();
         },
         kSlow, 3, 0, 9},
        {"filling the clips reloads step by step",
         [&](X_WeaponArsenal& a) {
             own(a, kSlow, 12);
             a.selectWeapon(kSlow);
             a.getWeaponSet(X_WeaponArsenal::kRightHand).setBullets(2);
             a.getInventoryEntry(kSlow)->useAmmo(a.getInventoryEntry(kSlow)->getAmmo() - 10);
             // From 2 bullets the clip of 8 needs six single steps, which brings the pocket from
             // 10 down to 4.
             a.fillClips();
         },
         kSlow, 8, 0, 4},
        {"an empty pocket stops the filling at once",
         [&](X_WeaponArsenal& a) {
             // Both bullets end in the clip, which still has room for 6. The filling has to end on
             // the empty pocket, not only on a full clip, or it would never return.
             own(a, kSlow, 2);
             a.selectWeapon(kSlow);
             a.fillClips();
         },
         kSlow, 2, 0, 0},
        {"a weapon that reloads nothing stops", [&](X_WeaponArsenal& a) { own(a, kStuck, 10), a.selectWeapon(kStuck); },
         kStuck, 0, 0, 10},
        {"an endless pocket smaller than the clip stops",
         [&](X_WeaponArsenal& a) {
             // The pocket size of 4 is below the clip of 6 and an endless pocket never runs dry,
             // so neither a full clip nor an empty pocket can end the filling. It must stop at 4
             // loaded.
             own(a, kTiny, 4);
             a.getInventoryEntry(kTiny)->setInfinite(true);
             a.selectWeapon(kTiny);
         },
         kTiny, 4, 0, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        X_WeaponArsenal arsenal(&m_factory, nullptr, nullptr, nullptr, 3);
        row.steps(arsenal);
        EXPECT_EQ(right(arsenal), row.right);
        EXPECT_EQ(left(arsenal), row.left);
        EXPECT_EQ(pocket(arsenal, row.weapon), row.pocket);
        // The total adds the clips to the pocket only while a weapon is active. For the endless
        // Single that is 10 + 6 = 16.
        EXPECT_EQ(arsenal.getTotalAmmo(row.weapon),
                  row.pocket + (arsenal.hasActiveWeapon() ? row.right + row.left : 0));
    }
}

TEST_F(XWeaponArsenalTest, aWeaponCanBeChosenWithBulletsInItsPocketOrInTheClipsOfItsKind)
{
    X_WeaponArsenal arsenal(&m_factory, nullptr, nullptr, nullptr, 3);
    EXPECT_FALSE(arsenal.canSelectWeapon(kTwin)) << "not owned";
    own(arsenal, kTwin, 0);
    EXPECT_FALSE(arsenal.canSelectWeapon(kTwin)) << "no bullets, no weapon in hand";
    // Fills the pocket Twin shares with just one clip's worth, so that selecting Single leaves
    // nothing in it.
    own(arsenal, kSingle, 6);
    arsenal.selectWeapon(kSingle);
    // With the shared pocket proved empty, the next answer can rest only on the 6 bullets in
    // Single's clip.
    ASSERT_EQ(pocket(arsenal, kTwin), 0);
    EXPECT_TRUE(arsenal.canSelectWeapon(kTwin)) << "its kind's bullets are in the active weapon's clip";
    EXPECT_FALSE(arsenal.canSelectWeapon(kBig));
    EXPECT_FALSE(arsenal.canSelectWeapon(99));
    EXPECT_EQ(arsenal.getTotalAmmo(kTwin), 6);

    // One loaded gun holding a single bullet still takes a whole clip off the room left.
    X_WeaponArsenal slow(&m_factory, nullptr, nullptr, nullptr, 3);
    own(slow, kSlow, 9);
    slow.selectWeapon(kSlow);
    slow.getWeaponSet(X_WeaponArsenal::kRightHand).setBullets(1);
    // Puts the pocket at 11. Counting a whole clip of 8 for the loaded gun makes 19 of 20, so one
    // more fits; after it 12 + 8 reaches 20. Counting the single bullet really loaded would give
    // 13 and still leave room.
    slow.getInventoryEntry(kSlow)->useAmmo(slow.getInventoryEntry(kSlow)->getAmmo() - 11);
    EXPECT_TRUE(slow.canTakeAmmo(kSlow));
    slow.getInventoryEntry(kSlow)->addAmmo(1, 0);
    EXPECT_FALSE(slow.canTakeAmmo(kSlow)) << "12 of 20 with a clip of 8 loaded";
    // Both weapons are in slot 2, so the order of the arguments decides: the first one must have
    // the mode-switch animation, which Slow has and Big has not.
    EXPECT_TRUE(slow.isModeSwitch(kSlow, kBig));
    EXPECT_FALSE(slow.isModeSwitch(kBig, kSlow)) << "only a weapon with the mode-switch animation";
    // The lookup ignores upper and lower case, and an unknown name gives -1.
    EXPECT_EQ(slow.getWeaponIDByName("bIG"), kBig);
    EXPECT_EQ(slow.getWeaponIDByName("Cannon"), -1);
}

TEST_F(XWeaponArsenalTest, twoGunsHoldTwoMeshesAndTheCrosshairIsTheActiveWeapons)
{
    X_WeaponArsenal arsenal(&m_factory, nullptr, nullptr, nullptr, 3);
    own(arsenal, kDual, 10);
    arsenal.selectWeapon(kDual);
    // The factory counts its meshes by the weapon's index in the container, which need not equal
    // the WeaponID.
    const int dual = m_content.indexOf(kDual);
    EXPECT_EQ(m_factory.getMeshCounts(dual).inUse, 2);
    // Selecting a weapon does not fetch the crosshair; it has to be asked for. Two guns still
    // share a single one.
    arsenal.acquireCrosshairMesh();
    EXPECT_NE(arsenal.getCrosshairMesh(), nullptr);
    EXPECT_EQ(m_factory.getCrosshairCounts(dual).inUse, 1);
    // Each hand has an object ID of its own, so a message can be sent to one gun of a pair.
    EXPECT_EQ(arsenal.getWeaponSetObjectID(0), *arsenal.getWeaponSet(0).getObjectID());
    EXPECT_NE(arsenal.getWeaponSetObjectID(0), arsenal.getWeaponSetObjectID(1));
    arsenal.release();
    EXPECT_EQ(m_factory.getMeshCounts(dual).inUse, 0) << "every mesh back";
    EXPECT_EQ(m_factory.getCrosshairCounts(dual).inUse, 0);
}

TEST_F(XWeaponArsenalTest, theDumpNamesTheActiveWeaponOrNoneAndTheWeaponsOwnedOrWithAmmunition)
{
    DumpCapture dump;
    X_WeaponArsenal arsenal(&m_factory, nullptr, nullptr, nullptr, 3);
    arsenal.dump();
    EXPECT_NE(dump.take().find(" Active Weapon:            None\n"), std::string::npos);

    own(arsenal, kSingle, 8);
    // Ammunition without the weapon: Big must be listed as N/A with 5. Twin appears the same way,
    // not owned but sharing the 2 bullets that Single left in the pocket. Weapons with neither are
    // missing from the expected text.
    arsenal.getInventoryEntry(kBig)->addAmmo(5, 0);
    arsenal.selectWeapon(kSingle);
    arsenal.dump();
    const auto set = [](const X_WeaponSet& s, const char* mesh, int bullets) {
        // The object IDs are not fixed numbers, so the expected text is put together from the
        // arsenal's own. The cast is there because getObjectID is not const.
        X_ObjectID id = *const_cast<X_WeaponSet&>(s).getObjectID();
        return " ObjectID:                 " + std::to_string(id.getClassID()) + ":" +
               std::to_string(id.getObjectNumber()) + "\n Weapon Mesh acquired:     " + mesh +
               "\n Bullets left:             " + std::to_string(bullets) + "\n";
    };
    EXPECT_EQ(dump.take(),
              "X_WeaponArsenal\n---------------\n Active Weapon:            Single\n"
              " Crosshair Mesh acquired:  no\n\nRight Hand Weapon Set\n---------------------\n" +
                  set(arsenal.getWeaponSet(0), "yes", 6) + "\nLeft Hand Weapon Set\n--------------------\n" +
                  set(arsenal.getWeaponSet(1), "no", 0) +
                  "\nInventory\n---------\n Single - Ammo: 2\n Big - N/A Ammo: 5\n Twin - N/A Ammo: 2\n\n");
}

class XWeaponArsenalChunkTest : public XWeaponArsenalTest
{
protected:
    // Two guns in hand with one of them half empty, a pocket of another kind endless, other weapons owned.
    void prepare(X_WeaponArsenal& arsenal)
    {
        own(arsenal, kDual, 9);
        own(arsenal, kBig, 13);
        own(arsenal, kSingle, 4);
        arsenal.getInventoryEntry(kBig)->setInfinite(true);
        // A load count on a weapon that is not owned, to show that a pocket's state is stored
        // apart from ownership.
        arsenal.getInventoryEntry(kSlow)->setLoadCount(3);
        // Splits the 9 bullets into 5 on the right and 4 on the left and empties the pocket. The
        // left is then cut to 2, so the saved hands differ from what a fresh selection would give.
        arsenal.selectWeapon(kDual);
        arsenal.getWeaponSet(X_WeaponArsenal::kLeftHand).setBullets(2);
    }
    // The chunk's bytes also serve as the arsenal's state: two arsenals count as equal when they
    // save the same bytes.
    std::vector<unsigned char> saved(X_WeaponArsenal& arsenal)
    {
        O_MemoryFile file;
        arsenal.save(file);
        return bytesOf(file);
    }
    void load(X_WeaponArsenal& arsenal, const std::vector<unsigned char>& bytes)
    {
        O_MemoryFile in(bytes.data(), static_cast<unsigned>(bytes.size()));
        arsenal.load(in, nullptr);
    }
};

TEST_F(XWeaponArsenalChunkTest, aSavedArsenalReadsBackItsHandsPocketsAndOwnedWeapons)
{
    X_WeaponArsenal source(&m_factory, nullptr, nullptr, nullptr, 3);
    prepare(source);
    const std::vector<unsigned char> bytes = saved(source);

    X_WeaponArsenal target(&m_factory, nullptr, nullptr, nullptr, 3);
    // The target starts with another weapon in hand, so loading has to replace old state and not
    // just fill in an empty arsenal.
    own(target, kSlow, 17);
    target.selectWeapon(kSlow);
    load(target, bytes);
    // Compares all that is saved in one go; the checks after it name single values, so that a
    // failure tells more than unequal bytes.
    EXPECT_EQ(saved(target), bytes);
    EXPECT_EQ(target.getActiveWeaponID(), kDual);
    EXPECT_EQ(right(target), 5);
    EXPECT_EQ(left(target), 2);
    EXPECT_EQ(pocket(target, kDual), 0);
    // Slow had no bullets in the source, so the 17 given to the target must be gone, whether they
    // were in its clip or its pocket.
    EXPECT_EQ(pocket(target, kSlow), 0) << "the stored pocket, not what the selection moved";
    EXPECT_EQ(target.getInventoryEntry(kSlow)->getLoadCount(), 3);
    EXPECT_TRUE(target.getInventoryEntry(kBig)->isInfinite());
    EXPECT_TRUE(target.getInventoryEntry(kSingle)->hasWeapon(kSingle));
    EXPECT_FALSE(target.getInventoryEntry(kSlow)->hasWeapon(kSlow));
    EXPECT_EQ(m_factory.getMeshCounts(m_content.indexOf(kSlow)).inUse, 0) << "the former weapon's mesh went back";
}

TEST_F(XWeaponArsenalChunkTest, aSingleGunReadOverTwoGunsLeavesNoLeftMeshAndAGoneWeaponLeavesNoneActive)
{
    X_WeaponArsenal single(&m_factory, nullptr, nullptr, nullptr, 3);
    // Ends up with 6 in the clip and 4 in the pocket, the numbers checked again at the end.
    own(single, kSingle, 10);
    single.selectWeapon(kSingle);
    const std::vector<unsigned char> bytes = saved(single);

    X_WeaponArsenal arsenal(&m_factory, nullptr, nullptr, nullptr, 3);
    prepare(arsenal);
    load(arsenal, bytes);
    EXPECT_EQ(arsenal.getActiveWeaponID(), kSingle);
    EXPECT_TRUE(arsenal.getWeaponSet(X_WeaponArsenal::kRightHand).hasMesh());
    EXPECT_FALSE(arsenal.getWeaponSet(X_WeaponArsenal::kLeftHand).hasMesh());
    EXPECT_EQ(m_factory.getMeshCounts(m_content.indexOf(kDual)).inUse, 0);

    std::vector<unsigned char> gone = bytes;
    // Above the highest WeaponID of the test weapons, 6. Such an ID is not refused: the arsenal
    // loads without an active weapon, while the pockets and the bullets in the hands are still
    // taken over.
    const int missing = 42;
    std::memcpy(gone.data() + 12, &missing, 4); // the active WeaponID, right behind the chunk header
    load(arsenal, gone);
    EXPECT_FALSE(arsenal.hasActiveWeapon());
    EXPECT_FALSE(arsenal.getWeaponSet(X_WeaponArsenal::kRightHand).hasMesh());
    EXPECT_EQ(pocket(arsenal, kSingle), 4) << "the pockets still read";
    EXPECT_EQ(right(arsenal), 6);
}

TEST_F(XWeaponArsenalChunkTest, pocketsTheDatabaseNoLongerHasArePassedOverAndTheHandsStillRead)
{
    X_WeaponArsenal source(&m_factory, nullptr, nullptr, nullptr, 3);
    prepare(source);
    // The highest inventory ID is 5, so the database has 6 pockets and the chunk written below
    // announces 8.
    const int pockets = m_content.weapons()->getMaximumInventoryID() + 1;
    O_MemoryFile file;
    file.createChunk(X_WeaponArsenal::kChunk, X_WeaponArsenal::kChunkVersion);
    // Writes the chunk by hand in the arsenal's layout: active WeaponID, number of pockets, the
    // pockets, then the right and left hand.
    file << int(kDual) << pockets + 2;
    for (int id = 0; id <= m_content.weapons()->getMaximumWeaponID(); ++id) {
        if (id != kTwin) { // shares a pocket
            source.getInventoryEntry(id)->save(file);
        }
    }
    X_WeaponInventoryEntry surplus;
    // A weapon the database does not have, inside pockets it does not have either. Both must be
    // read past in full, or the hands behind them would be read from the wrong place.
    surplus.addWeapon(77, true);
    surplus.save(file);
    surplus.save(file);
    source.getWeaponSet(X_WeaponArsenal::kRightHand).save(file);
    source.getWeaponSet(X_WeaponArsenal::kLeftHand).save(file);
    file.closeChunk();

    X_WeaponArsenal target(&m_factory, nullptr, nullptr, nullptr, 3);
    load(target, bytesOf(file));
    // Equal bytes show that the surplus pockets left no trace and that the hands were found behind
    // them.
    EXPECT_EQ(saved(target), saved(source));
}

TEST_F(XWeaponArsenalChunkTest, aChunkOfAnotherVersionOrCutShortIsRefusedAndChangesNothing)
{
    X_WeaponArsenal source(&m_factory, nullptr, nullptr, nullptr, 3);
    prepare(source);
    const std::vector<unsigned char> bytes = saved(source);
    // Replaces the version of the chunk starting at the given byte, which sits 4 bytes into the
    // chunk's header: byte 4 for the arsenal and byte 24 for the first pocket.
    const auto withVersion = [&bytes](std::size_t at, unsigned version) {
        std::vector<unsigned char> changed = bytes;
        std::memcpy(changed.data() + at + 4, &version, 4);
        return changed;
    };
    // The first pocket's chunk follows the arsenal's header, its WeaponID and its count; in it the ammunition, the
    // load count, the infinite flag, the weapons' count and the first weapon (the single gun).
    const std::size_t firstPocket = 12 + 4 + 4;
    // Past the pocket's own 12-byte header, which gives byte 32. The first weapon then follows at
    // 32 + 4 + 4 + 1 + 4 = 45.
    const std::size_t ammoAt = firstPocket + 12;
    const std::size_t firstWeaponAt = ammoAt + 4 + 4 + 1 + 4;
    std::vector<unsigned char> shortened = bytes;
    // Cuts into the end of the chunk, after the pockets. A load that changed the arsenal while
    // still reading would already have altered it by then.
    shortened.resize(bytes.size() - 3);
    struct Row
    {
        const char* name;
        std::vector<unsigned char> chunk;
        std::size_t valueAt = 0; // the refused value's byte, for a value no game writes
    };
    const Row rows[] = {
        {"arsenal version 2", withVersion(0, 2)},
        {"arsenal version 0", withVersion(0, 0)},
        {"pocket version 2", withVersion(firstPocket, 2)},
        {"cut short", shortened},
        {"an active WeaponID below none", forgedAt(bytes, 12, -2), 12},
        {"negative ammunition", forgedAt(bytes, ammoAt, -1), ammoAt},
        {"a negative WeaponID in a pocket", forgedAt(bytes, firstWeaponAt, -1), firstWeaponAt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        X_WeaponArsenal target(&m_factory, nullptr, nullptr, nullptr, 3);
        // Gives the target a state that differs from the chunk's, so that a partly applied load
        // shows up in the comparison.
        own(target, kSlow, 17);
        target.selectWeapon(kSlow);
        const std::vector<unsigned char> before = saved(target);
        try {
            load(target, row.chunk);
            ADD_FAILURE() << "read";
        } catch (O_MemoryFileException* e) {
            // Rows that leave the position at 0 need only be refused. The others must also name
            // the byte of the bad value, for example 32 for the negative ammunition.
            if (row.valueAt > 0) {
                EXPECT_NE(std::string(e->getErrorMessage()).find("at byte " + std::to_string(row.valueAt) + " holds"),
                          std::string::npos)
                    << e->getErrorMessage();
            }
        }
        // A refused chunk must leave the hands, pockets and owned weapons as they were.
        EXPECT_EQ(saved(target), before);
    }
}

// Every line of every sample weapon parses for a weapon set, else no character could be armed.
TEST(XWeaponArsenalSampleTest, theSampleWeaponsArmAnArsenalWhosePistolFiresItsShootingAnimation)
{
    RecordingEngine engine;
    X_WeaponFactory factory(testworld::sampleSharedDB()->getWeapons(), nullptr);
    X_WeaponArsenal arsenal(&factory, nullptr, nullptr, nullptr, 5);
    const int pistol = arsenal.getWeaponIDByName("Pistol");
    // Stops the test here, since the steps below would otherwise go on with -1 as a WeaponID.
    ASSERT_NE(pistol, -1);
    arsenal.getInventoryEntry(pistol)->addWeapon(pistol, true);
    arsenal.addAmmo(pistol, 20);
    arsenal.selectWeapon(pistol);
    // Of the 20 bullets the clip takes 12. The test stops if that fails, because the 11 expected
    // after the shot is counted from it.
    ASSERT_EQ(arsenal.getLoadedBulletCount(), 12);

    X_MessageNameTable names;
    // The name has to be bound before the message text is parsed, as the parser looks up the
    // receiver in this table.
    names.bind(arsenal.getWeaponSetObjectID(X_WeaponArsenal::kRightHand), "RightHandWeapon");
    const X_MessagePointer shot(X_Message::parseWithNames("RightHandWeapon->WS_AnimateShooting( 1, 0 );", names));
    // The shot goes through the message queue and not through a direct call, so it also shows that
    // the right hand can be reached by its object ID.
    X_MessageQueue::send(shot.get(), X_ObjectID());
    const X_WeaponSet& right = arsenal.getWeaponSet(X_WeaponArsenal::kRightHand);
    EXPECT_EQ(right.getBullets(), 11);
    EXPECT_EQ(right.getCurrentAnimation(), 1) << "the pistol's shooting animation";
}

} // namespace
