// The death angle of a sample thug dying on room A's flat floor, with its mesh lent by the factory: the
// measurement every half second, the blend toward it, and a skeleton that does not tilt.

#include "characters/X_Character.h"

#include "kf2/KF_Exception.h"
#include "kf2/KF_ObjectAnimation.h"
#include "kf2/KF_VertexAnimationLODs.h"
#include "levelimport/X_LevelDBImportLevel.h"
#include "messages/X_TimeUpdate.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "tests/characters/CharacterTestContent.h"
#include "tests/characters/ThugSetUp.h"
#include "tests/support/TestWorld.h"
#include "tests/support/TestWorlds.h"

#include "O_Exception.h"
#include "P_VirtualObject.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

namespace {

using charactertest::ThugSetUp;

// Where the thug dies: a world, a room of it and a place with a facing.
struct DeathAnglePlace
{
    testworld::WorldDesc world = testworld::dynamicBox();
    const char* room = "A";
    X_Character::V3 position = X_Character::V3(4.0f, 0.0f, 4.0f);
    X_Character::M43 facing;
};

class DeathAngleThug : public ThugSetUp
{
public:
    explicit DeathAngleThug(const charactertest::CharacterContent::Edit& edit = {},
                            DeathAnglePlace place = DeathAnglePlace())
        : ThugSetUp(edit), m_world(std::move(place.world), testworld::sampleSharedDB())
    {
        m_rooms.build(&m_world.level(), {0, 1, 0});
        initThug(m_thug);
        m_thug.placeAt(m_rooms.findRoomByName(place.room), place.position, place.facing);
        m_mesh = m_factory.getMesh(m_thugIndex, 0);
        m_thug.setMesh(m_mesh);
    }
    ~DeathAngleThug()
    {
        m_thug.setMesh(nullptr);
        m_thug.release();
        m_factory.releaseMesh(m_thugIndex, m_mesh);
    }
    DeathAngleThug(const DeathAngleThug&) = delete;
    DeathAngleThug& operator=(const DeathAngleThug&) = delete;

    // One frame of the death angle alone, as the frame runs it after the moves.
    void frame(float delta)
    {
        m_time += delta;
        m_thug.updateDeathAngle(X_TimeUpdate(delta, m_time, 1.0f));
    }

    testworld::LoadedWorld m_world;
    X_LevelRuntimeRoomContainer m_rooms;
    X_Character m_thug;
    KF2::KF_VertexAnimationLODs* m_mesh = nullptr;
    float m_time = 0.0f;
};

TEST(CharacterDeathAngle, aBodyOnAFlatFloorMeasuresEveryHalfSecondAndBlendsOverIt)
{
    DeathAngleThug t;
    t.frame(0.125f);
    EXPECT_EQ(t.m_thug.getDeathAngleBlend(), 0.0f) << "alive: nothing runs";

    t.m_thug.die();
    const float blends[] = {0.25f, 0.5f, 0.75f, 1.0f, 0.0f, 0.25f};
    for (const float blend : blends) {
        t.frame(0.125f);
        EXPECT_FLOAT_EQ(t.m_thug.getDeathAngleBlend(), blend) << "1.0 does not commit, 1.25 does";
        EXPECT_NEAR(t.m_thug.getTargetDeathAngle(), 0.0f, 1.0f) << "a flat floor";
        EXPECT_NEAR(t.m_thug.getDeathTilt(), 0.0f, 1.0f);
    }

    // Settled: nothing runs any more, the tilt stays.
    t.m_thug.setDead(true);
    const float settled = t.m_thug.getDeathAngleBlend();
    t.frame(0.125f);
    EXPECT_EQ(t.m_thug.getDeathAngleBlend(), settled);
}

// A body lying along the 30° ramp or the stairs of the slopes' room tilts by their slope: negative with its head up
// (its facing points up the slope), positive with its head down; lying on the flat floor, it does not tilt.
// The sample death clips keep the body upright, so the skeleton is laid down by hand: the pelvis turned a quarter
// about its side axis puts the head 0.75 ahead of it along the facing and the feet 0.95 behind.
TEST(CharacterDeathAngle, aBodyLyingOnARampOrStairsTiltsByTheirSlopeWithTheSignOfItsFacing)
{
    struct Row
    {
        const char* what;
        X_Character::V3 position;
        float facingX; // the facing along +x or -x
        float angle;
    };
    // The ramp and the stairs rise along +x from x = 2 to 5, over z 1..4 and 11..14.
    const Row rows[] = {
        {"head up the slope", X_Character::V3(3.4f, 1.0f, 2.5f), 1.0f, -30.0f},
        {"head down the slope", X_Character::V3(3.6f, 1.0f, 2.5f), -1.0f, 30.0f},
        {"head up the stairs", X_Character::V3(3.4f, 1.0f, 12.5f), 1.0f, -26.565f},
        {"head down the stairs", X_Character::V3(3.6f, 1.0f, 12.5f), -1.0f, 26.565f},
        {"on the flat floor", X_Character::V3(12.0f, 0.0f, 16.0f), 1.0f, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        DeathAnglePlace place{testworld::slopes(), "Slopes", row.position, X_Character::M43()};
        place.facing.R.row[0] = X_Character::V3(0.0f, 0.0f, -row.facingX);
        place.facing.R.row[2] = X_Character::V3(row.facingX, 0.0f, 0.0f);
        DeathAngleThug t({}, std::move(place));
        P_VirtualObject* pelvis = t.m_mesh->getSkeleton()->findNodeNoCase("Pelvis");
        ASSERT_NE(pelvis, nullptr);
        X_Character::M43 lying = pelvis->getLocalTransform();
        lying.R = X_Character::M3(1, 0, 0, 0, 0, 1, 0, -1, 0);
        pelvis->setLocalTransform(lying);

        t.m_thug.die();
        t.frame(0.125f);
        EXPECT_NEAR(t.m_thug.getTargetDeathAngle(), row.angle, 1.5f);
        for (int i = 0; i < 3; ++i) {
            t.frame(0.125f);
        }
        EXPECT_NEAR(t.m_thug.getDeathTilt(), row.angle, 1.5f) << "fully blended at the half second";
    }
}

TEST(CharacterDeathAngle, aSkeletonWithoutAdjustingNeverTiltsNorAdvances)
{
    DeathAngleThug t([](const std::filesystem::path& root) {
        charactertest::replaceInFile(root / "Skeletons" / "Human.txt", "DeathAngleAdjustingEnabled = 1",
                                     "DeathAngleAdjustingEnabled = 0");
    });
    t.m_thug.die();
    for (int i = 0; i < 6; ++i) {
        t.frame(0.125f);
        EXPECT_EQ(t.m_thug.getDeathAngleBlend(), 0.0f);
        EXPECT_EQ(t.m_thug.getTargetDeathAngle(), 0.0f);
    }
}

TEST(CharacterDeathAngle, boneTransformsStartAtTheCharactersCentreAndAnUnknownBoneIsRefused)
{
    DeathAngleThug t;
    X_Character::M43 head;
    X_Character::M43 untilted;
    t.m_thug.getBoneTransform("Head", head, false);
    t.m_thug.getBoneTransform("hEAD", untilted, true);
    // The thug's capsule runs from 0 to 1.8: its centre lies 0.9 above the skeleton's origin at the feet.
    EXPECT_NEAR(head.t.y, untilted.t.y, 1e-5f);
    EXPECT_GT(head.t.y, 0.0f) << "the head lies above the centre";
    EXPECT_LT(head.t.y, 0.9f + 0.01f);
    try {
        t.m_thug.getBoneTransform("Tail", head, false);
        ADD_FAILURE() << "an unknown bone was found";
    } catch (KF2::KF_Exception_BoneNotFound* error) {
        EXPECT_NE(std::string(error->getErrorMessage()).find("\"Tail\""), std::string::npos)
            << error->getErrorMessage();
    }
}

} // namespace
