// The weapon set: one gun in one hand, animated by the WS_ messages its character's animations send, spending a
// bullet per shot, asking the projectile service for projectiles from its muzzle when its own animation says so,
// drawn at its gun offset unless hidden or zoomed, and saved with what its arsenal cannot choose again.

#include "weapons/X_WeaponSet.h"

#include "runtime/X_LevelRuntimeRoom.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/support/ForgedNumbers.h"
#include "tests/support/MemoryFileBytes.h"
#include "tests/support/TestWorld.h"
#include "tests/support/TestWorlds.h"
#include "tests/weapons/RecordingProjectiles.h"
#include "tests/weapons/WeaponTestContent.h"
#include "weapons/X_ProjectileMessage.h"
#include "weapons/X_WeaponFactory.h"
#include "weapons/X_WeaponSetMessage.h"

#include "audio/X_AudioMessage.h"
#include "kf2/KF_ObjectAnimationLODs.h"
#include "levelimport/X_LevelDBImportLevel.h"
#include "messages/X_Message.h"
#include "messages/X_MessageNameTable.h"
#include "messages/X_MessageQueue.h"
#include "shareddb/X_SharedDB.h"

#include "O_MemoryFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {
using weapontest::Animation;
using weapontest::Weapon;
using V3 = M_Vector3Template<float>;
using M3 = M_Matrix3Template<float>;
using M43 = M_Matrix4x3Template<float>;

// The message texts in the tests repeat these numbers as literals, such as "WS_Animate( 1 )", so a
// change here has to be carried over to them.
constexpr int kShoot = 1;
constexpr int kEmpty = 2;
// Must stay a number that the gun in weapons() does not define.
constexpr int kMissing = 9;
constexpr int kOwner = 7;

std::vector<Weapon> weapons()
{
    Weapon gun;
    gun.name = "Gun";
    // The shooting animation has 10 frames at 20 per second and so lasts 0.5 s, with its message
    // on frame 2, 0.1 s in. The time steps in the tests are chosen around these two moments. The
    // projectile named must exist in the sample database, because a line naming an unknown one is
    // refused when parsed.
    gun.animations = {
        {kShoot, 10, 20, {{2, "this->P_CreateProjectile( PistolBullet, 2 );"}}},
        {kEmpty, 4, 20, {{0, "this->A_Play3DSound( Weapons, PistolShot, \"\" );"}}},
    };
    return {gun};
}

// The character the set stands with: a sphere in room A.
class Holder final : public X_LevelRuntimeSphereObjectBase
{
public:
    Holder(X_LevelRuntimeRoom* room, const V3& at) : X_LevelRuntimeSphereObjectBase(0.3f, room, at, M3(), 0) {}
    int getClassID() const override { return 73; }
};

// The members are declared in the order they need each other: content before factory, world before
// rooms, and the built rooms before the holder, whose constructor already looks up room A. The
// constructor body then gives the finished set its services and its name.
class XWeaponSetTest : public ::testing::Test
{
protected:
    XWeaponSetTest()
    {
        m_set.init(&m_factory, nullptr, nullptr, &m_projectiles, kOwner);
        // Binds the set's ID to the name that send() puts in front of each line; without it the
        // text could not be resolved to this set.
        m_names.bind(*m_set.getObjectID(), "weapon");
    }

    // A line to the set as a character's animation sends it, with the lag it carries.
    std::optional<std::string> send(const std::string& arguments, float lag = 0.0f)
    {
        // Returns the error's text when the line is refused while being parsed, and nothing when
        // it was sent. Callers can therefore check a refusal and a success through the same
        // result.
        X_MessagePointer message;
        try {
            message.reset(X_Message::parseWithNames(("weapon->" + arguments + ";").c_str(), m_names));
        } catch (O_Exception* e) {
            return std::string(e->getErrorMessage());
        }
        // Messages of other kinds carry no lag and pass through unchanged. For a lagged one even
        // the default of 0 is set, and that 0 replaces the frame's time in the set's next update,
        // so tests that need the animation to move on call update() again.
        if (auto* lagged = dynamic_cast<X_LaggedMessage*>(message.get())) {
            lagged->setLag(X_TimeUpdate(lag, 0.0f, 1.0f));
        }
        X_MessageQueue::send(message.get(), X_ObjectID());
        return std::nullopt;
    }
    void update(float delta)
    {
        // The new time is the old time plus the old step, both read before set() replaces them, so
        // successive updates run on without a gap: after a step of 0.05 the next update starts
        // 0.05 later.
        m_clock.set(delta, m_clock.getTime() + m_clock.getDelta(), 1.0f);
        m_set.update(m_clock, m_holder, m_muzzle.t, m_muzzle.R);
    }
    X_LevelRuntimeRoom* room() const { return m_rooms.findRoomByName("A"); }

    RecordingEngine m_engine;
    weapontest::WeaponContent m_content{weapons()};
    testworld::LoadedWorld m_world{testworld::fourRooms(), testworld::sampleSharedDB()};
    X_LevelRuntimeRoomContainer m_rooms;
    // The comma expression runs build() as part of the member initialisation and then yields true;
    // the flag exists to give the call its place in that order.
    const bool m_roomsBuilt = (m_rooms.build(&m_world.level(), {0, 1, 0}), true); // before the holder stands in A
    X_WeaponFactory m_factory{m_content.weapons(), nullptr};
    RecordingProjectiles m_projectiles{testworld::sampleSharedDB()->getProjectiles()};
    Holder m_holder{room(), V3(2, 1, 3)};
    // Turned by a quarter and placed away from the holder at (2, 1, 3), so a request that took the
    // holder's position or rotation in place of the muzzle's would not match.
    const M43 m_muzzle{0, 0, 1, 0, 1, 0, -1, 0, 0, 2.5f, 1.5f, 3.5f};
    X_TimeUpdate m_clock;
    X_WeaponSet m_set;
    X_MessageNameTable m_names;
};

TEST_F(XWeaponSetTest, aShotSpendsABulletWithItsAnimationAndAnEmptyGunClicks)
{
    struct Row
    {
        const char* name;
        bool mesh;
        int bullets;
        int shooting;
        int empty;
        int bulletsAfter;
        int shotsAfter;
        int animation;
    };
    // A bullet is spent when the gun has both a bullet and the shooting animation. The fourth row
    // has the bullet but not the animation, and neither the bullet count nor the shot count moves.
    const Row rows[] = {
        {"a loaded gun fires", true, 3, kShoot, kEmpty, 2, 1, kShoot},
        {"an empty gun clicks", true, 0, kShoot, kEmpty, 0, 0, kEmpty},
        {"an empty gun without the click plays nothing", true, 0, kShoot, kMissing, 0, 0, X_WeaponSet::kNoAnimation},
        {"a gun without its shooting animation keeps the bullet", true, 1, kMissing, kEmpty, 1, 0,
         X_WeaponSet::kNoAnimation},
        {"a hand without a gun only takes the lag", false, 3, kShoot, kEmpty, 3, 0, X_WeaponSet::kNoAnimation},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Gives back the gun of the row before; the last row relies on this to have an empty hand.
        m_set.releaseMesh();
        if (row.mesh) {
            m_set.setWeapon(0);
            ASSERT_EQ(send("WS_Animate( 1 )"), std::nullopt);
            update(0.05f);
            // The first update uses up the message's lag of 0 and the second one advances the
            // animation by 0.05 s. The time is then above 0, so finding 0 after the shot proves a
            // restart.
            update(0.05f);
            ASSERT_GT(m_set.getAnimationTime(), 0.0f);
        }
        m_set.setBullets(row.bullets);
        // The count of shots runs on through the rows, so each row compares the difference.
        const int shots = m_set.getShotsFired();
        ASSERT_EQ(send("WS_AnimateShooting( " + std::to_string(row.shooting) + ", " + std::to_string(row.empty) + " )",
                       0.25f),
                  std::nullopt);
        EXPECT_EQ(m_set.getBullets(), row.bulletsAfter);
        EXPECT_EQ(m_set.getShotsFired() - shots, row.shotsAfter);
        EXPECT_EQ(m_set.getCurrentAnimation(), row.animation);
        EXPECT_EQ(m_set.getAnimationTime(), 0.0f) << "from its start";
        // The lag is kept with the set until the next update takes it, which is why it can still
        // be read here.
        ASSERT_TRUE(m_set.getMessageLag().isInitialised());
        EXPECT_EQ(m_set.getMessageLag().getDelta(), 0.25f);
    }
}

// The time goes from 0.3 to 0.35 and 0.45, still short of the 0.5 s the animation lasts, and the
// next 0.1 s would reach 0.55. At that point the set drops the animation and returns the time to
// 0; it neither loops nor stays on the last frame.
TEST_F(XWeaponSetTest, anAnimationEndsAtItsLengthAndALagStandsInForOneFrameTime)
{
    m_set.setWeapon(0);
    ASSERT_EQ(send("WS_Animate( 1 )", 0.3f), std::nullopt);
    update(0.05f);
    EXPECT_FLOAT_EQ(m_set.getAnimationTime(), 0.3f) << "the message's lag, not the frame's time";
    EXPECT_FALSE(m_set.getMessageLag().isInitialised());
    update(0.05f);
    EXPECT_FLOAT_EQ(m_set.getAnimationTime(), 0.35f) << "the frame's time again";
    update(0.1f);
    EXPECT_EQ(m_set.getCurrentAnimation(), kShoot) << "10 frames at 20 per second last 0.5 s";
    update(0.1f);
    EXPECT_EQ(m_set.getCurrentAnimation(), X_WeaponSet::kNoAnimation);
    EXPECT_EQ(m_set.getAnimationTime(), 0.0f);

    ASSERT_EQ(send("WS_Animate( 9 )"), std::nullopt);
    EXPECT_EQ(m_set.getCurrentAnimation(), X_WeaponSet::kNoAnimation) << "an animation the mesh lacks plays nothing";
}

TEST_F(XWeaponSetTest, theShootingAnimationAsksForProjectilesFromTheMuzzleAimedThroughTheScopeOnlyWhenBothFlagsAreSet)
{
    struct Row
    {
        bool zoomed;
        bool crosshairFlag;
        bool sniperMode;
    };
    const Row rows[] = {{false, false, false}, {false, true, false}, {true, false, false}, {true, true, true}};
    m_set.setWeapon(0);
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "zoomed " << row.zoomed << ", crosshair flag " << row.crosshairFlag);
        // The recorder keeps the requests of earlier rows, so what counts is the growth.
        const std::size_t before = m_projectiles.getCreateRequests().size();
        m_set.setZoomFlags(row.zoomed, row.crosshairFlag);
        // Filled up again in each row, since without a bullet the empty animation would play and
        // ask for no projectile.
        m_set.setBullets(3);
        ASSERT_EQ(send("WS_AnimateShooting( 1, 2 )"), std::nullopt);
        update(0.5f); // takes the message's lag of 0 in place of the frame's time
        update(0.08f);
        EXPECT_EQ(m_projectiles.getCreateRequests().size(), before) << "frame 2 is 0.1 s in";
        // Takes the animation from 0.08 s to 0.12 s, past frame 2 at 0.1 s. The message is sent
        // once and makes one request for two projectiles, not two requests.
        update(0.04f);
        ASSERT_EQ(m_projectiles.getCreateRequests().size(), before + 1);
        const RecordingProjectiles::CreateRequest& request = m_projectiles.getCreateRequests().back();
        EXPECT_EQ(request.projectileName, "PistolBullet");
        EXPECT_EQ(request.count, 2);
        EXPECT_EQ(request.owner, kOwner);
        EXPECT_EQ(request.room, room());
        // The holder's own position goes along as the valid one, next to the muzzle as the start;
        // the two differ here, so swapping them would fail.
        EXPECT_EQ(request.validPosition, m_holder.getPosition());
        EXPECT_EQ(request.startPosition, m_muzzle.t);
        EXPECT_EQ(request.aim, m_muzzle.R);
        EXPECT_EQ(request.sniperMode, row.sniperMode);
        // Runs the animation past its end at 0.5 s, so that the next row starts with nothing
        // playing.
        update(1.0f);
    }
    m_projectiles.clearLevel();
    EXPECT_TRUE(m_projectiles.getCreateRequests().empty()) << "the level's requests go with its rooms";
}

TEST_F(XWeaponSetTest, aSetWithoutOwnerHandsOnNoOwnerAndALineNamingNoProjectileIsRefusedWhenParsed)
{
    X_WeaponSet loose;
    // An owner of -1 means there is none. The request is expected to carry 0x7fffffff, the largest
    // 32-bit signed number, and not the -1 itself.
    loose.init(&m_factory, nullptr, nullptr, &m_projectiles, -1);
    loose.setWeapon(0);
    m_names.bind(*loose.getObjectID(), "loose");
    X_MessagePointer shot(X_Message::parseWithNames("loose->WS_AnimateShooting( 1, 2 );", m_names));
    loose.setBullets(1);
    X_MessageQueue::send(shot.get(), X_ObjectID());
    m_clock.set(0.2f, 0.0f, 1.0f);
    loose.update(m_clock, m_holder, m_muzzle.t, m_muzzle.R); // the line's lag of 0
    // This second step of 0.2 s is the one that moves the animation, from 0 past the message at
    // 0.1 s.
    loose.update(m_clock, m_holder, m_muzzle.t, m_muzzle.R);
    ASSERT_FALSE(m_projectiles.getCreateRequests().empty());
    EXPECT_EQ(m_projectiles.getCreateRequests().back().owner, 0x7fffffff);

    // The refusal comes from parsing the text, before there is a message to send, so the set never
    // sees such a line.
    const std::optional<std::string> unknown = send("P_CreateProjectile( Snowball, 1 )");
    ASSERT_TRUE(unknown);
    EXPECT_NE(unknown->find("Projectile \"Snowball\" not found from database"), std::string::npos) << *unknown;
    const std::optional<std::string> none = send("P_CreateProjectile( PistolBullet, 0 )");
    ASSERT_TRUE(none);
    EXPECT_NE(none->find("Trying to create invalid amount (0) of projectile \"PistolBullet\""), std::string::npos)
        << *none;
}

TEST_F(XWeaponSetTest, theMeshIsDrawnAtTheGunOffsetUnlessHiddenOrZoomed)
{
    EXPECT_EQ(m_set.getEngineObject(false), nullptr) << "no weapon";
    m_set.setWeapon(0);
    // The offset both turns and shifts, so the order of the product below matters: the gun's
    // offset is applied first and the holder's matrix after it.
    const M43 offset(1, 0, 0, 0, 0, 1, 0, -1, 0, 0.5f, 0.2f, 0.1f);
    m_set.setGunOffset(offset);
    update(0.01f);
    // The sphere around the holder has to reach the shifted gun: the shift of (0.5, 0.2, 0.1) is
    // about 0.548 long, and the margin is added to that.
    EXPECT_FLOAT_EQ(m_set.getRadius(), offset.t.length() + X_WeaponSet::kRadiusMargin);
    EXPECT_EQ(m_set.getRoom(), room());
    P_BaseObject* drawn = m_set.getEngineObject(false);
    ASSERT_EQ(drawn, m_set.getMesh());
    M43 expected;
    expected.multiply(offset, m_holder.getMatrix());
    EXPECT_EQ(drawn->getLocalTransform(), expected);

    ASSERT_EQ(send("WS_Hide( 1 )"), std::nullopt);
    EXPECT_EQ(m_set.getEngineObject(false), nullptr);
    ASSERT_EQ(send("WS_Hide( 0 )"), std::nullopt);
    // The zoom flag hides the mesh by itself; the crosshair flag is not needed for it.
    m_set.setZoomFlags(true, false);
    EXPECT_EQ(m_set.getEngineObject(false), nullptr);
    m_set.setZoomFlags(false, false);
    // Hidden once more on purpose, so that the visibility after the release comes from
    // releaseMesh() and not from the earlier WS_Hide( 0 ).
    ASSERT_EQ(send("WS_Hide( 1 )"), std::nullopt);
    m_set.releaseMesh();
    EXPECT_TRUE(m_set.isVisible()) << "a given-back weapon shows again";
    EXPECT_EQ(m_factory.getMeshCounts(0).inUse, 0);
}

// The chunk the set writes, changed: another version, the fields that version lacks left off its end.
std::vector<unsigned char> asVersion(std::vector<unsigned char> bytes, unsigned version, unsigned dropped)
{
    // The header is 12 bytes long, with the version at byte 4 and the size of the contents at byte
    // 8. The size has to shrink together with the bytes cut off, or the header would promise more
    // than follows. With nothing dropped, just the version changes.
    unsigned size = 0;
    std::memcpy(&size, bytes.data() + 8, 4);
    size -= dropped;
    std::memcpy(bytes.data() + 4, &version, 4);
    std::memcpy(bytes.data() + 8, &size, 4);
    bytes.resize(bytes.size() - dropped);
    return bytes;
}

// Adds the saving and loading of whole sets. Comparing the saved bytes of two sets serves as the
// test for equal state, covering fields that have no getter.
class XWeaponSetChunkTest : public XWeaponSetTest
{
protected:
    // The set in room A at the holder, firing, zoomed through a scope, with a stored gun offset.
    std::vector<unsigned char> savedShooting()
    {
        m_set.setWeapon(0);
        m_set.setGunOffset(M43(M3(), V3(0.3f, 0.1f, 0.2f)));
        m_set.setBullets(4);
        m_set.setZoomFlags(true, true);
        // Checked with EXPECT because ASSERT returns without a value and cannot be used in a
        // function that returns bytes. The shot leaves 3 of the 4 bullets, and the two updates
        // bring the animation to 0.05 s, before its message at 0.1 s, so no projectile has been
        // asked for when the set is saved.
        EXPECT_EQ(send("WS_AnimateShooting( 1, 2 )"), std::nullopt);
        update(0.05f);
        update(0.05f);
        O_MemoryFile file;
        m_set.save(file);
        return bytesOf(file);
    }
    std::vector<unsigned char> saved(X_WeaponSet& set)
    {
        O_MemoryFile file;
        set.save(file);
        return bytesOf(file);
    }
    void load(X_WeaponSet& set, const std::vector<unsigned char>& bytes, X_LevelRuntimeRoomContainer* rooms)
    {
        O_MemoryFile in(bytes.data(), static_cast<unsigned>(bytes.size()));
        set.load(in, rooms);
    }
};

TEST_F(XWeaponSetChunkTest, aSavedSetReadsBackWithItsPlaceOnlyWhereRoomsAreGiven)
{
    const std::vector<unsigned char> bytes = savedShooting();
    X_WeaponSet again;
    again.init(&m_factory, nullptr, nullptr, &m_projectiles, kOwner);
    // The gun has to be in the hand before the load, because a set loaded without one does not get
    // the animation's messages back.
    again.setWeapon(0);
    load(again, bytes, &m_rooms);
    EXPECT_EQ(saved(again), bytes);
    EXPECT_EQ(again.getRoom(), room());
    EXPECT_EQ(again.getBullets(), 3);
    EXPECT_EQ(again.getCurrentAnimation(), kShoot);
    EXPECT_FLOAT_EQ(again.getAnimationTime(), 0.05f);

    X_WeaponSet carried;
    carried.init(&m_factory, nullptr, nullptr, &m_projectiles, kOwner);
    carried.setWeapon(0);
    // Without rooms the saved place is left out, but bullets, shots, gun offset, zoom and the
    // message player's time are still taken over.
    load(carried, bytes, nullptr);
    EXPECT_EQ(carried.getRoom(), nullptr) << "the next level's rooms are not these";
    EXPECT_EQ(carried.getBullets(), 3);
    EXPECT_EQ(carried.getShotsFired(), 1);
    EXPECT_EQ(carried.getGunOffset().t, V3(0.3f, 0.1f, 0.2f));
    EXPECT_TRUE(carried.isZoomed());
    EXPECT_FLOAT_EQ(carried.getMessagePlayer().getTime(), m_set.getMessagePlayer().getTime());
}

TEST_F(XWeaponSetChunkTest, olderVersionsKeepTheFlagsTheyLackAndOthersAreRefusedUnchanged)
{
    const std::vector<unsigned char> bytes = savedShooting();
    struct Row
    {
        const char* name;
        std::vector<unsigned char> chunk;
        bool accepted;
        bool zoomed;
        bool crosshairFlag;
        std::size_t valueAt = 0; // the refused value's byte, for a value no game writes
    };
    std::vector<unsigned char> shortened = bytes;
    // The header still states the full size, so the reader runs out of bytes in the middle of the
    // contents.
    shortened.resize(shortened.size() - 20);
    // Behind the runtime object's chunk: the animation, its time, the bullets, the gun offset (48 bytes), the radius
    // margin, the visible flag and the shots fired.
    std::uint32_t objectSize = 0;
    // The set's own header takes 12 bytes, and the size within the nested chunk's header lies 8
    // bytes further on, at byte 20. Reading it keeps the offsets below right if the runtime
    // object's chunk changes its length.
    std::memcpy(&objectSize, bytes.data() + 12 + 8, 4);
    const std::size_t timeAt = 12 + 12 + objectSize + 4;
    // Skips the time and the bullets, 4 bytes each. The offsets after it follow the same way: 48
    // bytes for the twelve floats of the gun offset, then 4 for the margin and 1 for the visible
    // flag.
    const std::size_t offsetAt = timeAt + 4 + 4;
    const std::size_t marginAt = offsetAt + 48;
    const std::size_t shotsAt = marginAt + 4 + 1;
    const auto with = [&bytes](std::size_t at, auto value) { return forgedAt(bytes, at, value); };
    // The two flags are the last two bytes, zoom before crosshair. Dropping one byte loses the
    // crosshair flag, dropping two loses both, and a lost flag keeps the false of the newly set up
    // target even though the saved set had both on.
    const Row rows[] = {
        {"version 3", bytes, true, true, true},
        {"version 2 keeps the crosshair flag", asVersion(bytes, 2, 1), true, true, false},
        {"version 1 keeps both", asVersion(bytes, 1, 2), true, false, false},
        {"version 0", asVersion(bytes, 0, 0), false, false, false},
        {"version 4", asVersion(bytes, 4, 0), false, false, false},
        {"cut short", shortened, false, false, false},
        {"an animation time beyond any level", with(timeAt, 1.0e30f), false, false, false, timeAt},
        {"a gun offset beyond any level", with(offsetAt + 40, -1.0e30f), false, false, false, offsetAt + 40},
        {"a radius margin no weapon takes", with(marginAt, 0.75f), false, false, false, marginAt},
        {"negative shots fired", with(shotsAt, -1), false, false, false, shotsAt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        X_WeaponSet set;
        set.init(&m_factory, nullptr, nullptr, &m_projectiles, kOwner);
        set.setWeapon(0);
        // Taken after the gun is set and before the load, so a refused chunk can be compared
        // against exactly this state.
        const std::vector<unsigned char> before = saved(set);
        if (!row.accepted) {
            try {
                load(set, row.chunk, &m_rooms);
                ADD_FAILURE() << "read";
            } catch (O_MemoryFileException* e) {
                // For a forged value the message must give its exact position, which shows that
                // this field was refused and not a later one. The other refusals have no such
                // position and need only mention a byte.
                const std::string byte = row.valueAt > 0 ? "at byte " + std::to_string(row.valueAt) + " holds" : "byte";
                EXPECT_NE(std::string(e->getErrorMessage()).find(byte), std::string::npos) << e->getErrorMessage();
            }
            EXPECT_EQ(saved(set), before) << "nothing changed";
            continue;
        }
        load(set, row.chunk, &m_rooms);
        EXPECT_EQ(set.isZoomed(), row.zoomed);
        EXPECT_EQ(set.getCrosshairFlag(), row.crosshairFlag);
        EXPECT_EQ(set.getBullets(), 3);
    }
}

TEST_F(XWeaponSetChunkTest, aHandWithoutAGunReadsAPlayingSetWithoutItsMessages)
{
    const std::vector<unsigned char> bytes = savedShooting();
    X_WeaponSet left;
    left.init(&m_factory, nullptr, nullptr, &m_projectiles, kOwner);
    // There is no mesh to take the messages from, yet the load is accepted and keeps the
    // animation's number and time.
    load(left, bytes, &m_rooms);
    EXPECT_EQ(left.getCurrentAnimation(), kShoot);
    // Given a gun after the load, it plays on with what the load gave its player: no messages.
    left.setWeapon(0);
    const std::size_t requests = m_projectiles.getCreateRequests().size();
    m_clock.set(0.2f, 0.0f, 1.0f);
    left.update(m_clock, m_holder, m_muzzle.t, m_muzzle.R);
    // The saved 0.05 s plus this step of 0.2 s; no lag is pending, so the frame's time counts in
    // full. That passes 0.1 s, where a player with its messages would have asked for projectiles.
    EXPECT_FLOAT_EQ(left.getAnimationTime(), 0.25f);
    EXPECT_EQ(m_projectiles.getCreateRequests().size(), requests) << "frame 2 passed, nothing sent";
}

TEST(XWeaponMessagesTest, argumentsPrintInTheirFormatsAndLongNamesKeepTheirFirstCharacters)
{
    struct Row
    {
        const char* name;
        X_Message* message;
        const char* arguments;
        const char* printed;
    };
    X_WeaponSetMessage_Animate animate;
    X_WeaponSetMessage_AnimateShooting shooting;
    X_WeaponSetMessage_Hide hide;
    X_ProjectileMessage_CreateProjectile create;
    X_ProjectileMessage_CreateProjectileToBone toBone;
    X_AudioMessage_Play3DSound sound;
    // The names are cut to fixed lengths: 27 characters for a projectile, 11 for a bone, 19 and 31
    // for the two parts of a sound's name. Numbers after a cut name must still be read correctly,
    // as the 3 after the long bullet name shows. WS_Hide turns its 5 into a flag and prints 1.
    const Row rows[] = {
        {"WS_Animate", &animate, "3", "3"},
        {"WS_AnimateShooting", &shooting, "1,2", "1,2"},
        {"WS_Hide", &hide, "5", "1"},
        {"P_CreateProjectile", &create, "An_Extremely_Long_Bullet_Name_Indeed, 3", "An_Extremely_Long_Bullet_Na, 3"},
        {"P_CreateProjectileToBone", &toBone, "Pellet, 8, RightHandIndexFinger", "Pellet, 8, RightHandIn"},
        {"A_Play3DSound", &sound,
         "Weapons_And_Other_Things, A_Sound_Of_Exactly_Forty_Characters_Long, Muzzle_Flash_Point",
         "Weapons_And_Other_T, A_Sound_Of_Exactly_Forty_Charac, Muzzle_Flas"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(row.message->getName(), row.name);
        EXPECT_FALSE(row.message->isBroadcastable());
        row.message->parseArguments(row.arguments);
        char printed[256];
        row.message->printArguments(printed, sizeof printed);
        EXPECT_STREQ(printed, row.printed);
    }
    // A message that has not been parsed holds -1 and not 0, since 0 could be taken for an
    // animation's number.
    EXPECT_EQ(X_WeaponSetMessage_Animate().getAnimation(), -1) << "the defaults";
    EXPECT_EQ(X_WeaponSetMessage_AnimateShooting().getEmptyAnimation(), -1);
}

} // namespace
