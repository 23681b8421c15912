// The crosshair: its set-up and release, the mesh drawn against the screen-size limits, its chunk in a save game,
// its cast through the rooms (walls, doors, capsules, auto-aim), and what a character's weapon and zoom make of it.

#include "characters/X_Crosshair.h"

#include "characters/X_Character.h"
#include "characters/X_CharacterException.h"
#include "kf2/KF_ObjectAnimation.h"
#include "leveldb/X_LevelDBDynamicMesh.h"
#include "levelimport/X_LevelDBImportLevel.h"
#include "messages/X_Dump.h"
#include "messages/X_TimeUpdate.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "scripting/X_LevelRuntimeDynamicObject.h"
#include "tests/characters/ScriptedCharacterInput.h"
#include "tests/characters/ThugSetUp.h"
#include "tests/support/TestWorld.h"
#include "tests/support/TestWorlds.h"
#include "weapons/X_WeaponArsenal.h"
#include "weapons/X_WeaponInventoryEntry.h"
#include "weapons/X_WeaponSet.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"
#include "O_Random.h"
#include "P_BaseObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <typeindex>

namespace {

using charactertest::Outcome;
using charactertest::outcomeOf;
using charactertest::ThugSetUp;
using M3 = M_Matrix3Template<float>;

// Follows one object through creation, release and a second creation. The constructor that takes a
// kind already creates the crosshair, so the defaults can be read at once.
TEST(XCrosshairTest, createSetsUpASmallProjectileCastAndReleaseForgetsEverything)
{
    X_Crosshair crosshair(X_Crosshair::Kind::Player);
    EXPECT_TRUE(crosshair.isActive());
    EXPECT_EQ(crosshair.getKind(), X_Crosshair::Kind::Player);
    EXPECT_EQ(crosshair.getDistance(), 20.0f);
    EXPECT_EQ(crosshair.getRadius(), 0.05f);
    EXPECT_TRUE(crosshair.isSmallProjectile());
    EXPECT_TRUE(crosshair.isVisible());

    // Declared after the crosshair and so destroyed before it; release() drops the pointer while
    // the mesh still exists.
    P_BaseObject mesh;
    crosshair.setMesh(&mesh);
    crosshair.setRadius(0.2f);
    crosshair.setDistance(40.0f);
    // The values set here differ from those expected after the release, visible being true there,
    // so a field that release() misses shows up.
    crosshair.setVisible(false);
    crosshair.setHidden(true);
    crosshair.setAutoAimAllowed(true);
    crosshair.setScreenSizeFrontLimit(10.0f);
    crosshair.setScreenSizeBackLimit(20.0f);
    crosshair.setScaleDistance(5.0f);
    crosshair.setSmallProjectile(false);
    crosshair.requestHitPrinting();
    crosshair.requestHitGeometryDrawing();

    crosshair.release();
    EXPECT_FALSE(crosshair.isActive());
    EXPECT_EQ(crosshair.getMesh(), nullptr);
    // Release leaves 0, not the 20 of a created crosshair; the default length comes back with
    // create().
    EXPECT_EQ(crosshair.getDistance(), 0.0f);
    EXPECT_TRUE(crosshair.isVisible());
    EXPECT_FALSE(crosshair.isHidden());
    EXPECT_FALSE(crosshair.isAutoAimAllowed());
    EXPECT_EQ(crosshair.getScreenSizeFrontLimit(), 0.0f);
    EXPECT_EQ(crosshair.getScreenSizeBackLimit(), 0.0f);
    EXPECT_EQ(crosshair.getScaleDistance(), 0.0f);
    EXPECT_FALSE(crosshair.isHitPrintingRequested());
    EXPECT_FALSE(crosshair.isHitGeometryDrawingRequested());
    EXPECT_EQ(crosshair.getAutoAimTarget(), nullptr);
    EXPECT_FALSE(crosshair.hasHitCharacter());

    crosshair.create(X_Crosshair::Kind::NonPlayer);
    EXPECT_TRUE(crosshair.isActive());
    EXPECT_EQ(crosshair.getKind(), X_Crosshair::Kind::NonPlayer);
    EXPECT_EQ(crosshair.getDistance(), 20.0f);
    EXPECT_EQ(crosshair.getRadius(), 0.05f) << "the weapon's sphere is not kept across a new creation";
    EXPECT_TRUE(crosshair.isSmallProjectile());
}

// Outside the limits the scale is the distance divided by the limit passed: 5 / 10 = 0.5 and 40 /
// 20 = 2. Growing with distance cancels the shrinking by perspective, so the size on the screen
// holds. The result is continuous, since 10 / 10 and 20 / 20 give the 1 used in between.
TEST(XCrosshairTest, theMeshKeepsItsScreenSizeOutsideTheLimitsAndItsWorldSizeBetweenThem)
{
    struct Row
    {
        const char* what;
        float distance;
        float front;
        float back;
        float scale;
    };
    // Zero means "not set" in all three numbers. A distance of 0 must give 1 and not 0 / 10, which
    // would make the mesh vanish, and a limit of 0 switches off its own side without a division by
    // it.
    const Row rows[] = {
        {"nearer than the front limit: half", 5.0f, 10.0f, 20.0f, 0.5f},
        {"farther than the back limit: double", 40.0f, 10.0f, 20.0f, 2.0f},
        {"between the limits", 15.0f, 10.0f, 20.0f, 1.0f},
        {"on the front limit", 10.0f, 10.0f, 20.0f, 1.0f},
        {"on the back limit", 20.0f, 10.0f, 20.0f, 1.0f},
        {"no distance yet", 0.0f, 10.0f, 20.0f, 1.0f},
        {"no front limit", 5.0f, 0.0f, 20.0f, 1.0f},
        {"no back limit", 40.0f, 10.0f, 0.0f, 1.0f},
    };
    for (const Row& row : rows) {
        X_Crosshair crosshair;
        crosshair.setScreenSizeFrontLimit(row.front);
        crosshair.setScreenSizeBackLimit(row.back);
        crosshair.setScaleDistance(row.distance);
        EXPECT_FLOAT_EQ(crosshair.getMeshScale(), row.scale) << row.what;
    }
}

TEST(XCrosshairTest, theMeshIsPlacedAtTheCrosshairScaledForTheScreenAndOnlyWhenItMayShow)
{
    using V3 = X_Crosshair::V3;
    struct Row
    {
        const char* what;
        bool option, path, visible, hidden, withMesh;
        float distance;
        float scale; // 0: no mesh is drawn
    };
    // The first three rows vary the distance with all conditions met; each of the others breaks
    // one condition, so a condition that is no longer tested fails in its own row.
    const Row rows[] = {
        {"nearer than the front limit: half", true, false, true, false, true, 5.0f, 0.5f},
        {"farther than the back limit: double", true, false, true, false, true, 40.0f, 2.0f},
        {"between the limits", true, false, true, false, true, 15.0f, 1.0f},
        {"Crosshair option off", false, false, true, false, true, 15.0f, 0.0f},
        {"a camera path plays", true, true, true, false, true, 15.0f, 0.0f},
        {"not visible", true, false, false, false, true, 15.0f, 0.0f},
        {"hidden while zoomed", true, false, true, true, true, 15.0f, 0.0f},
        {"no mesh", true, false, true, false, false, 15.0f, 0.0f},
    };
    // A real turn, so that the scale is seen to multiply the rotation and not to replace it.
    M3 turn;
    turn.setFromEulerAngles(0.0f, 0.5f, 0.0f, 0);
    const V3 where(1.0f, 2.0f, 3.0f);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        P_BaseObject mesh;
        X_Crosshair crosshair(X_Crosshair::Kind::Player);
        // The placing needs no room here: the mesh's transform follows from the position, the
        // rotation and the scale.
        crosshair.placeAt(nullptr, where, turn);
        crosshair.setMesh(row.withMesh ? &mesh : nullptr);
        crosshair.setScreenSizeFrontLimit(10.0f);
        crosshair.setScreenSizeBackLimit(20.0f);
        crosshair.setScaleDistance(row.distance);
        crosshair.setVisible(row.visible);
        crosshair.setHidden(row.hidden);
        X_Crosshair::setEnabled(row.option);
        X_Crosshair::setCameraPathPlaying(row.path);
        P_BaseObject* drawn = crosshair.getEngineObject(true);
        // The option and the camera path flag are shared by all crosshairs. They are put back
        // before the first check, because a failing ASSERT or the continue below would skip a
        // later reset.
        X_Crosshair::setEnabled(true);
        X_Crosshair::setCameraPathPlaying(false);
        if (row.scale == 0.0f) {
            EXPECT_EQ(drawn, nullptr);
            continue;
        }
        ASSERT_EQ(drawn, &mesh);
        const X_Crosshair::M43& placed = mesh.getLocalTransform();
        for (int axis = 0; axis < 3; ++axis) {
            for (int i = 0; i < 3; ++i) {
                // The scale sits in the rows of the rotation. The position is compared unscaled,
                // since scaling it too would move the mesh away from the crosshair.
                EXPECT_NEAR(placed.R.row[axis][i], turn.row[axis][i] * row.scale, 1e-6f) << axis << " " << i;
            }
            EXPECT_EQ(placed.t[axis], where[axis]);
        }
    }
}

// Every saved value differs from a fresh crosshair's.
void setSavedValues(X_Crosshair& crosshair)
{
    crosshair.setVisible(false);
    crosshair.setDistance(55.0f);
    crosshair.setAutoAimAllowed(true);
    crosshair.setScreenSizeFrontLimit(3.0f);
    crosshair.setScreenSizeBackLimit(9.0f);
    crosshair.setHidden(true);
}

// Saves one crosshair and loads it into another that was built without a kind, so the values can
// have come from the chunk alone.
TEST(XCrosshairTest, aSavedCrosshairLoadsBackWithoutItsViewersDistance)
{
    O_MemoryFile file;
    X_Crosshair saved(X_Crosshair::Kind::Player);
    setSavedValues(saved);
    saved.saveChunk(file);
    file << 77; // what the enclosing chunk writes next

    O_MemoryFile read(file.getData(), file.getSize());
    X_Crosshair loaded;
    // Set to something other than 0 beforehand, so the 0 expected later shows that loading resets
    // it.
    loaded.setScaleDistance(12.0f);
    loaded.loadChunk(read);
    EXPECT_FALSE(loaded.isVisible());
    EXPECT_EQ(loaded.getDistance(), 55.0f);
    EXPECT_TRUE(loaded.isAutoAimAllowed());
    EXPECT_EQ(loaded.getScreenSizeFrontLimit(), 3.0f);
    EXPECT_EQ(loaded.getScreenSizeBackLimit(), 9.0f);
    EXPECT_TRUE(loaded.isHidden());
    EXPECT_EQ(loaded.getScaleDistance(), 0.0f) << "the 2D aiming sets it again each frame";
    int next = 0;
    read >> next;
    EXPECT_EQ(next, 77) << "the load ends at the chunk's end";
}

// Writes chunks by hand to reach versions and damage that saveChunk does not produce. A chunk that
// loads sets the values it holds; a refused one leaves both the crosshair and the file position as
// they were.
TEST(XCrosshairTest, anOlderChunkKeepsHiddenAndUnknownOrShortChunksChangeNothing)
{
    struct Row
    {
        const char* what;
        unsigned version;
        bool whole;            // all the version's values are written
        // typeid(void) stands for "nothing thrown". Such a row has an empty text, which find()
        // locates at position 0 of any string, so the text check holds by itself.
        std::type_index error; // void when the chunk loads
        const char* text;      // part of the refusal's text
        float distance = 55.0f;
        float backLimit = 9.0f;
    };
    // The byte numbers follow from the layout: visible at 12, distance at 13, the auto-aim flag at
    // 17, the front limit at 18, the back limit at 22. The short chunk ends right after the front
    // limit, hence 0 bytes left at 22.
    const Row rows[] = {
        {"version 1, without hidden", 1, true, typeid(void), ""},
        {"version 3", 3, true, typeid(X_CharacterException_Version),
         "crosshair chunk at byte 0 has version 3, this game reads versions 1 and 2"},
        {"a short version 2", 2, false, typeid(X_CharacterException_Version),
         "crosshair chunk at byte 0, version 2, cannot be read: (memory file): crosshair chunk: screen-size back limit "
         "at byte 22 does not fit in the 0 bytes left"},
        {"a distance not a number", 2, true, typeid(X_CharacterException_BadVector),
         "(memory file): crosshair chunk: distance at byte 13 holds nan", std::nanf("")},
        {"a back limit beyond any level", 1, true, typeid(X_CharacterException_BadVector),
         "(memory file): crosshair chunk: screen-size back limit at byte 22 holds 1e+30", 55.0f, 1e30f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        O_MemoryFile written;
        written.createChunk(0, row.version);
        // The order is that of the saved chunk: visible, distance, auto-aim, front limit, then the
        // back limit and, from version 2 on, hidden. A changed order here would shift the bytes
        // named in the refusals.
        written << false << row.distance << true << 3.0f;
        if (row.whole) {
            written << row.backLimit;
            if (row.version > 1) {
                written << false;
            }
        }
        written.closeChunk();

        O_MemoryFile read(written.getData(), written.getSize());
        X_Crosshair crosshair;
        setSavedValues(crosshair);
        // Visible and distance now differ from what is written, so a load that went through and
        // one that was refused can be told apart. Hidden stays true from setSavedValues, for the
        // version 1 row.
        crosshair.setVisible(true);
        crosshair.setDistance(7.0f);
        const Outcome outcome = outcomeOf([&] { crosshair.loadChunk(read); });
        EXPECT_EQ(outcome.type, row.error) << outcome.text;
        EXPECT_NE(outcome.text.find(row.text), std::string::npos) << outcome.text;
        if (row.error == typeid(void)) {
            EXPECT_FALSE(crosshair.isVisible());
            EXPECT_EQ(crosshair.getDistance(), 55.0f);
            EXPECT_EQ(crosshair.getScreenSizeBackLimit(), 9.0f);
            EXPECT_TRUE(crosshair.isHidden()) << "version 1 does not know whether it was hidden";
            continue;
        }
        // Visible comes before the faulty value in the chunk and is still unchanged, so the values
        // are taken over only after all of them have been read and accepted.
        EXPECT_TRUE(crosshair.isVisible());
        EXPECT_EQ(crosshair.getDistance(), 7.0f);
        EXPECT_EQ(read.getPosition(), 0u) << "the file is back where the chunk began";
    }
}

// Base of the tests that need whole characters. The constructor with an edit lets a derived
// fixture change the sample content, as the narrow capsule and the missing bone do.
class XCrosshairCharacterTest : public ::testing::Test, protected ThugSetUp
{
protected:
    XCrosshairCharacterTest() = default;
    explicit XCrosshairCharacterTest(const charactertest::CharacterContent::Edit& edit) : ThugSetUp(edit) {}

    // The character takes the weapon up as a change of weapon does.
    static void takeUp(X_Character& character, int weaponID)
    {
        X_WeaponArsenal& arsenal = *character.getWeaponArsenal();
        // The weapon and its ammunition are put into the arsenal before it is selected. The
        // selection hands the weapon's values to the crosshair and throws if its sphere does not
        // fit the character's capsule.
        arsenal.getInventoryEntry(weaponID)->addWeapon(weaponID, true);
        arsenal.addAmmo(weaponID, 10);
        character.selectStartWeapon(weaponID);
    }
};

// Compares with the weapon's own getters instead of fixed numbers, so the test holds when the
// sample weapons are retuned. The cast values go to a character of either sort, the mesh and its
// screen-size limits to the player alone.
TEST_F(XCrosshairCharacterTest, aWeaponChangeGivesTheCrosshairTheWeaponsCastAndOnlyAPersonItsMesh)
{
    struct Row
    {
        const char* what;
        bool artificial;
        const char* weapon;
    };
    const Row rows[] = {
        {"the player's pistol", false, "Pistol"},
        {"the player's shotgun", false, "Shotgun"},
        {"an enemy's shotgun", true, "Shotgun"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Declared before the character, which is given its address, so it is destroyed after it.
        ScriptedCharacterInput input;
        input.artificial = row.artificial;
        X_Character character;
        initThug(character, !row.artificial, charactertest::thugConfig(), "Shotgun", &input);
        const int weaponID = character.getWeaponArsenal()->getWeaponIDByName(row.weapon);
        takeUp(character, weaponID);

        const X_SharedDBWeapon& weapon = *character.getWeaponArsenal()->getActiveWeapon();
        const X_Crosshair& crosshair = character.getCrosshair();
        EXPECT_EQ(crosshair.getDistance(), weapon.getCastLength());
        EXPECT_EQ(crosshair.getRadius(), weapon.getSphereRadius());
        EXPECT_EQ(crosshair.isAutoAimAllowed(), weapon.isAutoAimingAllowed());
        EXPECT_EQ(crosshair.isSmallProjectile(), weapon.isSmallProjectile());
        if (row.artificial) {
            EXPECT_EQ(crosshair.getMesh(), nullptr);
            EXPECT_EQ(crosshair.getScreenSizeFrontLimit(), 0.0f);
            EXPECT_EQ(crosshair.getScreenSizeBackLimit(), 0.0f);
        } else {
            EXPECT_NE(crosshair.getMesh(), nullptr);
            // The crosshair shows the very mesh the arsenal holds, not a copy of its own, so the
            // pointers must be equal.
            const P_BaseObject* lent = character.getWeaponArsenal()->getCrosshairMesh();
            EXPECT_EQ(crosshair.getMesh(), lent);
            EXPECT_EQ(crosshair.getScreenSizeFrontLimit(), weapon.getScreenSizeMinimum());
            EXPECT_EQ(crosshair.getScreenSizeBackLimit(), weapon.getScreenSizeMaximum());
        }
        EXPECT_FALSE(crosshair.isVisible()) << "shown only once the game shows it";
    }
}

TEST_F(XCrosshairCharacterTest, zoomingHidesTheMeshAndTellsTheWeaponSets)
{
    X_Character player;
    initThug(player, true);
    takeUp(player, player.getWeaponArsenal()->getWeaponIDByName("Pistol"));
    // Zooms in and out again, so that the way back is covered too: hidden and the weapon set's
    // zoom must both return to false.
    for (const bool zoomed : {true, false}) {
        SCOPED_TRACE(zoomed);
        player.setZoomed(zoomed);
        EXPECT_EQ(player.isZoomed(), zoomed);
        EXPECT_EQ(player.getCrosshair().isHidden(), zoomed);
        EXPECT_EQ(player.getWeaponArsenal()->getWeaponSet(0).isZoomed(), zoomed);
        EXPECT_FALSE(player.getWeaponArsenal()->getWeaponSet(0).getCrosshairFlag()) << "no cast hit a character";
    }
}

TEST_F(XCrosshairCharacterTest, theStanceMovesTheCameraPointAndTheAimOriginAndTheCastReachesAhead)
{
    // The sample skeleton's offsets; the thug's capsule centre is 0.9 above its feet.
    using V3 = X_Character::V3;
    struct Row
    {
        const char* what;
        float crouching;
        float shootDodge;
        V3 camera;
        V3 aimOrigin;
    };
    // The two stances add up. Half crouched lowers the camera by 0.25 and half a shoot-dodge by
    // 0.45, so both together give 0.6 - 0.25 - 0.45 = -0.1, with x at 0.2 + 0.2 = 0.4. The aim
    // origin goes 0.6 - 0.3 - 0.5 = -0.2 and stays at x = 0.
    const Row rows[] = {
        {"standing", 0.0f, 0.0f, {0.0f, 0.6f, 0.0f}, {0.0f, 0.6f, 0.0f}},
        {"half crouched", 0.5f, 0.0f, {0.2f, 0.35f, 0.0f}, {0.0f, 0.3f, 0.0f}},
        {"half into a shoot-dodge", 0.0f, 0.5f, {0.2f, 0.15f, 0.0f}, {0.0f, 0.1f, 0.0f}},
        {"half crouched in a shoot-dodge", 0.5f, 0.5f, {0.4f, -0.1f, 0.0f}, {0.0f, -0.2f, 0.0f}},
    };
    X_Character thug;
    initThug(thug);
    takeUp(thug, thug.getWeaponArsenal()->getWeaponIDByName("Pistol"));
    M3 turn;
    // A quarter turn about y, so a sideways offset that was not carried through the character's
    // matrix would end on the wrong axis.
    turn.setFromEulerAngles(0.0f, 1.5707964f, 0.0f, 0);
    thug.setOrientation(turn);
    const X_Character::M43& place = thug.getMatrix();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        thug.getProperties().setCrouchingRatio(row.crouching);
        thug.getProperties().setShootDodgeBlend(row.shootDodge);
        // The ratios set above take effect in this call, which works out the camera point, the aim
        // origin and the target anew.
        thug.updateCrosshair(X_TimeUpdate(0.05f, 0.0f, 1.0f));
        const V3 camera = place.transformPoint(row.camera);
        const V3 origin = place.transformPoint(row.aimOrigin);
        const V3 target = origin + place.R.row[2] * 100.0f; // the pistol's cast, along the facing
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(thug.getCameraPoint()[i], camera[i], 1e-5f) << i;
            EXPECT_NEAR(thug.getAimOrigin()[i], origin[i], 1e-5f) << i;
            EXPECT_NEAR(thug.getAimTarget()[i], target[i], 1e-4f) << i;
        }
    }
}

// Predicts the random points by drawing from the same seed, then reseeds so the character draws
// the same numbers. The weapon is taken up before that, because a draw between the seeding and the
// first sway update would shift the whole sequence.
TEST_F(XCrosshairCharacterTest, aZoomedAimSwaysAlongACurveThroughRandomPointsOfTheWeaponsStrength)
{
    X_Character thug;
    initThug(thug);
    takeUp(thug, thug.getWeaponArsenal()->getWeaponIDByName("Pistol"));
    // The pistol: a new point every 0.15 s, up to 500 * 0.0004 = 0.2 either way on each axis.
    constexpr unsigned kSeed = 11;
    O_Random::seed(kSeed);
    float points[4];
    // A draw of 0 gives 0.2 and one of 32767 gives -0.2. The sway takes its numbers in the order
    // x, y of the first point, then x, y of the second.
    for (float& point : points) {
        point = 0.2f * (1.0f - 2.0f * static_cast<float>(O_Random::rand()) / 32767.0f);
    }
    O_Random::seed(kSeed);
    struct Row
    {
        float delta;
        float x; // the Catmull-Rom weights at t = 0 and t = 0.5 on the points drawn so far
        float y;
    };
    // The curve runs between the middle two of four points, which start as 0, 0, 0 and the first
    // draw. At t = 0.5 the outer weights are -0.0625 and the inner ones 0.5625. After 0.075 +
    // 0.075 = 0.15 s the points move up by one, so the first draw gets an inner weight and the
    // second an outer one.
    const Row rows[] = {
        {0.05f, 0.0f, 0.0f},                                  // the first point is drawn, t = 0
        {0.075f, -0.0625f * points[0], -0.0625f * points[1]}, // halfway
        {0.075f, 0.0f, 0.0f},                                 // the segment ends: the second point
        {0.075f, 0.5625f * points[0] - 0.0625f * points[2], 0.5625f * points[1] - 0.0625f * points[3]},
    };
    for (const Row& row : rows) {
        // Starts at 9 on each axis, so the update must overwrite the offset, z included, and not
        // add to it.
        X_Character::V3 offset(9.0f, 9.0f, 9.0f);
        thug.updateAimSway(offset, 0.0f, X_TimeUpdate(row.delta, 0.0f, 1.0f));
        EXPECT_NEAR(offset.x, row.x, 1e-6f);
        EXPECT_NEAR(offset.y, row.y, 1e-6f);
        EXPECT_EQ(offset.z, 0.0f);
    }
    EXPECT_FLOAT_EQ(thug.getCrosshairState()[9], 0.15f) << "the pistol's shake length";
}

// The thug's capsule exactly as wide as the shotgun's crosshair sphere.
class XCrosshairNarrowCapsuleTest : public XCrosshairCharacterTest
{
protected:
    XCrosshairNarrowCapsuleTest()
        : XCrosshairCharacterTest([](const std::filesystem::path& root) {
              // Changes the content file itself, so the narrower capsule reaches the character by
              // the normal way of loading.
              charactertest::replaceInFile(root / "Skins" / "Thug.txt", "CapsuleRadius = 0.35", "CapsuleRadius = 0.2");
          })
    {}
};

// Tests the boundary: the sphere has to be smaller than the capsule, so 0.05 in 0.2 passes while
// 0.2 in 0.2 is refused.
TEST_F(XCrosshairNarrowCapsuleTest, aCrosshairSphereAsWideAsTheCapsuleIsRefused)
{
    X_Character thug;
    initThug(thug);
    X_WeaponArsenal& arsenal = *thug.getWeaponArsenal();
    takeUp(thug, arsenal.getWeaponIDByName("Pistol"));
    EXPECT_EQ(thug.getCrosshair().getRadius(), 0.05f) << "the pistol's sphere fits";

    const int shotgun = arsenal.getWeaponIDByName("Shotgun");
    const Outcome outcome = outcomeOf([&] { takeUp(thug, shotgun); });
    EXPECT_EQ(outcome.type, typeid(X_CharacterException_CrosshairNotInside));
    EXPECT_EQ(outcome.text, "Crosshair didn't fit inside the capsule (weapon id " + std::to_string(shotgun) + ")");
}

// Collects what is dumped for as long as it lives: the constructor makes it the sink and the
// destructor clears the sink. Copying is forbidden because the end of a copy would cut off the
// original. As there is one sink, two of these at a time would also disturb each other.
class CrosshairDumpText final : public X_VerboseObjectInterface
{
public:
    CrosshairDumpText() { X_Dump::setSink(this); }
    ~CrosshairDumpText() override { X_Dump::setSink(nullptr); }
    CrosshairDumpText(const CrosshairDumpText&) = delete;
    CrosshairDumpText& operator=(const CrosshairDumpText&) = delete;
    // Appends, so the order and the number of the prints can be checked with one comparison.
    void print(const char* text) override { text_ += text; }
    std::string text_;
};

// The sample thugs in the crate room (the box 0..10, the crate x 4..6, z 4..6 standing on the floor): the shooter
// at (2, 2) with the pistol (cast 100, sphere 0.05, auto-aim allowed), the target somewhere ahead. A thug's capsule
// is 0.35 wide with its centre 0.9 above the floor; the test difficulty doubles the width for auto-aim.
class XCrosshairCastTest : public XCrosshairCharacterTest
{
protected:
    using V3 = X_Character::V3;
    using M43 = X_Character::M43;

    // The flag is written into the level's dynamic meshes before the level is loaded, so the same
    // room can be tested with a crate that blocks projectiles and with one that lets them pass.
    // The edit is handed on to the character content.
    explicit XCrosshairCastTest(bool crateBlocksProjectiles = true,
                                const charactertest::CharacterContent::Edit& edit = {})
        : XCrosshairCharacterTest(edit),
          m_world(testworld::dynamicBox(), testworld::sampleSharedDB(),
                  [crateBlocksProjectiles](testworld::WrittenWorld& written) {
                      for (levelwriter::DynamicMeshDesc& mesh : written.level.dynamicMeshes) {
                          mesh.flags.projectilesCollide = crateBlocksProjectiles;
                      }
                  })
    {
        // The rooms are built before the crate, whose set-up needs the room it stands in.
        m_rooms.build(&m_world.level(), {0, 1, 0});
        m_crate.init("Crate.DO", m_world.level().getDynamicMeshContainer()->find(std::os("Crate.DO")), roomA(), nullptr,
                     nullptr, nullptr, nullptr, 3.0f);
        initThug(m_shooter, true);
        takeUp(m_shooter, m_shooter.getWeaponArsenal()->getWeaponIDByName("Pistol"));
        // Without this the casts would run to their full length and hit nothing.
        m_shooter.setCrosshairVisible(true);
        initThug(m_target);
    }
    // The AutoAim option is shared by all characters and some rows switch it off, so it is put
    // back for the tests that follow.
    ~XCrosshairCastTest() override { X_Character::setAutoAimOn(true); }

    X_LevelRuntimeRoom* roomA() { return m_rooms.findRoomByName("A"); }
    // Cast from the shooter's centre along +z.
    void castFrom(float x, float z)
    {
        // The character is placed by its feet, while getPosition gives the capsule's centre, so
        // the start has to be read after the placing. It lies 0.9 above the floor.
        m_shooter.placeAt(roomA(), V3(x, 0.0f, z), M43());
        const V3 start = m_shooter.getPosition();
        m_shooter.getCrosshair().place(roomA(), start, start, V3(0.0f, 0.0f, 1.0f));
    }

    // The characters come last and are therefore destroyed first, while the crate, the rooms and
    // the level they stand in still exist.
    testworld::LoadedWorld m_world;
    X_LevelRuntimeRoomContainer m_rooms;
    X_LevelRuntimeDynamicObject m_crate;
    X_Character m_shooter;
    X_Character m_target;
};

TEST_F(XCrosshairCastTest, theCastStopsAtACapsuleAndNamesTheAutoAimTargetItPassesAhead)
{
    struct Row
    {
        const char* what;
        float x, z; // the target's place
        bool dying, autoAimOn, allowed;
        float stop; // where along z the crosshair ends
        bool hitCharacter, autoAimTarget, aimedAt;
    };
    // Ahead, the cast stops at 6 - 0.35 - 0.05 = 5.6: the target's place less the capsule's and
    // the sphere's radius. Otherwise the wall stops it at 10 - 0.05 = 9.95. At x = 2.6 the target
    // is 0.6 beside the line, outside the real reach of 0.35 + 0.05 = 0.4 but inside the doubled
    // 0.7. At x = 4 it is 2 beside it and outside both.
    const Row rows[] = {
        {"straight ahead: stopped at the capsule", 2.0f, 6.0f, false, true, true, 5.6f, true, false, true},
        {"beside the aim, within the enlarged capsule", 2.6f, 6.0f, false, true, true, 9.95f, false, true, false},
        {"beside the aim with AutoAim off", 2.6f, 6.0f, false, false, true, 9.95f, false, false, false},
        {"beside the aim, the weapon allows no auto-aim", 2.6f, 6.0f, false, true, false, 9.95f, false, false, false},
        {"beside and behind the crosshair's start", 2.6f, 1.6f, false, true, true, 9.95f, false, false, false},
        {"a dying body ahead still stops it", 2.0f, 6.0f, true, true, true, 5.6f, false, false, true},
        {"a dying body beside the aim is no target", 2.6f, 6.0f, true, true, true, 9.95f, false, false, false},
        {"far beside the aim", 4.0f, 8.0f, false, true, true, 9.95f, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        m_target.placeAt(roomA(), V3(row.x, 0.0f, row.z), M43());
        // One target serves all the rows, so the mark left by an earlier cast is removed first;
        // otherwise a row expecting false could fail for its predecessor.
        m_target.getProperties().setEnemyAiming(false);
        if (row.dying) {
            m_target.die();
        } else {
            // Undoes the death of an earlier row: the dead flag, the health and the dying state
            // are each set back, and the ASSERT below confirms the result.
            m_target.setDead(false);
            m_target.getProperties().setHealth(m_target.getMaximumHealth());
            m_target.getProperties().setDyingOrDead(false);
        }
        ASSERT_EQ(m_target.isDyingOrDead(), row.dying);
        X_Character::setAutoAimOn(row.autoAimOn);
        m_shooter.getCrosshair().setAutoAimAllowed(row.allowed);
        castFrom(2.0f, 2.0f);

        const X_Crosshair& crosshair = m_shooter.getCrosshair();
        EXPECT_EQ(crosshair.getRoom(), roomA());
        EXPECT_NEAR(crosshair.getPosition().z, row.stop, 2e-3f);
        EXPECT_NEAR(crosshair.getPosition().x, 2.0f, 1e-4f);
        EXPECT_EQ(crosshair.hasHitCharacter(), row.hitCharacter);
        // A character that is hit directly is not reported as an auto-aim target as well: the
        // straight row expects a hit and a null target.
        EXPECT_EQ(crosshair.getAutoAimTarget(), row.autoAimTarget ? &m_target : nullptr);
        EXPECT_EQ(m_target.getProperties().isEnemyAiming(), row.aimedAt);
        EXPECT_FALSE(m_shooter.getProperties().isEnemyAiming()) << "its own capsule is passed over";
        EXPECT_EQ(crosshair.getRoomMembershipCount(), 1);
    }
}

// The end is simply start plus length, 2 + 5 = 7, without taking off the sphere's radius. With
// tests the cast would have stopped at 5.6.
TEST_F(XCrosshairCastTest, aCrosshairThatIsNotVisibleIsPutAtTheEndOfItsCastWithoutTests)
{
    m_target.placeAt(roomA(), V3(2.0f, 0.0f, 6.0f), M43());
    m_shooter.setCrosshairVisible(false);
    // Shortened from the pistol's 100 so that the end lies beyond the target and still inside the
    // room.
    m_shooter.getCrosshair().setDistance(5.0f);
    castFrom(2.0f, 2.0f);
    EXPECT_NEAR(m_shooter.getCrosshair().getPosition().z, 7.0f, 1e-4f) << "through the target's capsule";
    EXPECT_FALSE(m_shooter.getCrosshair().hasHitCharacter());
    EXPECT_FALSE(m_target.getProperties().isEnemyAiming());
}

// A print needs both a request and a hit that differs from the last one printed. A request is used
// up by the next cast, even when that cast prints nothing.
TEST_F(XCrosshairCastTest, theSameHitIsPrintedOnceAndEachRequestLastsOneCast)
{
    m_target.placeAt(roomA(), V3(2.0f, 0.0f, 6.0f), M43());
    m_target.setName("Guard");
    CrosshairDumpText dump;
    X_Crosshair& crosshair = m_shooter.getCrosshair();
    crosshair.requestHitPrinting();
    castFrom(2.0f, 2.0f);
    EXPECT_FALSE(crosshair.isHitPrintingRequested());
    // Requested again, but the hit is the same as before, so this cast must add no second line.
    crosshair.requestHitPrinting();
    castFrom(2.0f, 2.0f);
    castFrom(2.0f, 2.0f); // not requested: nothing printed
    const std::string guard = "Hit Guard (" + std::string(m_target.getActivator().describe().c_str()) + ")\n";
    EXPECT_EQ(dump.text_, guard);

    // With the target gone the same cast reaches the wall. That is a new hit and gets printed; the
    // following one is the same again and appears only because the remembered name is cleared
    // first.
    m_target.removeFromLevel();
    crosshair.requestHitPrinting();
    castFrom(2.0f, 2.0f);
    crosshair.clearLastHitName();
    crosshair.requestHitPrinting();
    castFrom(2.0f, 2.0f);
    EXPECT_EQ(dump.text_, guard + "Hit level\nHit level\n") << "cleared, the same hit is printed again";
}

class XCrosshairPassableCrateTest : public XCrosshairCastTest
{
protected:
    // Same room, same crate and same casts, with projectiles let through, so a different stopping
    // point can come from the flag alone.
    XCrosshairPassableCrateTest() : XCrosshairCastTest(false) {}
};

TEST_F(XCrosshairCastTest, aDynamicObjectBlockingProjectilesStopsTheCast)
{
    m_target.removeFromLevel();
    castFrom(5.0f, 1.0f);
    // The crate's near side is at z = 4, less the sphere's 0.05.
    EXPECT_NEAR(m_shooter.getCrosshair().getPosition().z, 3.95f, 2e-3f);
}

TEST_F(XCrosshairPassableCrateTest, aDynamicObjectThatLetsProjectilesThroughIsPassed)
{
    // The target is taken out so that nothing but the crate or the wall behind it can end the
    // cast.
    m_target.removeFromLevel();
    castFrom(5.0f, 1.0f);
    EXPECT_NEAR(m_shooter.getCrosshair().getPosition().z, 9.95f, 2e-3f);
}

// The skeleton names a bone the thug's mesh lacks as its auto-aim target.
class XCrosshairMissingAimBoneTest : public XCrosshairCastTest
{
protected:
    // Replaces the bone's name in the skeleton's file, so the loading itself succeeds and the gap
    // shows when the target is aimed at.
    XCrosshairMissingAimBoneTest()
        : XCrosshairCastTest(true, [](const std::filesystem::path& root) {
              charactertest::replaceInFile(root / "Skeletons" / "Human.txt", "AutoAimTargetBoneName = Chest",
                                           "AutoAimTargetBoneName = Tail");
          })
    {}
};

// The shooter at (2, 2) facing +z, the camera 1.5 above the floor at z = 1 looking along +z; the point of the
// camera's line nearest the body's camera point is where the cast starts.
void aimFromTheCamera(X_Character& shooter, float cameraPointZ, const X_Character::V3& forward)
{
    // Must be set before the aiming update, which starts its cast from it. The point lies on the
    // camera's line (same x and y), so the cast starts exactly at z = cameraPointZ.
    shooter.setCameraPoint(X_Character::V3(2.0f, 1.5f, cameraPointZ));
    shooter.update2DAiming(X_Character::V3(2.0f, 1.5f, 1.0f), forward);
}

TEST_F(XCrosshairCastTest, theCameraAimGoesToWhatTheCastHitsOrOnPastAHitTooNearItsOrigin)
{
    using V3 = X_Character::V3;
    struct Row
    {
        const char* what;
        bool visible;
        float cameraPointZ;
        V3 forward;
        bool hasTarget;
        V3 target;
        float scaleDistance;
    };
    // The scale distance is measured from the camera at z = 1: 9.95 - 1 = 8.95. In the third row
    // the cast starts at 8.95 and hits after 1, so the target moves to 8.95 + 1.5 = 10.45, behind
    // the wall, while the crosshair and its scale distance stay at the hit.
    const Row rows[] = {
        {"the crosshair not shown yet", false, 3.0f, {0, 0, 1}, false, {}, 0.0f},
        {"the far wall", true, 3.0f, {0, 0, 1}, true, {2.0f, 1.5f, 9.95f}, 8.95f},
        {"a wall 1 from the cast origin: 1.5 along the aim", true, 8.95f, {0, 0, 1}, true, {2.0f, 1.5f, 10.45f}, 8.95f},
        {"no camera direction: the camera's own place", true, 3.0f, {0, 0, 0}, true, {2.0f, 1.5f, 1.0f}, 0.0f},
    };
    m_target.removeFromLevel();
    m_shooter.placeAt(roomA(), V3(2.0f, 0.0f, 2.0f), M43());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        m_shooter.setCrosshairVisible(row.visible);
        aimFromTheCamera(m_shooter, row.cameraPointZ, row.forward);
        EXPECT_EQ(m_shooter.has2DAimTarget(), row.hasTarget);
        if (!row.hasTarget) {
            // Without a target there is no point to compare, and the row's target is an empty
            // value.
            continue;
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(m_shooter.get2DAimTarget()[i], row.target[i], 2e-3f) << i;
        }
        EXPECT_NEAR(m_shooter.getCrosshair().getScaleDistance(), row.scaleDistance, 2e-3f);
    }
    m_shooter.clear2DAimTarget();
    EXPECT_FALSE(m_shooter.has2DAimTarget());
}

// The target stands 0.6 beside the aim, so the cast itself runs on to the wall; the aim must then
// turn to the chest bone instead of following the cast.
TEST_F(XCrosshairCastTest, anAutoAimTargetPassedByTheCameraAimIsAimedAtByItsBone)
{
    m_target.placeAt(roomA(), V3(2.6f, 0.0f, 6.0f), M43());
    m_target.attachToScene();
    m_shooter.placeAt(roomA(), V3(2.0f, 0.0f, 2.0f), M43());
    aimFromTheCamera(m_shooter, 3.0f, V3(0.0f, 0.0f, 1.0f));
    ASSERT_EQ(m_shooter.getCrosshair().getAutoAimTarget(), &m_target);
    ASSERT_TRUE(m_shooter.has2DAimTarget());
    M43 chest;
    m_target.getBoneTransform("Chest", chest, true);
    // The bone's transform is relative to the character, so the character's matrix carries it into
    // the room before the comparison.
    const V3 expected = m_target.getMatrix().transformPoint(chest.t);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(m_shooter.get2DAimTarget()[i], expected[i], 1e-4f) << i;
    }
    EXPECT_GT(m_shooter.get2DAimTarget().y, m_target.getPosition().y) << "the chest, above the capsule's centre";
    m_target.detachFromScene(false);
}

// The crosshair still names the character it passed, since that follows from the capsule. The
// missing bone shows up only later, when the point to aim at is wanted, and then leaves no target
// at all.
TEST_F(XCrosshairMissingAimBoneTest, aTargetWithoutItsAutoAimBoneLeavesNoAimTargetAndPrintsNothing)
{
    m_target.placeAt(roomA(), V3(2.6f, 0.0f, 6.0f), M43());
    m_target.attachToScene();
    m_shooter.placeAt(roomA(), V3(2.0f, 0.0f, 2.0f), M43());
    // Set up just before the aiming, so the empty text speaks for the aiming and not for the
    // set-up.
    CrosshairDumpText dump;
    aimFromTheCamera(m_shooter, 3.0f, V3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(m_shooter.getCrosshair().getAutoAimTarget(), &m_target);
    EXPECT_FALSE(m_shooter.has2DAimTarget());
    EXPECT_EQ(dump.text_, "");
    m_target.detachFromScene(false);
}

TEST_F(XCrosshairCharacterTest, aCastIntoATurnedRoomCarriesThatRoomsFrameBack)
{
    using V3 = X_Crosshair::V3;
    testworld::LoadedWorld world(testworld::fourRooms(), testworld::sampleSharedDB());
    X_LevelRuntimeRoomContainer rooms;
    rooms.build(&world.level(), {0, 1, 0});
    X_LevelRuntimeRoom* a = rooms.findRoomByName("A");
    X_Crosshair crosshair(X_Crosshair::Kind::Player);
    // Longer than both rooms together along this line, so the wall of B ends the cast and not the
    // length.
    crosshair.setDistance(100.0f);
    const V3 start(8.0f, 2.0f, 5.0f);
    crosshair.place(a, start, start, V3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(crosshair.getRoom(), rooms.findRoomByName("B")) << "through the portal into B";
    // The position is in B's own frame, which is turned against A's; the frame transform brings it
    // back to the frame the cast began in. There the wall is at x = 20, less the sphere's 0.05.
    const V3 end = crosshair.getFrameTransform().transformPoint(crosshair.getPosition());
    EXPECT_NEAR(end.x, 19.95f, 2e-3f) << "B's far wall, in A's frame";
    EXPECT_NEAR(end.y, 2.0f, 1e-3f);
    EXPECT_NEAR(end.z, 5.0f, 1e-3f);
    // Turned back toward the cast origin, in B's frame.
    const V3 facing = crosshair.getFrameTransform().rotateDirection(crosshair.getMatrix().R.row[2]);
    EXPECT_NEAR(facing.x, -1.0f, 1e-4f);
    // The crosshair belongs to B alone, although its cast began in A.
    EXPECT_EQ(crosshair.getRoomMembershipCount(), 1);
}

// The auto-aim target stands in the next room, whose frame is turned: its bone is carried back into the shooter's.
TEST_F(XCrosshairCharacterTest, anAutoAimTargetInTheNextRoomIsAimedAtByItsBoneInTheShootersFrame)
{
    using V3 = X_Character::V3;
    using M43 = X_Character::M43;
    testworld::LoadedWorld world(testworld::fourRooms(), testworld::sampleSharedDB());
    X_LevelRuntimeRoomContainer rooms;
    rooms.build(&world.level(), {0, 1, 0});
    X_LevelRuntimeRoom* a = rooms.findRoomByName("A");
    X_LevelRuntimeRoom* b = rooms.findRoomByName("B");
    M43 aToB;
    ASSERT_TRUE(a->getRoomPath(b, aToB));
    // The path between the rooms is given from A to B; the way back for the bone is its inverse,
    // made on a copy because aToB is still needed to place the target.
    M43 bToA = aToB;
    bToA.invert();

    X_Character shooter;
    X_Character target;
    initThug(shooter, true);
    takeUp(shooter, shooter.getWeaponArsenal()->getWeaponIDByName("Pistol"));
    shooter.setCrosshairVisible(true);
    initThug(target);
    shooter.placeAt(a, V3(6.0f, 0.0f, 5.0f), M43());
    // Half a metre beside the line of sight: within the enlarged capsule, clear of the real one.
    target.placeAt(b, aToB.transformPoint(V3(15.0f, 0.0f, 5.5f)), M43(aToB.R, V3(0.0f, 0.0f, 0.0f)));
    target.attachToScene();
    shooter.setCameraPoint(V3(6.0f, 1.5f, 5.0f));
    // The camera looks along +x from x = 4 and the camera point lies on that line at x = 6, so the
    // cast starts there and goes through the portal.
    shooter.update2DAiming(V3(4.0f, 1.5f, 5.0f), V3(1.0f, 0.0f, 0.0f));
    ASSERT_EQ(shooter.getCrosshair().getAutoAimTarget(), &target);
    ASSERT_TRUE(shooter.has2DAimTarget());
    M43 chest;
    target.getBoneTransform("Chest", chest, true);
    // Two steps: the target's matrix takes the bone into B's frame, then bToA takes it into the
    // shooter's. Leaving out the second would compare points of differently turned rooms.
    const V3 expected = bToA.transformPoint(target.getMatrix().transformPoint(chest.t));
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(shooter.get2DAimTarget()[i], expected[i], 1e-3f) << i;
    }
    // Checks the expectation itself: the target was put at x = 15 in A's frame, and the chest must
    // lie within 0.5 of that.
    EXPECT_NEAR(expected.x, 15.0f, 0.5f) << "in the shooter's frame, past the portal";
    // Both characters are released while the rooms and the level still exist.
    target.release();
    shooter.release();
}

} // namespace
