/*
 * Checks how the runtime objects for static spot and point lights behave between a level record
 * and the engine light they carry. LightWorld writes the records into a small test level and
 * builds its rooms, and the tests then create light objects from those records. A table of cases
 * lets the same checks run on both kinds through their common base class: placement, following a
 * move, and the debug flag. Release and the refusal of an unknown room are checked on the spot
 * light alone.
 */
#include "scripting/X_StaticLight.h"

#include "runtime/X_LevelRuntimeRoom.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/support/TestWorld.h"
#include "tests/support/TestWorlds.h"

#include "leveldb/X_LevelDBStaticLight.h"
#include "leveldb/X_LevelDBStaticPointLight.h"
#include "levelimport/X_LevelDBImportLevel.h"

#include "P_BaseObject.h"
#include "P_Light.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {
using namespace testworld;
using M3f = M_Matrix3Template<float>;
using V3f = M_Vector3Template<float>;

constexpr float kPi = 3.14159265358979f;

// The four-room world with a spot light "Lamp" (falloff range 6) and a point light (key 7, "Bulb", falloff
// range 3.5) in room A, turned about y, and a spot light "Stray" in a room the level does not have when asked.
struct LightWorld
{
    // The lambda adds the light records while the world is being constructed, so the level already
    // holds them when the constructor body builds the rooms from it.
    explicit LightWorld(bool withStray = false)
        : world(fourRooms(), sampleSharedDB(), [withStray](WrittenWorld& w) {
              const M3 turn = rotation({0, 1, 0}, kPi / 2);
              levelwriter::StaticLightDesc lamp;
              lamp.object = {"Lamp", frameAt(turn, {2, 8, 3}), M43(), 0, ""};
              lamp.colour = {200, 100, 50, 255};
              lamp.hotspotAngle = 0.4f;
              lamp.falloffAngle = 0.8f;
              lamp.falloffRange = 6.0f;
              w.level.staticLights.push_back(lamp);
              // A room refers to its spot lights by object name but to its point lights by integer
              // key, so this string must match lamp.object.name just as the 7 below must match
              // bulb.key.
              w.level.rooms[0].staticLights.push_back("Lamp");
              levelwriter::PointLightDesc bulb;
              bulb.key = 7;
              bulb.object = {"Bulb", frameAt(turn, {7, 5, 7}), M43(), 0, ""};
              bulb.falloffRange = 3.5f;
              w.level.pointLights.push_back(bulb);
              w.level.rooms[0].pointLights.push_back(7);
              if (withStray) {
                  // The copy differs from Lamp only in name and room index, so a refusal can only
                  // come from the room. Index 42 is far beyond the four rooms, and no room lists
                  // this light.
                  levelwriter::StaticLightDesc stray = lamp;
                  stray.object.name = "Stray";
                  stray.object.roomIndex = 42;
                  w.level.staticLights.push_back(stray);
              }
          })
    {
        rooms.build(&world.level(), {0, 1, 0});
    }

    X_LevelDBStaticLight* spot(const char* name)
    {
        return world.level().getStaticLightContainer()->find(std::os(name));
    }
    X_LevelDBStaticPointLight* point(int key) { return world.level().getStaticPointLightContainer()->find(key); }

    // Members are built in this order and destroyed in reverse. The rooms are built from the
    // world's level, so they must be declared after it and go before it.
    RecordingEngine engine;
    LoadedWorld world;
    X_LevelRuntimeRoomContainer rooms;
};

// Compares element by element with a tolerance, because the expected values come from float
// trigonometry: the cosine of a float quarter turn is about -4e-8, not 0. The trace adds the row
// number to a failure.
void expectRotation(const M3f& actual, const M3f& expected)
{
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        EXPECT_NEAR(actual[r].x, expected[r].x, 1e-5f);
        EXPECT_NEAR(actual[r].y, expected[r].y, 1e-5f);
        EXPECT_NEAR(actual[r].z, expected[r].z, 1e-5f);
    }
}

void staticLightExpectPoint(const V3f& actual, const V3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

// What a test needs of either kind of light, so one table covers both.
struct LightCase
{
    const char* what;
    std::string name;
    float falloffRange;
    V3f position;
    // The row's factory hands ownership to the caller. Plain function pointers are enough because
    // the lambdas in the table capture nothing; whatever they need comes in through the LightWorld
    // argument.
    std::unique_ptr<X_LevelRuntimeSphereObjectBase> (*make)(LightWorld&);
    // This and setDebugDraw downcast without a check, so pass them only an object that the same
    // row's make created.
    P_BaseObject* (*engineLight)(X_LevelRuntimeSphereObjectBase&);
    void (*setDebugDraw)(X_LevelRuntimeSphereObjectBase&, bool);
};

std::vector<LightCase> lightCases()
{
    // Names, ranges and positions repeat what LightWorld writes into the records. Change them in
    // both places, or the placement test compares against stale numbers.
    return {
        {"spot", "Lamp", 6.0f, V3f(2, 8, 3),
         [](LightWorld& w) -> std::unique_ptr<X_LevelRuntimeSphereObjectBase> {
             return std::make_unique<X_StaticLight>(w.rooms, w.spot("Lamp"));
         },
         [](X_LevelRuntimeSphereObjectBase& o) { return static_cast<X_StaticLight&>(o).getEngineLight(); },
         [](X_LevelRuntimeSphereObjectBase& o, bool on) { static_cast<X_StaticLight&>(o).setDebugDraw(on); }},
        {"point", "Bulb", 3.5f, V3f(7, 5, 7),
         [](LightWorld& w) -> std::unique_ptr<X_LevelRuntimeSphereObjectBase> {
             return std::make_unique<X_StaticPointLight>(w.rooms, w.point(7));
         },
         [](X_LevelRuntimeSphereObjectBase& o) { return static_cast<X_StaticPointLight&>(o).getEngineLight(); },
         [](X_LevelRuntimeSphereObjectBase& o, bool on) { static_cast<X_StaticPointLight&>(o).setDebugDraw(on); }},
    };
}

TEST(XStaticLightTest, standsInItsRecordsRoomWithItsEngineLight)
{
    LightWorld w;
    // The same quarter turn about y that LightWorld gives both records, here as a float matrix for
    // comparison with the runtime objects.
    const M3f turn = rotation({0, 1, 0}, kPi / 2);
    for (const LightCase& c : lightCases()) {
        SCOPED_TRACE(c.what);
        auto light = c.make(w);
        EXPECT_FLOAT_EQ(light->getRadius(), c.falloffRange);
        EXPECT_EQ(light->getRoom(), w.rooms.findRoomByName("A"));
        staticLightExpectPoint(light->getPosition(), c.position);
        expectRotation(light->getMatrix().R, turn);
        EXPECT_EQ(std::string(light->getName().c_str()), c.name);
        // Lights neither stop nor sense anything moving through them.
        EXPECT_FALSE(light->sensesContacts());
        EXPECT_FALSE(light->isTouchable());
        EXPECT_TRUE(light->isListedPerRoom());

        // Taken through the kind's own accessor, before the first getEngineObject call. Calling
        // that one earlier would already have moved the engine light, and the check for the origin
        // below would fail.
        P_BaseObject* engineLight = c.engineLight(*light);
        ASSERT_NE(engineLight, nullptr);
        EXPECT_EQ(std::string(engineLight->getName()), c.name);
        // The engine light waits at the origin until it is asked for, and then takes the object's place.
        staticLightExpectPoint(engineLight->getLocalTransform().t, V3f(0, 0, 0));
        // The call returns the very light fetched above and also updates its transform, so the
        // older pointer shows the new place in the next two checks.
        EXPECT_EQ(light->getEngineObject(false), engineLight);
        expectRotation(engineLight->getLocalTransform().R, turn);
        staticLightExpectPoint(engineLight->getPosition(), c.position);
    }
    // Both kinds share a base class, so their class IDs have to differ for code holding only the
    // base to tell them apart.
    EXPECT_NE(X_StaticLight(w.rooms, w.spot("Lamp")).getClassID(),
              X_StaticPointLight(w.rooms, w.point(7)).getClassID());
}

TEST(XStaticLightTest, engineLightFollowsTheMovedObject)
{
    LightWorld w;
    // A tilt of 36 degrees about x, together with the point (4, 3, 6), matches neither record. A
    // light still standing where its record put it would fail both checks.
    const M3f tilt = rotation({1, 0, 0}, kPi / 5);
    for (const LightCase& c : lightCases()) {
        SCOPED_TRACE(c.what);
        auto light = c.make(w);
        light->setInitialPosition(w.rooms.findRoomByName("A"), V3f(4, 3, 6), tilt);
        // The engine light is requested only after the move, since this request is what brings it
        // to the object's current place.
        P_BaseObject* engineLight = light->getEngineObject(false);
        ASSERT_NE(engineLight, nullptr);
        expectRotation(engineLight->getLocalTransform().R, tilt);
        staticLightExpectPoint(engineLight->getPosition(), V3f(4, 3, 6));
    }
}

TEST(XStaticLightTest, debugDrawTouchesOnlyItsOwnFlag)
{
    LightWorld w;
    for (const LightCase& c : lightCases()) {
        SCOPED_TRACE(c.what);
        auto light = c.make(w);
        P_BaseObject* engineLight = c.engineLight(*light);
        ASSERT_NE(engineLight, nullptr);
        // With the low 16 bits all set, switching off must clear bit 0x400 alone and leave 0xFBFF.
        // The second half starts from 0x0011, where switching on must add just that bit and give
        // 0x0411.
        engineLight->setFlags(0xFFFF);
        c.setDebugDraw(*light, false);
        EXPECT_EQ(engineLight->getFlags(), 0xFFFF & ~0x400);
        engineLight->setFlags(0x0011);
        c.setDebugDraw(*light, true);
        EXPECT_EQ(engineLight->getFlags(), 0x0411);
    }
}

TEST(XStaticLightTest, releaseGivesBackEverythingOnce)
{
    LightWorld w;
    X_StaticLight light(w.rooms, w.spot("Lamp"));
    // A scene that holds the engine light must lose it when the light goes, or it would draw freed memory.
    P_SpotLight scene;
    light.getEngineLight()->addTo(&scene);
    // An assertion rather than an expectation: if the light had never been attached, the count of
    // 0 after release would prove nothing.
    ASSERT_EQ(scene.getChildCount(), 1);
    light.release();
    EXPECT_EQ(scene.getChildCount(), 0);
    // After release the object still exists but is empty. Its getters return null instead of old
    // pointers, and it no longer counts as being in a room.
    EXPECT_FALSE(light.isLightInitialised());
    EXPECT_EQ(light.getEngineLight(), nullptr);
    EXPECT_EQ(light.getDBLight(), nullptr);
    EXPECT_EQ(light.getEngineObject(false), nullptr);
    EXPECT_FALSE(light.isInRoom());
    light.setDebugDraw(true); // nothing left to mark
    light.release();          // and nothing to give back twice
}

TEST(XStaticLightTest, lightInARoomTheLevelDoesNotHaveIsRefusedByName)
{
    LightWorld w(true);
    try {
        X_StaticLight stray(w.rooms, w.spot("Stray"));
        // Reached only if the constructor returns normally. The refusal must come from the
        // constructor itself, so that no half-placed light object ever exists.
        FAIL() << "a light outside every room was accepted";
    } catch (X_StaticLightException_NoRoom* e) {
        const std::string text = e->getErrorMessage();
        // The message has to carry both the quoted light name and the index 42 from the record,
        // which together identify the faulty entry.
        EXPECT_NE(text.find("\"Stray\""), std::string::npos) << text;
        EXPECT_NE(text.find("room 42"), std::string::npos) << text;
    }
}

} // namespace
