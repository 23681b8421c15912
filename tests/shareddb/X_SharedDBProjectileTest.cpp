/*
 * Loads projectiles from the text files in the Projectiles directory and checks their attributes,
 * their repeated blocks and the errors for wrong files. A projectile takes its name from its file,
 * needs one attributes block and one LOD block, and may have message, texture animation and
 * animation set blocks. The container reads the files in its constructor, so a test writes them
 * into a scratch directory beforehand and gets any error from the construction.
 */
#include "shareddb/X_SharedDBProjectile.h"
#include "shareddb/X_SharedDBAnimationSet.h"
#include "tests/shareddb/SharedDBTestSupport.h"

#include "O_Script.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// A complete attributes block that loads without error. Tests append further blocks or swap single
// values in it, so a line changed here can affect the patterns passed to cached() below.
const char* const kProjectileAttributes =
    "[attributes]\n{\nSpeed = 300\nDamage = 25\nRicochetMaximumAngle = 15\nRicochetSpeedMultiplier = 0.5\n"
    "RicochetMinimumSpeed = 50\nRicochetUntilOnGround = 0\nVisibilityMaximumSpeed = 400\nDebris = 2\n"
    "Direction = (0, 0, 1)\nAccuracy = 0.9\nSpeedRandom = 0\nCollisionExplosion = 1\nDelayedExplosion = 0\n"
    "ExplosionDelay = 0\nRandomizeDirection = 0\nRandomizeRotation = 0\nGravityMultiplier = 1\n"
    "SmallProjectile = 0\nUseLookAt = 1\nDamagesCharacter = 1\nItemsToCache = 4\nMeshesToCache = 2\n"
    "DeathCause = 3\nAdultContent = 0\nBloodProjectile = 0\n}\n";

TEST(XSharedDBProjectileTest, projectilesKeepTheirAttributesFramesAndMessagesInOrder)
{
    ScratchDatabase db;
    // Three decal blocks with a texture animation block between the first two. The messages must
    // still be numbered in file order, so index 2 is "three();". The empty LOD block is there
    // because a projectile without one is refused.
    db.write("Projectiles/Grenade.txt",
             std::string(kProjectileAttributes) +
                 "[LOD]\n{\n}\n[decal]\n{\nString = one();\n}\n[textureanimation]\n{\n" +
                 "TextureName = f1\n}\n[decal]\n{\nString = two();\n}\n[decal]\n{\nString = three();\n}\n");
    const X_SharedDBProjectileContainer projectiles("Projectiles");
    const X_SharedDBProjectile& grenade = *projectiles.find("grenade");
    EXPECT_EQ(grenade.getName(), "Grenade");
    EXPECT_FLOAT_EQ(grenade.getSpeed(), 300.0f);
    EXPECT_TRUE(grenade.isDebris());
    EXPECT_TRUE(grenade.isCollisionExplosion());
    // The number 3 in the file becomes the enumerator for cause 3.
    EXPECT_EQ(grenade.getDeathCause(), X_SharedDBProjectile::DeathCause::ProjectileCause3);
    EXPECT_FLOAT_EQ(grenade.getDirection().z, 1.0f);
    ASSERT_EQ(grenade.getDecalMessageCount(), 3);
    EXPECT_EQ(grenade.getDecalMessage(2), "three();");
    // Message kinds that have no block in the file give a count of 0 and not an error.
    EXPECT_EQ(grenade.getSniperMessageCount(), 0);
    EXPECT_EQ(grenade.getCharacterHitMessageCount(), 0);
    EXPECT_EQ(grenade.getTextureAnimationCount(), 1);
    EXPECT_EQ(grenade.getAnimationSet()->getAnimationCount(), 0) << "an empty set without the block";
    // The data directory is the path of the definition file without its extension.
    EXPECT_EQ(grenade.getDataDirectory(), db.path() + "/Projectiles/Grenade");
}

TEST(XSharedDBProjectileTest, aWrongProjectileFails)
{
    struct Row
    {
        const char* name;
        std::string file;
        std::string text;
        bool (*isExpected)(const O_Exception*);
        std::string fragment;
    };
    // One character more than the 27 allowed for a projectile name.
    const std::string longName(28, 'g');
    // Returns valid projectile text with one attribute changed. The key is the part of the line
    // before the first space, so "ItemsToCache = 4" with "-3" becomes "ItemsToCache = -3". The
    // line must occur in the attributes exactly as given, otherwise find() returns npos and
    // replace() throws std::out_of_range.
    const auto cached = [](const std::string& line, const char* count) {
        std::string attributes = kProjectileAttributes;
        const std::string key = line.substr(0, line.find(' '));
        attributes.replace(attributes.find(line), line.size(), key + " = " + count);
        return attributes + "[LOD]\n{\n}\n";
    };
    // The text of the first row is not a well-formed script, yet the name error is expected, so
    // the file name is checked before the content is parsed. The cache counts are tried on both
    // sides of their range: 100001 is the first value above the limit of 100000.
    const Row rows[] = {
        {"name of 28 characters", longName + ".txt", "[broken\n", isA<X_SharedDBException_NameTooLong>,
         "Projectile identifier '" + longName + "' is too long. The limit is 27 characters"},
        {"no mesh", "Grenade.txt", kProjectileAttributes, isA<O_ScriptException_BlockCount>, "[LOD] occurs 0 times"},
        {"no attributes", "Grenade.txt", "[LOD]\n{\n}\n", isA<O_ScriptException_BlockCount>,
         "[attributes] occurs 0 times"},
        {"two animation sets", "Grenade.txt",
         std::string(kProjectileAttributes) + "[LOD]\n{\n}\n[AnimationSet]\n{\n}\n[AnimationSet]\n{\n}\n",
         isA<O_ScriptException_BlockCount>, "[AnimationSet] occurs 2 times"},
        {"a negative cache", "Grenade.txt", cached("ItemsToCache = 4", "-3"),
         isA<X_SharedDBException_ItemsToCacheOutOfRange>,
         "Grenade.txt: ItemsToCache -3 is outside 0 to 100000, defined in block\n[attributes]"},
        {"a cache no pool could hold", "Grenade.txt", cached("ItemsToCache = 4", "100001"),
         isA<X_SharedDBException_ItemsToCacheOutOfRange>, "ItemsToCache 100001 is outside 0 to 100000"},
        {"a negative mesh cache", "Grenade.txt", cached("MeshesToCache = 2", "-1"),
         isA<X_SharedDBException_MeshesToCacheOutOfRange>,
         "Grenade.txt: MeshesToCache -1 is outside 0 to 100000, defined in block\n[attributes]"},
        {"a mesh cache no pool could hold", "Grenade.txt", cached("MeshesToCache = 2", "2147483647"),
         isA<X_SharedDBException_MeshesToCacheOutOfRange>, "MeshesToCache 2147483647 is outside 0 to 100000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The file name differs between rows and the container loads what it finds in the
        // directory, so a file left from an earlier row would spoil the next one.
        ScratchDatabase db;
        db.write(("Projectiles/" + row.file).c_str(), row.text);
        const O_Exception* e = failureOf([] { X_SharedDBProjectileContainer p("Projectiles"); });
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(row.isExpected(e)) << e->getErrorMessage();
        EXPECT_NE(std::string(e->getErrorMessage()).find(row.fragment), std::string::npos) << e->getErrorMessage();
    }
}
} // namespace
