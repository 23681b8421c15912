#include "projectiles/X_Projectile.h"

#include "projectiles/X_ProjectilePool.h"
#include "weapons/X_ProjectileMessage.h"

#include "audio/X_AudioImplementation.h"
#include "characters/X_Character.h"
#include "effects/X_DecalInterface.h"
#include "effects/X_ParticleSystemImplementation.h"
#include "kf2/KF_ObjectAnimation.h"
#include "kf2/KF_ObjectAnimationLODs.h"
#include "kf2/KF_VertexAnimationLODs.h"
#include "leveldb/X_LevelDBDynamicMesh.h"
#include "levelimport/X_LevelDBImportLevel.h"
#include "messages/X_Message.h"
#include "messages/X_MessageNameTable.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_TimeUpdate.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "scripting/X_LevelItemMessage.h"
#include "scripting/X_LevelRuntimeDynamicObject.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBParticle.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ForgedNumbers.h"
#include "tests/support/MemoryFileBytes.h"
#include "tests/support/SampleCharacters.h"
#include "tests/support/TestWorld.h"
#include "tests/support/TestWorlds.h"
#include "tests/weapons/ProjectileTestSupport.h"
#include "tests/weapons/RecordingProjectiles.h"

#include "O_MemoryFile.h"
#include "O_Random.h"
#include "P_VirtualObject.h"
#include "S_Test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using V3q = M_Vector3Template<float>;
using M3q = M_Matrix3Template<float>;
using M43q = M_Matrix4x3Template<float>;

// Counts the decals projectiles ask for; every decal name is known.
class FlightDecals final : public X_DecalInterface
{
public:
    const X_SharedDBDecal* checkCreateDecal(const X_DecalMessage_CreateDecal&) override { return nullptr; }
    void createDecal(const X_DecalMessage_CreateDecal&, X_LevelRuntimeRoom*,
                     const M_Matrix4x3Template<float>& transform, const X_SharedDBSurfaceMaterial*,
                     const M_Vector3Template<float>&) override
    {
        // The count shows whether an impact left a mark. The transform is overwritten by each
        // call, so lastTransform belongs to the latest decal only.
        ++created;
        lastTransform = transform;
    }

    int created = 0;
    M_Matrix4x3Template<float> lastTransform;
};

// The default block of a flight. It gives the shot one line to send when it strikes a surface,
// which FlightDecals then counts.
const char* const kFlightDecalBlock = "[decal]\n{\nString = this->D_CreateDecal( \"BulletHole\" );\n}\n";

// One projectile of a description written in code, flown through whole frames in a loaded world.
class ProjectileFlight
{
public:
    // animations: those of the record's animation set, by default the ones its flags need. effects: the
    // projectiles get the game's audio and particle systems over the sample content. edit: changes the written
    // level records before they are loaded.
    ProjectileFlight(
        const testworld::WorldDesc& world, const std::map<std::string, std::string>& changes,
        const std::string& blocks = kFlightDecalBlock, const projectiletest::Animations* animations = nullptr,
        bool effects = false, X_LevelItemInterface* levelItems = nullptr,
        const std::function<void(testworld::WrittenWorld&)>& edit = [](testworld::WrittenWorld&) {})
        : m_world(world, testworld::sampleSharedDB(), edit),
          m_descriptions({{"Shot", projectiletest::record(changes, blocks, animations)}})
    {
        // Runs in the constructor's body, when the engine and the loaded world already exist. The
        // pool and its projectile follow at the end, because they need the rooms' engine and the
        // finished services.
        m_rooms.build(&m_world.level(), {0, 1, 0});
        X_ProjectileServices services;
        if (effects) {
            // The highest particle detail, at which every sample effect runs.
            X_SharedDBParticle::setParticleDetailLevel(2);
            X_SharedDB& db = *testworld::sampleSharedDB();
            // These two systems are made only when effects are asked for. Otherwise their pointers
            // stay null, so audio() may be called only on a flight built with effects.
            m_audio = std::make_unique<X_AudioImplementation>(db.getSoundCategories(), db.getMusic());
            m_particles = std::make_unique<X_ParticleSystemImplementation>(
                db.getParticles(), DF_CONTENT_DIR "/data/Particles/Combination.rps", false);
            services.audio = m_audio.get();
            services.particles = m_particles.get();
        }
        services.levelItems = levelItems;
        // Requests and decals always go to the recorders, so that lines of the description can be
        // observed instead of starting real projectiles.
        services.projectiles = &m_requests;
        services.decals = &m_decals;
        m_pool.init(m_descriptions.find("Shot"), services, 1.0f);
        m_projectile = m_pool.allocate();
    }
    ~ProjectileFlight()
    {
        // The frame number and the particle detail are static, and a later test would otherwise
        // start from whatever this flight left behind.
        setGameFrameNumber(1);
        X_SharedDBParticle::setParticleDetailLevel(-1);
    }

    X_Projectile& launch(const V3q& from, const M3q& aim, const V3q& gravity)
    {
        X_LevelRuntimeRoom* room = m_rooms.getRoom(0);
        // The shot starts in room 0, so the start point has to lie there. It is passed both as the
        // start and as the current position, with no owner. Tests that need an owner launch the
        // projectile themselves.
        m_projectile->launch(X_ProjectileInterface::kNoOwner, gravity, room, from, from, aim);
        return *m_projectile;
    }
    // Whole world frames of delta seconds each.
    void fly(int frames, float delta)
    {
        // Stops early once the projectile is finished, so fewer frames may be flown than asked
        // for.
        for (int i = 0; i < frames && !m_projectile->isFinished(); ++i) {
            // A projectile ignores a second update in the same world frame, so each step needs a
            // new number. The counter starts at 10, and the first frame flown is 11.
            setGameFrameNumber(++m_frame);
            m_projectile->update(X_TimeUpdate(delta, m_frame * delta, 1.0f));
        }
    }
    X_Projectile& projectile() { return *m_projectile; }
    const FlightDecals& decals() const { return m_decals; }
    const RecordingProjectiles& requests() const { return m_requests; }
    X_LevelRuntimeRoomContainer& rooms() { return m_rooms; }
    X_LevelDBImportLevel& level() { return m_world.level(); }
    X_ProjectilePool& pool() { return m_pool; }
    X_AudioImplementation& audio() { return *m_audio; }

private:
    RecordingEngine m_engine;
    testworld::LoadedWorld m_world;
    X_LevelRuntimeRoomContainer m_rooms;
    projectiletest::Descriptions m_descriptions;
    // Reads the container of m_descriptions while being initialised, so it must stay declared
    // after it.
    RecordingProjectiles m_requests{m_descriptions.container()};
    FlightDecals m_decals;
    std::unique_ptr<X_AudioImplementation> m_audio;
    std::unique_ptr<X_ParticleSystemImplementation> m_particles;
    // Declared after everything it was handed pointers to, so it is destroyed before the decals,
    // the requests, the audio and the particles.
    X_ProjectilePool m_pool;
    X_Projectile* m_projectile = nullptr;
    int m_frame = 10;
};

// A turn of the aim that sends the description's +z along the direction.
M3q aimAlong(V3q direction)
{
    // Builds three perpendicular unit rows: a sideways one from the world's up, then an up
    // perpendicular to it, and the direction as the third row. For (1, 0, 0) the side is (0, 0,
    // -1) and the up is (0, 1, 0); for (0, 0, 1) the result is the identity.
    direction.normalize();
    V3q side = V3q(0, 1, 0).cross(direction);
    // Straight up or down the cross product vanishes, and normalising it would divide by zero. Any
    // horizontal side will do there, and +x is taken.
    if (side.dot(side) < 1e-6f) {
        side = V3q(1, 0, 0);
    }
    side.normalize();
    const V3q up = direction.cross(side);
    return M3q(side, up, direction);
}

TEST(XProjectileFlightTest, collisionsEndInRicochetsBouncesRestsExplosionsAndStopsWithDecals)
{
    struct Row
    {
        const char* what;
        std::map<std::string, std::string> changes;
        V3q from;
        V3q direction;
        V3q gravity;
        // The frame's length decides which moment is looked at. The grenade at z 8 with speed 5
        // meets the wall at z 10 after about 0.4 s: a frame of 0.5 s ends inside its bounce, and
        // one of 1 s ends after it.
        float frameDelta;
        bool finished;
        int animation;
        int ricochets;
        int decals;
    };
    // Distances and speeds are chosen so that the event falls inside the one frame. The bullet at
    // z 5 with speed 10 needs about 0.5 s to the wall. The grazing one sinks at about 19.6,
    // reaches the floor from height 1 after some 0.05 s near z 6, and at 0.06 s is still short of
    // the wall.
    const Row rows[] = {
        {"a bullet head-on into the wall stops with its decal",
         {{"Speed", "10"}},
         {5, 5, 5},
         {0, 0, 1},
         {},
         1.0f,
         true,
         X_Projectile::kFlight,
         0,
         1},
        {"a fast grazing bullet ricochets off the floor",
         {{"Speed", "100"}},
         {5, 1, 1},
         {0, -0.2f, 1},
         {},
         0.06f,
         false,
         X_Projectile::kBounce,
         1,
         0},
        {"debris lands on the floor and rests",
         {{"Speed", "0"}, {"Debris", "1"}},
         {5, 1, 5},
         {0, 0, 1},
         {0, -10, 0},
         1.0f,
         false,
         X_Projectile::kRest,
         0,
         0},
        {"a waiting grenade rests on the floor",
         {{"Speed", "0"}, {"DelayedExplosion", "1"}, {"ExplosionDelay", "5"}},
         {5, 1, 5},
         {0, 0, 1},
         {0, -10, 0},
         1.0f,
         false,
         X_Projectile::kRest,
         0,
         0},
        {"a waiting grenade bounces off a wall, however slow, and is in its bounce 0.1 s later",
         {{"Speed", "5"}, {"DelayedExplosion", "1"}, {"ExplosionDelay", "5"}},
         {5, 5, 8},
         {0, 0, 1},
         {},
         0.5f,
         false,
         X_Projectile::kBounce,
         1,
         0},
        {"a waiting grenade flies again once its 0.2 s bounce is over",
         {{"Speed", "5"}, {"DelayedExplosion", "1"}, {"ExplosionDelay", "5"}},
         {5, 5, 8},
         {0, 0, 1},
         {},
         1.0f,
         false,
         X_Projectile::kFlight,
         1,
         0},
        {"a collision explosion bursts at the wall",
         {{"Speed", "10"}, {"CollisionExplosion", "1"}},
         {5, 5, 5},
         {0, 0, 1},
         {},
         1.0f,
         true,
         X_Projectile::kExplosion,
         0,
         0},
        {"a big projectile is stopped by a wall without a decal block",
         {{"Speed", "10"}, {"SmallProjectile", "0"}},
         {5, 5, 5},
         {0, 0, 1},
         {},
         1.0f,
         true,
         X_Projectile::kFlight,
         0,
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new flight for each row, since the requests, the decals and the ricochet count would
        // otherwise carry over.
        ProjectileFlight flight(testworld::fourRooms(), row.changes);
        X_Projectile& p = flight.launch(row.from, aimAlong(row.direction), row.gravity);
        flight.fly(1, row.frameDelta);
        EXPECT_EQ(p.isFinished(), row.finished);
        EXPECT_EQ(p.getAnimation(), row.animation);
        EXPECT_EQ(p.getRicochetCount(), row.ricochets);
        EXPECT_EQ(flight.decals().created, row.decals);
        // Whatever the outcome, the projectile must still lie in the room it claims to be in and
        // may not have slipped through a wall or the floor.
        EXPECT_TRUE(p.getRoom()->containsPoint(p.getPosition()));
    }
}

TEST(XProjectileFlightTest, aBulletStopsInTheWallWithItsImpactFrameFacingOut)
{
    ProjectileFlight flight(testworld::fourRooms(), {{"Speed", "10"}});
    X_Projectile& p = flight.launch({5, 5, 5}, M3q(), {});
    flight.fly(1, 1.0f);
    // The impact values read below mean something only after a recorded impact, so the test stops
    // here without one.
    ASSERT_TRUE(p.isFinished());
    ASSERT_TRUE(p.isImpactRecorded());
    const M_Matrix4x3Template<float>& impact = flight.decals().lastTransform;
    EXPECT_NEAR(impact.R.row[1].z, -1.0f, 1e-4f) << "the normal row faces back into the room";
    // The decal sits where the point came to a halt, one radius in front of the wall plane at z
    // 10, and not on the plane itself.
    EXPECT_NEAR(impact.t.z, 10.0f - X_LevelRuntimePointObjectBase::kRadius, 0.05f);
    EXPECT_NEAR(p.getImpactDirection().z, -1.0f, 1e-4f);
    EXPECT_NEAR(p.getAge(), 0.5f, 0.01f) << "the bullet's clock stops at the impact";
}

TEST(XProjectileFlightTest, aCollisionExplosionLastsAsLongAsItsMeshsExplosionAnimation)
{
    // Replaces the default set: the flight holds still, while the explosion's file has a length
    // that can be measured.
    const projectiletest::Animations animations = {{X_Projectile::kFlight, "hold.kf"},
                                                   {X_Projectile::kExplosion, "turn.kf"}};
    ProjectileFlight flight(testworld::fourRooms(), {{"Speed", "10"}, {"CollisionExplosion", "1"}}, kFlightDecalBlock,
                            &animations);
    X_Projectile& p = flight.launch({5, 5, 5}, M3q(), {});
    flight.fly(1, 1.0f);
    ASSERT_EQ(p.getAnimation(), X_Projectile::kExplosion);
    EXPECT_NEAR(p.getAnimationLength(), 2.1f, 1e-4f) << "21 frames at 10 a second";
    EXPECT_FALSE(p.isFinished()) << "burst at about 0.5 s, the explosion runs until 2.6 s";
    flight.fly(1, 1.0f);
    EXPECT_FALSE(p.isFinished());
    // The frames end at 1, 2 and 3 s, and 0.5 s to the burst plus 2.1 s of animation makes 2.6 s.
    // The explosion therefore ends inside the third frame and not before.
    flight.fly(1, 1.0f);
    EXPECT_TRUE(p.isFinished());
}

// The explosion's effects are lines bound to its frames: they go out at their moment inside the frame, with the
// rest of the frame as their lag, from where the projectile burst; a save in between loses none and sends none twice.
TEST(XProjectileFlightTest, theExplosionsFrameLinesAreSentAtTheirMomentAndSurviveASave)
{
    const projectiletest::Animations animations = {
        {X_Projectile::kFlight, "hold.kf"},
        {X_Projectile::kExplosion,
         {"turn.kf", projectiletest::frameMessage(5, "this->P_CreateProjectile( Shot, 3 );")}}};
    ProjectileFlight flight(testworld::fourRooms(), {{"Speed", "10"}, {"CollisionExplosion", "1"}}, kFlightDecalBlock,
                            &animations);
    X_Projectile& p = flight.launch({5, 5, 5}, M3q(), {});
    // The frame ends at 0.8 s, between the burst at about 0.5 s and the line's moment at about 1
    // s, so the save below catches the explosion with its line still pending.
    flight.fly(1, 0.8f);
    ASSERT_EQ(p.getAnimation(), X_Projectile::kExplosion) << "burst at the wall about 0.5 s in";
    EXPECT_TRUE(flight.requests().getCreateRequests().empty()) << "frame 5 of the explosion lies 0.5 s after the burst";

    O_MemoryFile saved;
    p.save(saved);
    // The copy comes from the same pool, so it has the same description and the same animation
    // lines to continue with.
    X_Projectile& loaded = *flight.pool().allocate();
    O_MemoryFile in(saved.getData(), saved.getSize());
    loaded.load(in, flight.rooms());
    // Ends the original, so the request counted below can only come from the loaded copy.
    p.setFinished(true);

    setGameFrameNumber(100);
    // Continues where the save left off: another 0.8 s, ending at 1.6 s, which covers the line's
    // moment.
    loaded.update(X_TimeUpdate(0.8f, 1.6f, 1.0f));
    // A reference to the recorder's list, so the later size check sees anything added by the
    // second update.
    const auto& requests = flight.requests().getCreateRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].count, 3);
    EXPECT_NEAR(requests[0].startPosition.z, loaded.getPosition().z, 1e-5f);
    // Burst at 0.496 s, the line at 0.996 s: 0.604 s of the frame ending at 1.6 s remain.
    EXPECT_NEAR(requests[0].lag, 0.604f, 0.01f);
    setGameFrameNumber(101);
    // At 1.8 s the explosion is still running, so a line sent twice would show up here.
    loaded.update(X_TimeUpdate(0.2f, 1.8f, 1.0f));
    EXPECT_EQ(requests.size(), 1u) << "each frame's line once";
}

TEST(XProjectileFlightTest, aDrawnProjectileBorrowsOneMeshPosedAsItFliesAndGivesItBack)
{
    const projectiletest::Animations animations = {{X_Projectile::kFlight, "turn.kf"}};
    ProjectileFlight flight(testworld::fourRooms(), {{"Speed", "10"}}, kFlightDecalBlock, &animations);
    X_Projectile& p = flight.launch({5, 5, 5}, M3q(), {});
    flight.fly(1, 0.25f);
    const X_ProjectileMeshFactory& meshes = flight.pool().getMeshFactory();
    // The sum counts lent and waiting meshes together, so it stays 1 wherever the one mesh is at
    // the moment.
    ASSERT_EQ(meshes.getLiveCount() + meshes.getFreeCount(), 1) << "the pool's one cached mesh";

    // Asking for the engine object lends the projectile a mesh from the pool's factory and poses
    // it for the current position and animation time.
    auto* mesh = dynamic_cast<KF2::KF_ObjectAnimationLODs*>(p.getEngineObject(true));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(meshes.getLiveCount(), 1);
    EXPECT_NEAR(mesh->getLocalTransform().t.z, p.getPosition().z, 1e-5f);
    // The start at z 5 plus 0.25 s at speed 10 gives 7.5.
    EXPECT_NEAR(mesh->getLocalTransform().t.z, 7.5f, 1e-3f);
    // The turn moves its node from the origin to (1, 2, 3) by its last frame, at 2 s: an eighth of the way at
    // 0.25 s.
    const P_VirtualObject* node = mesh->getLOD(0)->findNodeNoCase("Shot");
    ASSERT_NE(node, nullptr);
    EXPECT_NEAR(node->getLocalTransform().t.x, 0.125f, 1e-3f);

    // Drawn again before it was given back (a second view of the same frame): still the one mesh.
    EXPECT_EQ(p.getEngineObject(true), mesh);
    EXPECT_EQ(meshes.getLiveCount(), 1);
    p.releaseEngineObject();
    EXPECT_EQ(meshes.getLiveCount(), 0);

    // Two drawn at once: the factory clones a second mesh and keeps both.
    X_Projectile& other = *flight.pool().allocate();
    // Both shots must be live at the same time, since a mesh given back in between would simply be
    // lent again.
    other.launch(X_ProjectileInterface::kNoOwner, {}, flight.rooms().getRoom(0), {5, 5, 6}, {5, 5, 6}, M3q());
    P_BaseObject* first = p.getEngineObject(true);
    P_BaseObject* second = other.getEngineObject(true);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(meshes.getLiveCount(), 2);
    p.releaseEngineObject();
    other.releaseEngineObject();
    // The cloned mesh is not thrown away when it comes back: both now wait, and the peak remembers
    // that two were lent at once.
    EXPECT_EQ(meshes.getFreeCount(), 2);
    EXPECT_EQ(meshes.getPeakLive(), 2);

    // A finished projectile is not drawn.
    p.setFinished(true);
    EXPECT_EQ(p.getEngineObject(true), nullptr);
    EXPECT_EQ(meshes.getLiveCount(), 0);
}

TEST(XProjectileFlightTest, aProjectileTooFastToBeSeenIsNotDrawn)
{
    // The speed of 10 lies just above the description's limit of 9, so the shot counts as
    // invisible, and asking for its engine object lends no mesh.
    ProjectileFlight flight(testworld::fourRooms(), {{"Speed", "10"}, {"VisibilityMaximumSpeed", "9"}});
    X_Projectile& p = flight.launch({5, 5, 5}, M3q(), {});
    flight.fly(1, 0.1f);
    EXPECT_FALSE(p.isVisible());
    EXPECT_EQ(p.getEngineObject(true), nullptr);
    EXPECT_EQ(flight.pool().getMeshFactory().getLiveCount(), 0);
}

TEST(XProjectileSetUpTest, aDescriptionItCannotFlyIsRefusedNamingIt)
{
    // No ProjectileFlight is built here, so the test has to provide the engine that the pool's
    // meshes need.
    RecordingEngine engine;
    struct Row
    {
        const char* what;
        std::map<std::string, std::string> changes;
        std::string blocks;
        std::function<bool(const O_Exception*)> isExpected;
        const char* text;
        // The animation set; null: the one the flags need.
        const projectiletest::Animations* animations = nullptr;
    };
    const auto missingAnimation = [](const O_Exception* e) {
        return dynamic_cast<const X_ProjectileException_AnimationNotDefined*>(e) != nullptr;
    };
    const projectiletest::Animations none;
    // This file holds a single frame, which counts as too short to be a flight and is refused with
    // the same message as a missing one.
    const projectiletest::Animations oneFrameFlight = {{0, "tick.kf"}};
    // Each of these three sets leaves out one index: 1 is the bounce, 2 the explosion, 3 the rest.
    // The number in the refusal must be the one left out.
    const projectiletest::Animations noBounce = {{0, "hold.kf"}, {2, "hold.kf"}, {3, "hold.kf"}};
    const projectiletest::Animations noExplosion = {{0, "hold.kf"}, {1, "hold.kf"}, {3, "hold.kf"}};
    const projectiletest::Animations noRest = {{0, "hold.kf"}, {1, "hold.kf"}, {2, "hold.kf"}};
    // Serves two rows. A collision explosion is refused for index 2 although 1 is missing too, so
    // it needs no bounce, and debris is refused for index 3 although 1 and 2 are missing as well.
    const projectiletest::Animations flightOnly = {{0, "hold.kf"}};
    const Row rows[] = {
        {"debris without gravity could never fall again",
         {{"Debris", "1"}, {"GravityMultiplier", "0"}},
         "",
         [](const O_Exception* e) {
             return dynamic_cast<const X_ProjectileException_NoGravityInDebrisProjectile*>(e) != nullptr;
         },
         "Projectile \"Shot\": Debris projectile can't have 0 gravity multiplier"},
        {"a texture animation the mesh does not have",
         {},
         "[textureanimation]\n{\nTextureName = Rust\n}\n",
         [](const O_Exception* e) {
             return dynamic_cast<const X_ProjectileException_InvalidTextureName*>(e) != nullptr;
         },
         "TextureName \"Rust\" in [textureanimation] not found from the mesh of projectile \"Shot\""},
        // A name from the record is repeated with its unprintable bytes escaped.
        {"a texture animation named with control bytes",
         {},
         "[textureanimation]\n{\nTextureName = Ru\x1b[2Jst\xff\n}\n",
         [](const O_Exception* e) {
             return dynamic_cast<const X_ProjectileException_InvalidTextureName*>(e) != nullptr;
         },
         "TextureName \"Ru\\x1b[2Jst\\xff\" in [textureanimation] not found from the mesh of projectile \"Shot\""},
        {"no flight at all",
         {},
         "",
         missingAnimation,
         "Animation index 0, obligatory for projectile \"Shot\" was not defined or shorter than maximum frame length",
         &none},
        {"a flight of one frame",
         {},
         "",
         missingAnimation,
         "Animation index 0, obligatory for projectile \"Shot\" was not defined or shorter than maximum frame length",
         &oneFrameFlight},
        {"a delayed explosion without its bounce",
         {{"DelayedExplosion", "1"}},
         "",
         missingAnimation,
         "Animation index 1, obligatory for projectile \"Shot\" was not defined or shorter than maximum frame length",
         &noBounce},
        {"a delayed explosion without its explosion",
         {{"DelayedExplosion", "1"}},
         "",
         missingAnimation,
         "Animation index 2, obligatory for projectile \"Shot\" was not defined or shorter than maximum frame length",
         &noExplosion},
        {"a collision explosion without its explosion",
         {{"CollisionExplosion", "1"}},
         "",
         missingAnimation,
         "Animation index 2, obligatory for projectile \"Shot\" was not defined or shorter than maximum frame length",
         &flightOnly},
        {"a delayed explosion without its rest",
         {{"DelayedExplosion", "1"}},
         "",
         missingAnimation,
         "Animation index 3, obligatory for projectile \"Shot\" was not defined or shorter than maximum frame length",
         &noRest},
        {"debris without its rest",
         {{"Debris", "1"}},
         "",
         missingAnimation,
         "Animation index 3, obligatory for projectile \"Shot\" was not defined or shorter than maximum frame length",
         &flightOnly},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Declared before the pool, so the description outlives the pool that was given a pointer
        // to it.
        const projectiletest::Descriptions descriptions(
            {{"Shot", projectiletest::record(row.changes, row.blocks, row.animations)}});
        X_ProjectilePool pool;
        try {
            // The description is examined while the pool is initialised, before any projectile can
            // be allocated from it.
            pool.init(descriptions.find("Shot"), nullptr, nullptr, 1.0f);
            ADD_FAILURE() << "accepted";
        } catch (O_Exception* e) {
            EXPECT_TRUE(row.isExpected(e));
            EXPECT_EQ(std::string(e->getErrorMessage()), row.text);
            EXPECT_EQ(std::string(e->getErrorMessage()).find('\x1b'), std::string::npos) << "a raw control byte";
        }
        // A refused set-up leaves the pool uninitialised and empty, with neither projectiles nor
        // meshes kept from the attempt.
        EXPECT_FALSE(pool.isInitialised());
        EXPECT_EQ(pool.getFreeCount() + pool.getMeshFactory().getFreeCount(), 0);
    }
}

// Thugs of the sample skins standing in the wide room, in the scene so that their skins can be hit. A bone's
// skin is a small triangle at its origin facing along z: a shot along +z just beside the origin crosses it.
class ThugsInFlight
{
public:
    // Only a reference is kept, so the flight must outlive this object. Declaring the thugs after
    // the flight ensures it.
    explicit ThugsInFlight(ProjectileFlight& flight) : m_flight(flight) {}
    // Takes the characters out while the flight's rooms and engine still exist, which holds
    // because locals are destroyed in reverse order.
    ~ThugsInFlight()
    {
        for (X_Character* thug : {&m_shooter, &m_target, &m_behind}) {
            thug->release();
        }
    }

    void place()
    {
        // The target stands at x 10, z 6, with the third thug on the same line at z 1.5. A shot
        // starting 2.5 before the target thus begins between the two, flying away from the one
        // behind. The shooter stands off to the side at x 3.
        X_LevelRuntimeRoom* room = m_flight.rooms().getRoom(0);
        m_sample.place(m_shooter, "Shooter", room, V3q(3, 0.95f, 2));
        m_sample.place(m_target, "Target", room, V3q(10, 0.95f, 6));
        m_sample.place(m_behind, "Behind", room, V3q(10, 0.95f, 1.5f));
        for (X_Character* thug : {&m_shooter, &m_target, &m_behind}) {
            thug->attachToScene();
        }
    }
    P_VirtualObject& node(X_Character& thug, const char* bone)
    {
        // The result of the search is dereferenced at once, so the bone must exist in the sample
        // skeleton.
        return *thug.getMesh()->getSkeleton()->findNodeNoCase(bone);
    }
    // Where a shot along +z crosses the bone's skin.
    V3q onBone(X_Character& thug, const char* bone)
    {
        M43q world;
        thug.getObjectWorldTransform(node(thug, bone), world);
        return world.t + V3q(0.005f, 0.005f, 0.0f);
    }
    // The object number is what a launch takes as its owner and what the recorded requests name.
    int number(const X_Character& thug) const { return thug.getActivator().getObjectNumber(); }

    X_Character& shooter() { return m_shooter; }
    X_Character& target() { return m_target; }
    X_Character& behind() { return m_behind; }

private:
    ProjectileFlight& m_flight;
    SampleCharacters m_sample;
    X_Character m_shooter;
    X_Character m_target;
    X_Character m_behind;
};

TEST(XProjectileFlightTest, aShotHitsTheFirstCharacterOnItsPathOnTheBoneItCrossesButNeverItsOwner)
{
    struct Row
    {
        const char* what;
        std::map<std::string, std::string> changes;
        const char* bone;
        float depth;      // from the front of the bone's box to its joint
        // Firing as the target itself shows that a shot passes its own owner and flies on to the
        // wall.
        bool fromShooter; // else fired by the target itself
        bool projectileCollisions;
        float damage; // the target's loss
        bool finished;
    };
    // With a damage of 10, the head row expects 30, three times the plain amount, and the pelvis
    // row exactly 10. Rows expecting 0 still finish, because the shot ends in the wall.
    const Row rows[] = {
        {"a bullet in the head takes the head's multiple", {}, "Head", 0.11f, true, true, 30.0f, true},
        {"a bullet in the pelvis the plain damage", {}, "Pelvis", 0.15f, true, true, 10.0f, true},
        {"the target's own shot passes it", {}, "Head", 0.11f, false, true, 0.0f, true},
        {"a shot that hurts no character passes", {{"DamagesCharacter", "0"}}, "Head", 0.11f, true, true, 0.0f, true},
        {"a character without projectile collisions is passed", {}, "Head", 0.11f, true, false, 0.0f, true},
        {"a delayed explosive hurts and flies on",
         {{"DelayedExplosion", "1"}, {"ExplosionDelay", "100"}},
         "Head",
         0.11f,
         true,
         true,
         30.0f,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A damage the thug survives even in the head.
        std::map<std::string, std::string> changes = row.changes;
        changes["Damage"] = "10";
        // Adds a line that is sent when a character is hit. The request it makes carries an owner,
        // which tells who owned the projectile at that moment.
        ProjectileFlight flight(testworld::wideRoom(20.0f), changes,
                                std::string(kFlightDecalBlock) +
                                    "[characterhit]\n{\nString = this->P_CreateProjectile( Shot, 1 );\n}\n");
        ThugsInFlight thugs(flight);
        thugs.place();
        thugs.target().setProjectileCollisions(row.projectileCollisions);
        // Health is compared before and after, so the test does not depend on how much a sample
        // thug starts with.
        const float health = thugs.target().getHealth();
        const float behindHealth = thugs.behind().getHealth();
        // Starts 2.5 in front of the bone on the line through its skin, so flying along +z is
        // enough to cross it.
        const V3q from = thugs.onBone(thugs.target(), row.bone) - V3q(0, 0, 2.5f);
        const int owner = thugs.number(row.fromShooter ? thugs.shooter() : thugs.target());
        X_Projectile& p = flight.projectile();
        // Launched directly on the projectile, because the flight's own launch always passes no
        // owner.
        p.launch(owner, {}, flight.rooms().getRoom(0), from, from, M3q());
        flight.fly(1, 1.0f);

        EXPECT_NEAR(health - thugs.target().getHealth(), row.damage, 1e-3f);
        EXPECT_EQ(p.isFinished(), row.finished);
        EXPECT_EQ(p.hasHitCharacter(), row.damage > 0.0f);
        if (row.finished) {
            // What is not hit flies on to the wall at z 10; a bullet that hits stops at the skin, the front of the
            // bone's box.
            const float stop =
                row.damage > 0.0f ? from.z + 2.5f - row.depth : 10.0f - X_LevelRuntimePointObjectBase::kRadius;
            EXPECT_NEAR(p.getPosition().z, stop, 0.05f);
        }
        // Only a shot that both hurts and ends at the body leaves a decal and sends the hit line.
        if (row.damage > 0.0f && row.finished) {
            EXPECT_EQ(flight.decals().created, 1);
            ASSERT_EQ(flight.requests().getCreateRequests().size(), 1u);
            EXPECT_EQ(flight.requests().getCreateRequests()[0].owner, thugs.number(thugs.target()))
                << "what the hit lines make belongs to the victim";
            // The owner changes to the victim just while the hit lines are sent and is then put
            // back. Without that, later effects of the bullet would be credited to the one it
            // struck.
            EXPECT_EQ(p.getOwner(), owner) << "the shooter owns the spent bullet again";
            const V3q& impulse = thugs.target().getProperties().getHitImpulse();
            EXPECT_NEAR(impulse.z, -1.0f, 1e-4f) << "thrown back towards the shooter";
            EXPECT_NEAR(impulse.y, 0.0f, 1e-4f);
        } else {
            // This covers the delayed explosive as well: it took health, but while it flies on it
            // makes no request from the hit line.
            EXPECT_TRUE(flight.requests().getCreateRequests().empty());
        }
        if (!row.finished) {
            // Bounced back off the skin along its path at half speed, it crosses the thug behind, whom it may no
            // longer hurt, and comes off the wall at z 0.
            EXPECT_LT(p.getMotion().getVelocity().z, 0.0f);
            EXPECT_LT(p.getPosition().z, from.z);
            // Another half second carries it back past the thug behind and on to the region of the
            // wall at z 0.
            flight.fly(1, 0.5f);
            EXPECT_LT(p.getPosition().z, 1.0f);
            EXPECT_EQ(thugs.behind().getHealth(), behindHealth) << "one character per launch";
        }
    }
}

TEST(XProjectileFlightTest, aDeadBodyIsSoughtAroundItsMidpointBoneNotItsStandingCapsule)
{
    for (const bool dead : {false, true}) {
        SCOPED_TRACE(dead ? "dead" : "alive");
        ProjectileFlight flight(testworld::wideRoom(20.0f), {{"Damage", "10"}});
        ThugsInFlight thugs(flight);
        thugs.place();
        // The body lies 1.5 to the side of where it stood, beyond its standing sphere of 0.9.
        P_VirtualObject& pelvis = thugs.node(thugs.target(), "Pelvis");
        pelvis.accessLocalTransform().t += V3q(1.5f, 0.0f, 0.0f);
        // The node was moved by writing its local transform directly, so the cached matrices have
        // to be dropped. Otherwise the aim below and the hit test could still use the old place.
        pelvis.invalidateMatrices();
        thugs.target().getProperties().setDyingOrDead(dead);
        // Taken after the bone was moved, so both shots are aimed at the displaced pelvis and not
        // at where the body stood.
        const V3q from = thugs.onBone(thugs.target(), "Pelvis") - V3q(0, 0, 2.5f);
        flight.projectile().launch(X_ProjectileInterface::kNoOwner, {}, flight.rooms().getRoom(0), from, from, M3q());
        flight.fly(1, 1.0f);
        // The same shot gives opposite results. The living thug is sought around its standing
        // place, which the path misses by more than the 0.9 radius, while the dead one is sought
        // around the moved bone and is hit.
        EXPECT_EQ(flight.projectile().hasHitCharacter(), dead);
        // A hit stops at the front of the pelvis' box, 0.15 before its joint.
        EXPECT_NEAR(flight.projectile().getPosition().z,
                    dead ? from.z + 2.5f - 0.15f : 10.0f - X_LevelRuntimePointObjectBase::kRadius, 0.05f);
    }
}

TEST(XProjectileFlightTest, theDescriptionsDeathCauseChoosesTheDeathOfTheCharacterItKills)
{
    struct Row
    {
        const char* cause;
        std::vector<int> deaths; // the death animations the cause may choose; none keeps the one it had
    };
    // Several numbers mean that any of them is acceptable. The empty list for cause 3 means that
    // the death animation set beforehand must survive the kill.
    const Row rows[] = {{"1", {4, 9}}, {"2", {5, 10}}, {"3", {}}, {"0", {0, 1, 2, 3}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cause);
        ProjectileFlight flight(testworld::wideRoom(20.0f), {{"Damage", "10000"}, {"DeathCause", row.cause}});
        ThugsInFlight thugs(flight);
        thugs.place();
        // A number that appears in none of the rows, so a changed value can be told from one left
        // alone.
        thugs.target().getProperties().setDeathAnimation(77);
        // Aimed at the pelvis, which takes the plain damage. At 10000 the thug dies with that one
        // hit.
        const V3q from = thugs.onBone(thugs.target(), "Pelvis") - V3q(0, 0, 2.5f);
        flight.projectile().launch(X_ProjectileInterface::kNoOwner, {}, flight.rooms().getRoom(0), from, from, M3q());
        flight.fly(1, 1.0f);
        ASSERT_TRUE(thugs.target().isDyingOrDead());
        const int death = thugs.target().getProperties().getDeathAnimation();
        if (row.deaths.empty()) {
            EXPECT_EQ(death, 77);
        } else {
            EXPECT_NE(std::find(row.deaths.begin(), row.deaths.end(), death), row.deaths.end()) << death;
        }
    }
}

TEST(XProjectileFlightTest, theSoundAndEffectLinesOfADescriptionSetUpAndAreSentAtTheImpact)
{
    const char* const lines[] = {
        "this->A_Play3DSound( Weapons, PistolShot, \"\" );",
        "this->A_PlayFloating3DSound( Weapons, PistolShot, \"\" );",
        "this->A_StopAll3DSounds( \"\" );",
        "this->PS_StartEffect( \"BloodSplash\", \"\" );",
        "this->PS_StopAllEmissions( \"\" );",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        // Held by pointer so that the flight can be built inside the assertion and still be used
        // after it.
        std::unique_ptr<ProjectileFlight> flight;
        // The flight is built without effects, so no audio or particle system is handed over. The
        // lines must set up, and later be sent, all the same.
        ASSERT_NO_THROW(flight = std::make_unique<ProjectileFlight>(
                            testworld::fourRooms(), std::map<std::string, std::string>{{"Speed", "10"}},
                            std::string("[decal]\n{\nString = ") + line + "\n}\n"));
        X_Projectile& p = flight->launch({5, 5, 5}, M3q(), {});
        ASSERT_NO_THROW(flight->fly(1, 1.0f));
        EXPECT_TRUE(p.isFinished()) << "stopped in the wall, its line sent";
    }
}

// With the game's audio and particle systems: the impact lines start an effect and two sounds on the shot. The
// finished shot waits for its effect to die out; given back to its pool, its attached sound stops while the
// floating one plays on. A save made while they run brings them back on the loaded shot.
TEST(XProjectileFlightTest, aShotsEffectsAndSoundsRunWithItSaveWithItAndEndWithIt)
{
    // Comes before the flight, whose constructor creates the audio system that plays the sounds
    // below.
    S_Test::useManualMixing(2, 8000);
    // Three blocks of the same kind with one line each. All of them are sent at the single impact.
    const std::string impact = "[decal]\n{\nString = this->PS_StartEffect( Spark, \"\" );\n}\n"
                               "[decal]\n{\nString = this->A_Play3DSound( World, Impact, \"\" );\n}\n"
                               "[decal]\n{\nString = this->A_PlayFloating3DSound( World, DoorOpen, \"\" );\n}\n";
    ProjectileFlight flight(testworld::fourRooms(), {{"Speed", "10"}}, impact, nullptr, true);
    X_AudioImplementation& audio = flight.audio();
    X_Projectile& p = flight.launch({5, 5, 5}, M3q(), {});
    // The wall at about 0.5 s: the unseen spark lives on until its invisible timeout, a second later.
    flight.fly(1, 0.6f);
    ASSERT_TRUE(p.isFinished()) << "stopped in the wall";
    ASSERT_EQ(p.getCount(), 1) << "the spark";
    ASSERT_EQ(p.getSoundCount(), 1) << "the attached impact";
    ASSERT_EQ(audio.getFloatingSounds().getChildCount(), 1);
    // Being finished and being releasable are different states: the shot has stopped, but its pool
    // may take it back only after the spark is gone.
    EXPECT_FALSE(p.canBeReleased()) << "the spark still flies";

    O_MemoryFile saved;
    p.save(saved);
    X_Projectile& loaded = *flight.pool().allocate();
    O_MemoryFile in(saved.getData(), saved.getSize());
    // Loading starts the effect and the attached sound again on the second projectile, so for a
    // while both shots have their own.
    loaded.load(in, flight.rooms());
    EXPECT_EQ(loaded.getCount(), 1);
    EXPECT_EQ(loaded.getSoundCount(), 1);
    flight.pool().release(&loaded);
    EXPECT_EQ(loaded.getCount() + loaded.getSoundCount(), 0) << "given back with the loaded shot";

    // Bounded at 100 frames of 0.1 s, so a spark that never dies fails the check below instead of
    // hanging the test.
    for (int frame = 0; frame < 100 && !p.canBeReleased(); ++frame) {
        // The numbers start at 200, beyond those the flight has used, so that no update is skipped
        // as a repeat.
        setGameFrameNumber(200 + frame);
        p.update(X_TimeUpdate(0.1f, 10.0f + 0.1f * frame, 1.0f));
    }
    EXPECT_TRUE(p.canBeReleased()) << "the spark died out";
    flight.pool().release(&p);
    EXPECT_EQ(p.getSoundCount(), 0) << "the attached sound stops with the shot";
    EXPECT_GE(audio.getFloatingSounds().getChildCount(), 1) << "the floating one plays on where it started";
    // The floating sounds do not belong to the shot and survive its release, so the test ends them
    // itself.
    audio.releaseAllSounds();
}

// The effect and sound lines name the projectile itself, the empty part: any other part is refused when the
// description is set up.
TEST(XProjectileSetUpTest, effectAndSoundLinesNamingAPartAreRefusedAtSetUp)
{
    RecordingEngine engine;
    X_SharedDB& db = *testworld::sampleSharedDB();
    X_AudioImplementation audio(db.getSoundCategories(), db.getMusic());
    X_ParticleSystemImplementation particles(db.getParticles(), DF_CONTENT_DIR "/data/Particles/Combination.rps",
                                             false);
    // The real audio and particle systems are handed over and the effect and sound names are ones
    // they know, which leaves the part as the reason for the refusal.
    X_ProjectileServices services;
    services.audio = &audio;
    services.particles = &particles;
    const char* const lines[] = {
        "this->PS_StartEffect( Spark, \"Tail\" );",
        "this->PS_StopAllEmissions( \"Tail\" );",
        "this->A_Play3DSound( World, Impact, \"Tail\" );",
        "this->A_PlayFloating3DSound( World, Impact, \"Tail\" );",
        "this->A_StopAll3DSounds( \"Tail\" );",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        const projectiletest::Descriptions descriptions(
            {{"Shot", projectiletest::record({}, std::string("[decal]\n{\nString = ") + line + "\n}\n")}});
        X_ProjectilePool pool;
        try {
            pool.init(descriptions.find("Shot"), services, 1.0f);
            ADD_FAILURE() << "accepted";
        } catch (O_Exception* e) {
            // Only the name of the part is looked for, so the row does not depend on which
            // exception type reports it.
            EXPECT_NE(std::string(e->getErrorMessage()).find("Tail"), std::string::npos) << e->getErrorMessage();
        }
        EXPECT_FALSE(pool.isInitialised());
    }
}

TEST(XProjectileFlightTest, debrisRestsOnSlopesUpToTheSteepnessLimitAndBouncesOffSteeperOnes)
{
    struct Row
    {
        float steepness;
        int bounces;
    };
    // The ramp is 60° steep. With a limit of 67 the debris stays on it, and with 55 it bounces off
    // once.
    for (const Row row : {Row{67.0f, 0}, Row{55.0f, 1}}) {
        SCOPED_TRACE(row.steepness);
        // The limit is static and applies to all projectiles, so it is set for each row and put
        // back after the loop.
        X_Projectile::setDebrisMaximumSteepness(row.steepness);
        ProjectileFlight flight(testworld::slopes(), {{"Speed", "0"}, {"Debris", "1"}});
        // Above the middle of the 60° ramp (x 2..3, rising 1.73); what bounces off comes to rest on the floor.
        X_Projectile& p = flight.launch({2.5f, 2.5f, 7.5f}, M3q(), {0, -10, 0});
        // From height 2.5 to the ramp's middle at about 0.87 the fall takes some 0.57 s, which
        // leaves over 0.4 s of the frame for a bounce and the rest on the floor.
        flight.fly(1, 1.0f);
        EXPECT_EQ(p.getRicochetCount(), row.bounces);
        EXPECT_EQ(p.getAnimation(), X_Projectile::kRest);
        EXPECT_EQ(p.getPosition().y > 0.5f, row.bounces == 0) << "on the ramp, or on the floor below it";
        EXPECT_FALSE(p.isFinished());
    }
    X_Projectile::setDebrisMaximumSteepness(67.0f);
}

// What comes to rest on a moving platform is carried along with it, and falls once the platform is hidden.
TEST(XProjectileFlightTest, aProjectileRestingOnALiftRidesItAndFallsWhenTheLiftIsHidden)
{
    const V3q from(3, 1, 5);
    const V3q to(5, 2, 5);
    testworld::WorldDesc world;
    const int room = world.addRoom("A");
    world.addBox(room, {0, 0, 0}, {10, 10, 10});
    // A slab 0.5 thick, its top at 1.25; "Rise" carries it 2 along x and 1 up in 2 s.
    world.addDynamicBox(room, "Lift", from, {1, 0.25f, 1});
    // Given to the flight as its edit function, so the animation is in the level records before
    // they are loaded.
    const auto rise = [&](testworld::WrittenWorld& written) {
        levelwriter::DynamicMeshDesc& lift = written.level.dynamicMeshes.at(0);
        // Moved whether or not it was drawn: nothing is drawn here.
        lift.flags.continuousUpdate = true;
        levelwriter::AnimationDesc animation;
        animation.key = "Rise";
        animation.duration = 2.0f;
        animation.start = M43q(M3q(), from);
        animation.end = M43q(M3q(), to);
        // The path curve gives the distance travelled, from 0 to the straight length between the
        // two places, here the square root of 5, about 2.24.
        animation.pathCurve.samples = {{0.0f}, {(to - from).length()}};
        lift.animations = {animation};
    };
    const auto send = [](const char* line) {
        const X_MessagePointer message(X_Message::parseText(line));
        X_MessageQueue::send(message.get(), X_ObjectID());
    };

    struct Row
    {
        const char* what;
        std::map<std::string, std::string> changes;
    };
    const Row rows[] = {
        {"debris", {{"Speed", "0"}, {"Debris", "1"}}},
        {"a waiting grenade", {{"Speed", "0"}, {"DelayedExplosion", "1"}, {"ExplosionDelay", "10"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ProjectileFlight flight(world, row.changes, kFlightDecalBlock, nullptr, false, nullptr, rise);
        X_LevelRuntimeRoom* roomA = flight.rooms().getRoom(0);
        // Declared before the lift, which keeps a pointer to it.
        ManualClock clock;
        X_LevelRuntimeDynamicObject lift(&clock);
        lift.init("Lift.DO", flight.level().getDynamicMeshContainer()->find(std::os("Lift.DO")), roomA, nullptr,
                  nullptr, nullptr, nullptr, 3.0f);
        X_MessageNameTable names;
        lift.buildMessageLists(&names);
        lift.computeRelativeFrames(&lift);
        X_TimeUpdate time;
        // One world frame in fixed order: time advances, the lift moves, then the projectile
        // flies. The lift thus carries what rests on it before that projectile has its own update.
        const auto frame = [&](float delta) {
            clock.advance(delta);
            time.advance(delta);
            lift.updateActivity(time);
            lift.update(time);
            flight.fly(1, delta);
        };

        X_Projectile& p = flight.launch({3, 3, 5}, M3q(), {0, -10, 0});
        // The fall from y 3 to the slab's top at 1.25 takes about 0.6 s, so the debris is at rest
        // well inside this frame.
        frame(1.0f);
        ASSERT_EQ(p.getAnimation(), X_Projectile::kRest);
        EXPECT_NEAR(p.getPosition().y, 1.25f + X_LevelRuntimePointObjectBase::kRadius, 0.02f) << "on the lift";
        // The resting projectile registers with the lift, and through that it learns of each
        // movement.
        EXPECT_TRUE(lift.hasMovementListener(&p));

        // The offset from the lift is the measure: it must stay the same in each frame while the
        // lift itself moves.
        const V3q onLift = p.getPosition() - lift.getPosition();
        send("Lift.DO->DO_Animate(Rise);");
        // Four frames of 0.5 s cover exactly the 2 s of the animation.
        for (int i = 0; i < 4; ++i) {
            frame(0.5f);
            const V3q offset = p.getPosition() - lift.getPosition();
            EXPECT_NEAR(offset.x, onLift.x, 1e-3f) << "frame " << i;
            EXPECT_NEAR(offset.y, onLift.y, 1e-3f) << "frame " << i;
            EXPECT_NEAR(offset.z, onLift.z, 1e-3f) << "frame " << i;
        }
        EXPECT_NEAR(lift.getPosition().x, to.x, 1e-3f) << "the lift went the whole way";
        EXPECT_EQ(p.getAnimation(), X_Projectile::kRest);

        send("Lift.DO->DO_Hide(1);");
        // Hiding removes the listener at once, before the next frame. From then on nothing holds
        // the projectile up, so it falls.
        EXPECT_FALSE(lift.hasMovementListener(&p));
        // The slab's top now lies at 2.25, and the fall from there takes about 0.67 s, so one
        // frame is enough to reach the floor and rest.
        frame(1.0f);
        EXPECT_EQ(p.getAnimation(), X_Projectile::kRest) << "at rest again below";
        // It falls straight down, keeping the x it had when the lift was hidden.
        EXPECT_NEAR(p.getPosition().x, to.x + onLift.x, 1e-3f);
        // The room's planes keep what touches them a little off (0.015).
        EXPECT_NEAR(p.getPosition().y, X_LevelRuntimePointObjectBase::kRadius, 0.02f) << "on the floor";
        EXPECT_FALSE(p.isFinished());
        lift.release();
    }
}

TEST(XProjectileFlightTest, framesAreSlicedIntoSecondsAndFlownOncePerWorldFrame)
{
    ProjectileFlight flight(testworld::fourRooms(), {{"Speed", "1"}});
    X_Projectile& p = flight.launch({5, 5, 1}, M3q(), {});
    setGameFrameNumber(20);
    // The 2.5 s are flown as steps of 1, 1 and 0.5 s. At speed 1 from z 1 that ends at 3.5, with
    // nothing lost between the steps.
    p.update(X_TimeUpdate(2.5f, 2.5f, 1.0f));
    EXPECT_NEAR(p.getPosition().z, 3.5f, 1e-4f);
    EXPECT_NEAR(p.getAge(), 2.5f, 1e-5f);
    // The time has moved on but the world frame number is still 20, and the number is what
    // decides.
    p.update(X_TimeUpdate(2.5f, 5.0f, 1.0f));
    EXPECT_NEAR(p.getPosition().z, 3.5f, 1e-4f) << "a second update in the same world frame does nothing";
    setGameFrameNumber(1);
}

TEST(XProjectileFlightTest, aShotWithSniperLinesWaitsForTheFrameAfterNext)
{
    ProjectileFlight flight(testworld::fourRooms(), {{"Speed", "1"}},
                            "[sniper]\n{\nString = this->P_AlertEnemies( 1 );\n}\n");
    X_Projectile& p = flight.launch({5, 5, 1}, M3q(), {});
    setGameFrameNumber(30);
    // Fired in frame 30, the shot waits through frame 31 and first moves in frame 32.
    p.firstUpdate(X_TimeUpdate(0.5f, 0.5f, 1.0f), true);
    EXPECT_NEAR(p.getPosition().z, 1.0f, 1e-5f) << "not moved when fired";
    setGameFrameNumber(31);
    p.update(X_TimeUpdate(0.5f, 1.0f, 1.0f));
    EXPECT_NEAR(p.getPosition().z, 1.0f, 1e-5f) << "the next frame does nothing";
    setGameFrameNumber(32);
    p.update(X_TimeUpdate(0.5f, 1.5f, 1.0f));
    // Only the 0.5 s of this frame are flown, from z 1 to 1.5. The time spent waiting is not made
    // up for.
    EXPECT_NEAR(p.getPosition().z, 1.5f, 1e-4f);
    setGameFrameNumber(1);
}

// The draws a unit vector takes, in the order every build must take them: z, then y, then x, until the point lies
// in the ball. Drawn as a call's arguments they would come in whichever order the compiler picks.
V3q expectedUnitVectorDraws()
{
    for (;;) {
        const float z = O_Random::rand() * 6.1038882e-5f - 1.0f;
        const float y = O_Random::rand() * 6.1038882e-5f - 1.0f;
        const float x = O_Random::rand() * 6.1038882e-5f - 1.0f;
        const V3q raw(x, y, z);
        // Points outside the ball are drawn again, because keeping them would favour the corners
        // of the cube. The exact centre is refused too, as it has no direction and dividing by its
        // length would fail.
        if (raw.dot(raw) > 0.0f && raw.dot(raw) <= 1.0f) {
            // Returned without normalising, so callers can scale it themselves or compare it with
            // the projectile's own result.
            return raw;
        }
    }
}

TEST(XProjectileFlightTest, launchDrawsTheSeededSpreadAndARandomDirectionIgnoresTheAim)
{
    // An aim along +x, clearly different from the default +z, so that ignoring the aim and
    // following it give different velocities.
    const M3q turned = aimAlong({1, 0, 0});
    {
        ProjectileFlight flight(testworld::fourRooms(),
                                {{"Speed", "10"}, {"SpeedRandom", "0.5"}, {"RandomizeDirection", "1"}});
        O_Random::seed(3);
        const V3q direction = X_Projectile::randomUnitVector();
        // The speed's share lies around 0: a draw of 0 gives -0.5 and so half the speed, and a
        // draw near 16384 gives about 0 and leaves it at 10.
        const float t = O_Random::rand() * 0.5f * 6.1037019e-5f - 0.5f;
        // Rewinds the generator, so that the launch makes the very draws from which the expected
        // values were computed.
        O_Random::seed(3);
        X_Projectile& p = flight.launch({5, 5, 5}, turned, {});
        const V3q expected = direction * (10.0f * (1.0f + t));
        EXPECT_NEAR(p.getMotion().getVelocity().x, expected.x, 1e-4f);
        EXPECT_NEAR(p.getMotion().getVelocity().y, expected.y, 1e-4f);
        EXPECT_NEAR(p.getMotion().getVelocity().z, expected.z, 1e-4f);
    }
    {
        ProjectileFlight flight(testworld::fourRooms(), {{"Speed", "10"}});
        X_Projectile& p = flight.launch({5, 5, 5}, turned, {});
        EXPECT_NEAR(p.getMotion().getVelocity().x, 10.0f, 1e-4f) << "the aim turns +z onto +x";
    }
    {
        // An inaccurate shot: the spread's size is drawn first, then its direction, then the speed's share; the
        // spread is wide enough that another order lands far off.
        ProjectileFlight flight(testworld::fourRooms(), {{"Speed", "10"}, {"Accuracy", "2000"}});
        O_Random::seed(12345);
        // Each unit of the draw adds about 0.0000244 to the spread, so a spread above 0.05 needs a
        // draw of roughly 2048 or more. The assertion makes sure that seed 12345 gives one.
        const float spread = O_Random::rand() * 2000.0f * 1.2207404e-8f;
        ASSERT_GT(spread, 0.05f);
        const V3q raw = expectedUnitVectorDraws();
        // The straight aim is pushed aside by a vector of length spread in the drawn direction.
        V3q direction = V3q(0, 0, 1) + raw * (spread / std::sqrt(raw.dot(raw)));
        // Normalising again keeps the speed at 10, so the spread changes only the direction.
        direction = direction * (1.0f / std::sqrt(direction.dot(direction)));
        // This number is drawn even when the description has no random speed, so it has to be
        // consumed here, or next would be one draw too early.
        O_Random::rand(); // the speed's share, 0 without SpeedRandom
        const int next = O_Random::rand();
        O_Random::seed(12345);
        X_Projectile& p = flight.launch({5, 5, 5}, M3q(), {});
        EXPECT_NEAR(p.getMotion().getVelocity().x, 10.0f * direction.x, 1e-4f);
        EXPECT_NEAR(p.getMotion().getVelocity().y, 10.0f * direction.y, 1e-4f);
        EXPECT_NEAR(p.getMotion().getVelocity().z, 10.0f * direction.z, 1e-4f);
        EXPECT_EQ(O_Random::rand(), next) << "the spread, its direction and the speed's share drawn, no more";
    }
    {
        ProjectileFlight flight(testworld::fourRooms(), {{"Speed", "0"}});
        X_Projectile& p = flight.launch({5, 5, 5}, turned, {0, -10, 0});
        EXPECT_EQ(p.getMotion().getVelocity(), V3q());
        flight.fly(1, 0.5f);
        // Half of 10 times 0.5 squared is 1.25.
        EXPECT_NEAR(p.getPosition().y, 5.0f - 1.25f, 1e-3f) << "speed 0 falls from the start";
    }
}

TEST(XProjectileFlightTest, theUnitVectorDrawsFromTheUnitBallWithTheNarrowerScaleZFirst)
{
    // Seeds 5 and 11 land outside the ball first (twice and once), so rejected draws are in the sequence too.
    for (const unsigned seed : {5u, 11u, 12345u}) {
        SCOPED_TRACE(seed);
        O_Random::seed(seed);
        const V3q raw = expectedUnitVectorDraws();
        // The number that follows the expected draws. It matches after the real call only if both
        // consumed equally many, rejected ones included.
        const int next = O_Random::rand();
        O_Random::seed(seed);
        const V3q v = X_Projectile::randomUnitVector();
        EXPECT_NEAR(std::sqrt(v.dot(v)), 1.0f, 1e-5f);
        const float length = std::sqrt(raw.dot(raw));
        // Multiplying the unit vector by the raw length has to give the raw point back, which
        // checks each component and its sign and not only the length.
        EXPECT_NEAR(v.x * length, raw.x, 1e-5f);
        EXPECT_NEAR(v.y * length, raw.y, 1e-5f);
        EXPECT_NEAR(v.z * length, raw.z, 1e-5f);
        EXPECT_EQ(O_Random::rand(), next) << "as many draws as the expected sequence";
    }
}

TEST(XProjectileFlightTest, aFlyingProjectileSavesAndLoadsAndOtherVersionsAreRefused)
{
    ProjectileFlight flight(testworld::fourRooms(), {{"Speed", "2"}});
    X_Projectile& p = flight.launch({5, 5, 1}, M3q(), {0, -1, 0});
    flight.fly(1, 0.5f);
    O_MemoryFile file;
    p.save(file);

    // A load needs a projectile already set up from the same description, which the pool provides.
    X_Projectile& copy = *flight.pool().allocate();
    O_MemoryFile saved(file.getData(), file.getSize());
    copy.load(saved, flight.rooms());
    EXPECT_EQ(saved.getPosition(), saved.getSize());
    EXPECT_EQ(copy.getPosition(), p.getPosition());
    EXPECT_EQ(copy.getMotion().getVelocity(), p.getMotion().getVelocity());
    EXPECT_EQ(copy.getAge(), p.getAge());
    EXPECT_EQ(copy.getOwner(), X_ProjectileInterface::kNoOwner);
    // The frame of the last update is not restored, so the copy moves at its first update whatever
    // the current frame number is.
    EXPECT_EQ(copy.getLastUpdateFrame(), -1);

    O_MemoryFile newer;
    // The chunk is left empty. The refusal has to name the version, so the version must be checked
    // before any field is read.
    newer.createChunk(X_Projectile::kChunk, 3);
    newer.closeChunk();
    O_MemoryFile read(newer.getData(), newer.getSize());
    try {
        copy.load(read, flight.rooms());
        ADD_FAILURE() << "version 3 read";
    } catch (O_Exception* e) {
        EXPECT_NE(std::strstr(e->getErrorMessage(), "X_Projectile chunk at byte 0 has version 3"), nullptr)
            << e->getErrorMessage();
    }

    // A chunk whose fields end early behind the point's own chunk is refused with the projectile as it was.
    X_Projectile& untouched = *flight.pool().allocate();
    untouched.launch(X_ProjectileInterface::kNoOwner, {}, flight.rooms().getRoom(0), {2, 2, 2}, {2, 2, 2}, M3q());
    O_MemoryFile before;
    untouched.save(before);
    const unsigned header = 12; // a chunk header: identifier, version, size
    for (const unsigned missing : {4u, 20u}) {
        SCOPED_TRACE(missing);
        O_MemoryFile cut;
        cut.createChunk(X_Projectile::kChunk, X_Projectile::kChunkVersion);
        // Copies the original chunk's content without its header and without the last bytes. The
        // new header then states the shorter size correctly, so the chunk itself is well formed
        // and only the fields inside run out.
        cut.write(file.getData() + header, file.getSize() - header - missing);
        cut.closeChunk();
        O_MemoryFile shortened(cut.getData(), cut.getSize());
        EXPECT_THROW(untouched.load(shortened, flight.rooms()), O_Exception*);
        O_MemoryFile after;
        untouched.save(after);
        ASSERT_EQ(after.getSize(), before.getSize());
        // Comparing whole saves covers every saved value at once, including those without a getter
        // used here.
        EXPECT_EQ(std::memcmp(after.getData(), before.getData(), before.getSize()), 0);
        EXPECT_EQ(untouched.getPosition(), V3q(2, 2, 2));
    }
}

// A value no flight makes is refused naming its byte, with the projectile as it was.
TEST(XProjectileFlightTest, aSavedValueNoFlightMakesIsRefusedNamingItsByte)
{
    ProjectileFlight flight(testworld::fourRooms(), {{"Speed", "2"}});
    X_Projectile& p = flight.launch({5, 5, 1}, M3q(), {0, -1, 0});
    flight.fly(1, 0.5f);
    // The offsets of the floats are noted during the save, which lets the test count back from the
    // end instead of repeating the whole layout.
    const LoggedSave saved = saveLoggingFloats([&p](O_MemoryFile& file) { p.save(file); });
    const std::vector<unsigned>& floats = saved.floats;
    // The flight state's last floats: the age, two flags, the animation's time and length; then the animation and
    // the ricochets.
    ASSERT_GE(floats.size(), 3u);
    const unsigned lengthAt = floats.back();
    const unsigned ageAt = floats[floats.size() - 3];
    // Confirms the assumed layout before anything is forged: 4 bytes of age, 2 flags of one byte
    // each and 4 bytes of animation time put the length 10 bytes behind the age.
    ASSERT_EQ(ageAt + 10, lengthAt);
    // The value's type is left open because the rows write floats as well as integers in place.
    const auto with = [&saved](unsigned at, auto value) { return forgedAt(saved.bytes, at, value); };
    // The places are counted from the animation's length: its time 4 bytes before, the animation 4
    // bytes after and the ricochets 8 after. The animations run from 0 to 3, so 4 is the first
    // value outside them.
    const struct
    {
        const char* what;
        std::vector<unsigned char> chunk;
        unsigned at;
    } rows[] = {
        {"a negative age", with(ageAt, -0.5f), ageAt},
        {"an animation time beyond any level", with(lengthAt - 4, 1.0e30f), lengthAt - 4},
        {"an animation no flight has", with(lengthAt + 4, 4), lengthAt + 4},
        {"more ricochets than the limit", with(lengthAt + 8, X_Projectile::kMaximumRicochets + 1), lengthAt + 8},
    };
    X_Projectile& target = *flight.pool().allocate();
    target.launch(X_ProjectileInterface::kNoOwner, {}, flight.rooms().getRoom(0), {2, 2, 2}, {2, 2, 2}, M3q());
    O_MemoryFile before;
    target.save(before);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        O_MemoryFile in(row.chunk.data(), static_cast<unsigned>(row.chunk.size()));
        try {
            target.load(in, flight.rooms());
            ADD_FAILURE() << "read";
        } catch (O_MemoryFileException* e) {
            // The message must quote the byte that was forged, so a refusal for some other reason
            // does not pass.
            EXPECT_NE(std::strstr(e->getErrorMessage(), ("at byte " + std::to_string(row.at) + " holds").c_str()),
                      nullptr)
                << e->getErrorMessage();
        }
        O_MemoryFile after;
        target.save(after);
        ASSERT_EQ(after.getSize(), before.getSize());
        EXPECT_EQ(std::memcmp(after.getData(), before.getData(), before.getSize()), 0);
    }
}

// Remembers the items projectiles drop; every item name is known.
class DroppedItems final : public X_LevelItemInterface
{
public:
    void load(O_MemoryFile&, X_LevelRuntimeRoomContainer&) override {}
    void save(O_MemoryFile&) override {}
    void setFirstRoom(X_LevelRuntimeRoom*) override {}
    void releaseAll() override {}
    void removeLostItems() override {}
    void setActivator(X_LevelRuntimeObjectBase*) override {}
    void trimAllPools() override {}
    void trimPools() override {}
    void createPlacedItem(const std::os&, X_LevelRuntimeRoom*, const M43q&, const std::os&) override {}
    void dump() override {}
    const X_SharedDBLevelItem* checkCreateLevelItem(const X_LevelItemMessage_CreateLevelItem&) override
    {
        return nullptr;
    }
    void createLevelItem(const X_LevelItemMessage_CreateLevelItem& message, X_LevelRuntimeRoom* room,
                         const V3q& position, const M43q&) override
    {
        // The room and position are kept beside the name, so a test can check where the item was
        // dropped. The orientation is not recorded.
        dropped.push_back({message.getLevelItemName(), room, position});
    }

    struct Drop
    {
        std::string name;
        X_LevelRuntimeRoom* room;
        V3q position;
    };
    std::vector<Drop> dropped;
};

// An explosion marks its reach in the room only while explosion spheres are shown; an item is dropped where the
// projectile is; a released projectile does neither.
TEST(XProjectileFlightTest, explosionSpheresAndDroppedItemsAppearAtTheProjectileOnlyWhileItIsInTheLevel)
{
    // Declared before the flight, whose services hold a pointer to it.
    DroppedItems items;
    ProjectileFlight flight(testworld::fourRooms(), {{"Speed", "0"}, {"GravityMultiplier", "0"}}, kFlightDecalBlock,
                            nullptr, false, &items);
    X_ProjectileMessage_Explosion explosion;
    // The second number is the outer radius, which the sphere below must have as its size.
    explosion.parseArguments("1, 4, 100, 10, 0, 0, 0, 0");
    X_LevelItemMessage_CreateLevelItem drop;
    drop.parseArguments("Medkit");
    struct Row
    {
        bool spheresShown;
        bool released;
        int spheres;
        std::size_t drops;
    };
    // The rows differ in two switches: showing spheres affects only the sphere, while releasing
    // the projectile suppresses both the sphere and the item.
    for (const Row row : {Row{false, false, 0, 1}, Row{true, false, 1, 1}, Row{true, true, 0, 0}}) {
        SCOPED_TRACE(std::string(row.spheresShown ? "shown" : "hidden") + (row.released ? ", released" : ""));
        items.dropped.clear();
        X_Projectile& p = flight.launch({5, 5, 5}, M3q(), {});
        // Fetched before a possible release, so the room's spheres can still be counted
        // afterwards.
        X_LevelRuntimeRoom* room = p.getRoom();
        // A room seen in this frame, with debug drawing on, takes the debug spheres.
        room->setDrawn(true);
        // The rows share the room and its earlier spheres remain, so only the difference counts.
        // The old count is also the index of the new sphere.
        const int before = room->getDebugSphereCount();
        if (row.released) {
            p.release();
        }
        X_Projectile::setShowExplosionSpheres(row.spheresShown);
        p.onExplosion(explosion);
        p.onCreateLevelItem(drop);
        // The switch is static, so it goes back at once, before an assertion could leave the test
        // with spheres still shown.
        X_Projectile::setShowExplosionSpheres(false);
        ASSERT_EQ(room->getDebugSphereCount() - before, row.spheres);
        if (row.spheres > 0) {
            const X_LevelRuntimeDebugSphere& sphere = *room->getDebugSphere(before);
            EXPECT_EQ(sphere.radius, 4.0f) << "the outer radius";
            EXPECT_EQ(sphere.colour, X_Projectile::kExplosionSphereColour);
        }
        ASSERT_EQ(items.dropped.size(), row.drops);
        if (row.drops > 0) {
            EXPECT_EQ(items.dropped[0].name, "Medkit");
            EXPECT_EQ(items.dropped[0].room, room);
            EXPECT_EQ(items.dropped[0].position, V3q(5, 5, 5));
        }
    }
}

TEST(XProjectileMessageTest, theExplosionAndAlertLinesParsePrintAndCopy)
{
    X_ProjectileMessage_Explosion explosion;
    // The seventh value is 7 and prints as 1 below: such an argument is a flag, and whatever is
    // not zero counts as set.
    explosion.parseArguments("1, 4, 100, 10, 1, 0, 7, 0");
    char text[128];
    explosion.printArguments(text, sizeof text);
    EXPECT_STREQ(text, "1.000000, 4.000000, 100.000000, 10.000000, 1, 0, 1, 0");
    X_ProjectileMessage_Explosion copy;
    copy.copy(explosion);
    EXPECT_EQ(copy.getOuterRadius(), 4.0f);
    EXPECT_TRUE(copy.sparesAttacker());
    copy.copy(copy);
    EXPECT_EQ(copy.getInnerDamage(), 100.0f) << "a copy onto itself changes nothing";

    X_ProjectileMessage_AlertEnemies alert;
    alert.parseArguments("2.5");
    alert.printArguments(text, sizeof text);
    EXPECT_STREQ(text, "2.500000");

    X_ProjectileMessage_CreateProjectileToBone toBone;
    toBone.parseArguments("AVeryLongProjectileNameIndeed, 2, LeftHandBoneTip");
    // The projectile's name is cut to 27 characters.
    EXPECT_EQ(toBone.getProjectileName(), "AVeryLongProjectileNameInde");
    // The bone's name is cut to 11 characters, so the 15 of "LeftHandBoneTip" lose their last
    // four.
    EXPECT_EQ(toBone.getBoneName(), "LeftHandBon");
}

} // namespace
