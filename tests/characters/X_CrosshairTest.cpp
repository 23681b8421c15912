// The crosshair's own state: its set-up and release, the mesh's scale against the screen-size limits, its chunk in
// a save game, and what a character's weapon and zoom make of it.

#include "characters/X_Crosshair.h"

#include "characters/X_Character.h"
#include "characters/X_CharacterException.h"
#include "kf2/KF_ObjectAnimation.h"
#include "messages/X_TimeUpdate.h"
#include "tests/characters/ScriptedCharacterInput.h"
#include "tests/characters/ThugSetUp.h"
#include "weapons/X_WeaponArsenal.h"
#include "weapons/X_WeaponInventoryEntry.h"
#include "weapons/X_WeaponSet.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"
#include "O_Random.h"
#include "P_BaseObject.h"

#include <gtest/gtest.h>

#include <string>
#include <typeindex>

namespace {

using charactertest::Outcome;
using charactertest::outcomeOf;
using charactertest::ThugSetUp;
using M3 = M_Matrix3Template<float>;

TEST(XCrosshairTest, createSetsUpASmallProjectileCastAndReleaseForgetsEverything)
{
    X_Crosshair crosshair(4);
    EXPECT_TRUE(crosshair.isActive());
    EXPECT_EQ(crosshair.getKind(), 4);
    EXPECT_EQ(crosshair.getDistance(), 20.0f);
    EXPECT_EQ(crosshair.getRadius(), 0.05f);
    EXPECT_TRUE(crosshair.isSmallProjectile());
    EXPECT_TRUE(crosshair.isVisible());

    P_BaseObject mesh;
    crosshair.setMesh(&mesh);
    crosshair.setRadius(0.2f);
    crosshair.setDistance(40.0f);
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

    crosshair.create(2);
    EXPECT_TRUE(crosshair.isActive());
    EXPECT_EQ(crosshair.getKind(), 2);
    EXPECT_EQ(crosshair.getDistance(), 20.0f);
    EXPECT_EQ(crosshair.getRadius(), 0.05f) << "the weapon's sphere is not kept across a new creation";
    EXPECT_TRUE(crosshair.isSmallProjectile());
}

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

TEST(XCrosshairTest, aSavedCrosshairLoadsBackWithoutItsViewersDistance)
{
    O_MemoryFile file;
    X_Crosshair saved(4);
    setSavedValues(saved);
    saved.save(file);
    file << 77; // what the enclosing chunk writes next

    O_MemoryFile read(file.getData(), file.getSize());
    X_Crosshair loaded;
    loaded.setScaleDistance(12.0f);
    loaded.load(read);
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

TEST(XCrosshairTest, anOlderChunkKeepsHiddenAndUnknownOrShortChunksChangeNothing)
{
    struct Row
    {
        const char* what;
        unsigned version;
        bool whole;            // all the version's values are written
        std::type_index error; // void when the chunk loads
        const char* text;      // part of the refusal's text
    };
    const Row rows[] = {
        {"version 1, without hidden", 1, true, typeid(void), ""},
        {"version 3", 3, true, typeid(X_CharacterException_Version),
         "crosshair chunk at byte 0 has version 3, this game reads versions 1 and 2"},
        {"a short version 2", 2, false, typeid(O_MemoryFileException_ShortRead), "short read"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        O_MemoryFile written;
        written.createChunk(0, row.version);
        written << false << 55.0f << true << 3.0f;
        if (row.whole) {
            written << 9.0f;
            if (row.version > 1) {
                written << false;
            }
        }
        written.closeChunk();

        O_MemoryFile read(written.getData(), written.getSize());
        X_Crosshair crosshair;
        setSavedValues(crosshair);
        crosshair.setVisible(true);
        crosshair.setDistance(7.0f);
        const Outcome outcome = outcomeOf([&] { crosshair.load(read); });
        EXPECT_EQ(outcome.type, row.error) << outcome.text;
        EXPECT_NE(outcome.text.find(row.text), std::string::npos) << outcome.text;
        if (row.error == typeid(void)) {
            EXPECT_FALSE(crosshair.isVisible());
            EXPECT_EQ(crosshair.getDistance(), 55.0f);
            EXPECT_EQ(crosshair.getScreenSizeBackLimit(), 9.0f);
            EXPECT_TRUE(crosshair.isHidden()) << "version 1 does not know whether it was hidden";
            continue;
        }
        EXPECT_TRUE(crosshair.isVisible());
        EXPECT_EQ(crosshair.getDistance(), 7.0f);
        EXPECT_EQ(read.getPosition(), 0u) << "the file is back where the chunk began";
    }
}

class XCrosshairCharacterTest : public ::testing::Test, protected ThugSetUp
{
protected:
    XCrosshairCharacterTest() = default;
    explicit XCrosshairCharacterTest(const charactertest::CharacterContent::Edit& edit) : ThugSetUp(edit) {}

    // The character takes the weapon up as a change of weapon does.
    static void takeUp(X_Character& character, int weaponID)
    {
        X_WeaponArsenal& arsenal = *character.getWeaponArsenal();
        arsenal.getInventoryEntry(weaponID)->addWeapon(weaponID, true);
        arsenal.addAmmo(weaponID, 10);
        character.selectStartWeapon(weaponID);
    }
};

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
    turn.setFromEulerAngles(0.0f, 1.5707964f, 0.0f, 0);
    thug.setOrientation(turn);
    const X_Character::M43& place = thug.getMatrix();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        thug.getProperties().setCrouchingRatio(row.crouching);
        thug.getProperties().setShootDodgeBlend(row.shootDodge);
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

TEST_F(XCrosshairCharacterTest, aZoomedAimSwaysAlongACurveThroughRandomPointsOfTheWeaponsStrength)
{
    X_Character thug;
    initThug(thug);
    takeUp(thug, thug.getWeaponArsenal()->getWeaponIDByName("Pistol"));
    // The pistol: a new point every 0.15 s, up to 500 * 0.0004 = 0.2 either way on each axis.
    constexpr unsigned kSeed = 11;
    O_Random::seed(kSeed);
    float points[4];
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
    const Row rows[] = {
        {0.05f, 0.0f, 0.0f},                                  // the first point is drawn, t = 0
        {0.075f, -0.0625f * points[0], -0.0625f * points[1]}, // halfway
        {0.075f, 0.0f, 0.0f},                                 // the segment ends: the second point
        {0.075f, 0.5625f * points[0] - 0.0625f * points[2], 0.5625f * points[1] - 0.0625f * points[3]},
    };
    for (const Row& row : rows) {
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
              charactertest::replaceInFile(root / "Skins" / "Thug.txt", "CapsuleRadius = 0.35", "CapsuleRadius = 0.2");
          })
    {}
};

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

} // namespace
