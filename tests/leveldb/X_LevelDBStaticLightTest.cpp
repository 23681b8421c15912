/*
 * Checks how spot and point light records turn into engine lights, and how a level finds point
 * lights by key. A record is read from a file or left as constructed, then createEngineLight hands
 * back a new object that the test owns and casts to the expected light class. Colours are
 * multiplied by the record's brightness factor on the way, while angles, range and transform pass
 * through unchanged.
 */
#include "leveldb/X_LevelDBStaticLight.h"
#include "leveldb/X_LevelDBLevel.h"
#include "leveldb/X_LevelDBRoom.h"
#include "leveldb/X_LevelDBStaticPointLight.h"
#include "tests/leveldb/LevelTestSupport.h"
#include "tools/levelwriter/LevelWriter.h"

#include "P_Light.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
using namespace leveltest;
namespace lw = levelwriter;
using V3 = M_Vector3Template<float>;

// A quarter turn about the y axis with the translation 7, 8, 9 in the last three numbers, so an
// identity or a wrongly chosen matrix would show.
const M_Matrix4x3Template<float> kPlace(0, 0, 1, 0, 1, 0, -1, 0, 0, 7, 8, 9);

TEST(XLevelDBStaticLightTest, spotLightsBuildEngineLightsFromTheirRecord)
{
    // Nearly every number differs, so two fields read in the wrong order would be noticed.
    lw::StaticLightDesc desc{{"Lamp", kPlace, {}, 0, ""},
                             M_Matrix3Template<float>(2, 0, 0, 0, 3, 0, 0, 0, 4), // kept, never used
                             {100, 50, 25, 255},
                             11.0f,
                             12.0f,
                             0.25f,
                             0.75f,
                             40.0f,
                             2.0f,
                             {}};
    NamedFile file("lamp.lvl", [&](O_MemoryFile& f) { lw::writeStaticLight(f, desc); });
    X_LevelDBStaticLight record;
    record.read(file.file());
    EXPECT_EQ(record.getExtra1(), 12.0f);
    O_MemoryFile out;
    record.write(out);
    EXPECT_EQ(bytesOf(out), file.bytes()) << "orientation and the two extra floats survive";

    const std::unique_ptr<P_BaseObject> object(record.createEngineLight());
    const auto* light = dynamic_cast<const P_SpotLight*>(object.get());
    ASSERT_NE(light, nullptr);
    // Each component is multiplied by the factor 2: 100, 50, 25, 255 become 200, 100, 50, 510. The
    // result is not clamped to 255.
    EXPECT_EQ(light->getDiffuseColor(), G_FColor(200, 100, 50, 510));
    EXPECT_EQ(light->getInnerAngle(), 0.25f);
    EXPECT_EQ(light->getOuterAngle(), 0.75f);
    EXPECT_EQ(light->getRange(), 40.0f);
    // The record has no field for these numbers; the point light built from a new record below
    // gets the same three.
    EXPECT_EQ(light->getAttenuation(), V3(0.01f, 0.0f, 20.0f));
    EXPECT_EQ(light->getLocalTransform(), kPlace) << "the record's transform, not its orientation";
    EXPECT_FALSE(light->isMatricesValid());
}

TEST(XLevelDBStaticLightTest, aNewLightIsBlackWithAnOpaqueFourthComponent)
{
    X_LevelDBStaticLight spot;
    const std::unique_ptr<P_BaseObject> a(spot.createEngineLight());
    // The fourth component also goes through the multiplication, so 255 here means that a new
    // record's factor is not zero. Casting to a reference throws if the object is of another
    // class, which fails the test.
    EXPECT_EQ(dynamic_cast<P_VirtualLight&>(*a).getDiffuseColor(), G_FColor(0, 0, 0, 255));
    X_LevelDBStaticPointLight point;
    const std::unique_ptr<P_BaseObject> b(point.createEngineLight());
    const auto& pointLight = dynamic_cast<const P_PointLight&>(*b);
    EXPECT_EQ(pointLight.getDiffuseColor(), G_FColor(0, 0, 0, 255));
    EXPECT_EQ(pointLight.getAttenuation(), V3(0.01f, 0.0f, 20.0f));
}

TEST(XLevelDBStaticLightTest, pointLightsAreFoundByTheirIndices)
{
    lw::LevelDesc desc = lw::makeSampleLevel();
    // The sample's own lights are removed so that the keys 5, 0 and 2 are the only ones. They are
    // written out of order, and each range is 3 + key, which ties a found record to its key and
    // not to its position.
    desc.pointLights.clear();
    for (const int key : {5, 0, 2}) {
        desc.pointLights.push_back({key, {"Bulb", kPlace, {}, 1, ""}, {10, 10, 10, 255}, 3.0f + key, 0.5f});
    }
    desc.rooms[1].pointLights = {2, 5, 9};
    NamedFile file("bulbs.lvl", [&](O_MemoryFile& f) { lw::writeLevel(f, desc); });
    X_LevelDBLevel level;
    VerboseCapture quiet;
    level.read(file.file());
    X_LevelDBStaticPointLightContainer& lights = *level.getStaticPointLightContainer();
    for (const int key : {0, 2, 5}) {
        ASSERT_NE(lights.find(key), nullptr) << key;
        EXPECT_EQ(lights.find(key)->getFalloffRange(), 3.0f + key);
    }
    const auto& roomLights = level.getRoomContainer()->find(1)->getStaticPointLights();
    ASSERT_EQ(roomLights.size(), 3u);
    EXPECT_EQ(roomLights[1], lights.find(5));
    // Key 9 does not exist. Its slot stays in the list as null, so the positions match the room's
    // indices and anyone walking the list has to check for null.
    EXPECT_EQ(roomLights[2], nullptr);
    EXPECT_EQ(lights.find(2)->getRoom(), level.getRoomContainer()->find(1));
    const std::unique_ptr<P_BaseObject> bulb(lights.find(0)->createEngineLight());
    // 10 * 0.5 = 5 and 255 * 0.5 = 127.5; the fraction is kept, not rounded.
    EXPECT_EQ(dynamic_cast<const P_PointLight&>(*bulb).getDiffuseColor(), G_FColor(5, 5, 5, 127.5f));
    EXPECT_EQ(bulb->getPosition(), V3(7, 8, 9));
}
} // namespace
