// Sounds started on what a character carries, a gun in its hand and an item on a bone, are heard at the hand:
// every frame they take the owner's place and turn and the hand's offset on it, as one instance.

#include "tests/audio/Sound3DFixture.h"
#include "tests/weapons/WeaponTestContent.h"

#include "characters/X_SkinItem.h"
#include "characters/X_SkinItemFactory.h"
#include "messages/X_TimeUpdate.h"
#include "runtime/X_LevelRuntimeShapes.h"
#include "shareddb/X_SharedDB.h"
#include "weapons/X_WeaponFactory.h"
#include "weapons/X_WeaponSet.h"

#include <functional>

namespace {
using V3 = M_Vector3Template<float>;
using M3 = M_Matrix3Template<float>;
using M43 = M_Matrix4x3Template<float>;

// The character that carries: a sphere in the level's first room.
class CarriedSoundHolder final : public X_LevelRuntimeSphereObjectBase
{
public:
    CarriedSoundHolder(X_LevelRuntimeRoom* room, const V3& at) : X_LevelRuntimeSphereObjectBase(0.3f, room, at, M3(), 0)
    {}
    int getClassID() const override { return 74; }
};

M43 carriedSoundAt(const V3& offset)
{
    M43 transform;
    transform.t = offset;
    return transform;
}

weapontest::Weapon carriedSoundGun()
{
    weapontest::Weapon gun;
    gun.name = "Gun";
    gun.weaponID = 1;
    gun.inventoryID = 1;
    return gun;
}

// A quarter turn about y: the hand's x becomes the owner's -z, its z the owner's x.
const M3 kTurned(0, 0, -1, 0, 1, 0, 1, 0, 0);

struct CarriedSoundFrame
{
    V3 ownerAt;
    M3 ownerTurn;
    V3 hand;
    V3 heardAt;
};

class XCarriedSoundTest : public Sound3DFixture
{
protected:
    ~XCarriedSoundTest() override
    {
        m_set.release();
        m_item.release();
    }

    // Starts the sound on the carrier after a first frame has put it with its owner, then plays the frames.
    void expectFollows(X_Receiver3DSound& carrier, const std::function<void(const V3&)>& frame)
    {
        const CarriedSoundFrame frames[] = {
            {{2, 1, 3}, M3(), {0.5f, 1, 0}, {2.5f, 2, 3}},
            {{4, 1, 3}, M3(), {0.5f, 1, 0}, {4.5f, 2, 3}},         // the owner walks
            {{4, 1, 3}, M3(), {0, 1.5f, 0.25f}, {4, 2.5f, 3.25f}}, // the hand swings
            {{4, 1, 3}, kTurned, {1, 0.5f, 0}, {4, 1.5f, 2}},      // the owner turns
            {{6, 1, 6}, kTurned, {0, 0, 1}, {7, 1, 6}},            // both at once
        };
        frame(frames[0].hand);
        carrier.play3DSound(*play("Hum"));
        ASSERT_EQ(carrier.getSoundCount(), 1);
        const X_SoundOmni& sound = *carrier.getSounds().getFirstChild();
        for (const CarriedSoundFrame& row : frames) {
            m_holder.place(room(), row.ownerAt, row.ownerTurn);
            frame(row.hand);
            const V3 at = sound.getLocalTransform().t;
            EXPECT_NEAR(at.x, row.heardAt.x, 1e-4f) << "owner at " << row.ownerAt.x << ", " << row.ownerAt.z;
            EXPECT_NEAR(at.y, row.heardAt.y, 1e-4f) << "owner at " << row.ownerAt.x << ", " << row.ownerAt.z;
            EXPECT_NEAR(at.z, row.heardAt.z, 1e-4f) << "owner at " << row.ownerAt.x << ", " << row.ownerAt.z;
            EXPECT_EQ(sound.getRoom(), room());
        }
        EXPECT_EQ(carrier.getSoundCount(), 1) << "carried along, never layered";
        EXPECT_GT(heard(1), 0.0f) << "still playing at the hand";
    }

    CarriedSoundHolder m_holder{room(), V3(2, 1, 3)};
    X_TimeUpdate m_clock{1.0f / 30.0f, 0.0f, 1.0f};
    // A gun of its own: the sample guns' lines name sounds this test's database lacks.
    weapontest::WeaponContent m_gun{{carriedSoundGun()}};
    X_WeaponFactory m_weapons{m_gun.weapons(), m_audio.get()};
    X_SkinItemFactory m_items{testworld::sampleSharedDB()->getSkinItems(), m_audio.get(), nullptr};
    X_WeaponSet m_set;
    X_SkinItem m_item{0, 0, &m_items};
};

TEST_F(XCarriedSoundTest, aGunsSoundFollowsTheHandEveryFrame)
{
    m_set.init(&m_weapons, m_audio.get(), nullptr, nullptr, 1);
    expectFollows(m_set, [this](const V3& hand) {
        m_set.setGunOffset(carriedSoundAt(hand));
        m_set.update(m_clock, m_holder, hand, M3());
    });
}

TEST_F(XCarriedSoundTest, aWornItemsSoundFollowsItsBoneEveryFrame)
{
    m_item.setAttachmentOffset(M43());
    expectFollows(m_item, [this](const V3& hand) {
        m_item.setBoneTransform(carriedSoundAt(hand));
        m_item.update(m_clock, m_holder);
    });
}

} // namespace
