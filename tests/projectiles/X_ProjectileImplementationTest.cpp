/*
 * Exercises the projectile service as a whole: which create lines it accepts, how its pools cache,
 * thin, reuse and trim projectiles, what its dump prints, and how saves are loaded or refused. The
 * fixture supplies a world of four rooms and one table of descriptions, and each of its tests
 * builds its own service over a table, calling setUp with the rooms before anything is launched.
 * The limit multiplier and the parental lock are static and so shared by all services, which is
 * why the fixture puts them back. Refused loads are checked against the projectiles already
 * flying, by count or by saving again.
 */
#include "projectiles/X_ProjectileImplementation.h"

#include "projectiles/X_Projectile.h"
#include "projectiles/X_ProjectilePool.h"
#include "weapons/X_ProjectileMessage.h"

#include "kf2/KF_ObjectAnimationLODs.h"
#include "levelimport/X_LevelDBImportLevel.h"
#include "messages/X_Dump.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "shareddb/X_SharedDB.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/support/DumpCapture.h"
#include "tests/support/ForgedNumbers.h"
#include "tests/support/MemoryFileBytes.h"
#include "tests/support/TestWorld.h"
#include "tests/support/TestWorlds.h"
#include "tests/weapons/ProjectileTestSupport.h"
#include "weapons/X_ObjectFactory.h"

#include "O_File.h"
#include "O_MemoryFile.h"
#include "O_Random.h"
#include "O_Script.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using V3p = M_Vector3Template<float>;
using M3p = M_Matrix3Template<float>;

// The descriptions the service's tests share: a bullet, debris, blood, an adult-only shot and an uncached one.
projectiletest::Descriptions serviceDescriptions()
{
    using projectiletest::record;
    // Each record starts from common defaults, and the pairs given change single fields. The plain
    // bullet therefore shows the defaults, among them the precache count of 2 that the pool and
    // dump tests rely on.
    return projectiletest::Descriptions({
        {"Bullet", record()},
        {"Debris", record({{"Debris", "1"}, {"Speed", "0"}, {"ItemsToCache", "5"}})},
        {"Blood", record({{"BloodProjectile", "1"}, {"ItemsToCache", "7"}})},
        {"Adult", record({{"AdultContent", "1"}})},
        {"Uncached", record({{"ItemsToCache", "0"}})},
    });
}

// Builds the message from its argument text, a name and a count. Callers dereference the returned
// pointer inside the call's own expression, so the temporary message lives until that call has
// returned.
std::unique_ptr<X_ProjectileMessage_CreateProjectile> createLine(const char* arguments)
{
    auto message = std::make_unique<X_ProjectileMessage_CreateProjectile>();
    message->parseArguments(arguments);
    return message;
}

class XProjectileImplementationTest : public ::testing::Test
{
protected:
    ~XProjectileImplementationTest() override
    {
        // Both settings outlive the service. Left at 0.5, the multiplier would go on thinning
        // debris in whatever test runs next.
        X_ProjectileImplementation::setLimitMultiplier(1.0f);
        X_ProjectileImplementation::setParentalLock(false);
    }

    // Looks the room up by its name, so the tests do not depend on where it stands in the
    // container.
    X_LevelRuntimeRoom* room() const { return m_rooms.findRoomByName("A"); }
    // Creates from the line in the middle of room A, aimed along +z.
    void create(X_ProjectileImplementation& service, const char* arguments)
    {
        service.createOwnerlessProjectile(*createLine(arguments), room(), V3p(5, 5, 5), V3p(5, 5, 5), M3p());
    }

    RecordingEngine m_engine;
    testworld::LoadedWorld m_world{testworld::fourRooms(), testworld::sampleSharedDB()};
    X_LevelRuntimeRoomContainer m_rooms;
    // Members are initialised in the order they are declared, so the world and the container exist
    // by the time this expression builds the rooms.
    const bool m_roomsBuilt = (m_rooms.build(&m_world.level(), {0, 1, 0}), true);
    const projectiletest::Descriptions m_descriptions = serviceDescriptions();
};

TEST_F(XProjectileImplementationTest, theCheckRefusesUnknownNamesAndCountsBelowOneAndLooksUpTheCutName)
{
    const X_ProjectileImplementation service(m_descriptions.container(), nullptr, nullptr, nullptr, nullptr, nullptr);
    // An accepted line answers with the count it asks for, here 3. A refused one throws a pointer
    // to an exception, which the rows below catch.
    EXPECT_EQ(service.checkCreateProjectile(*createLine("Bullet, 3")), 3);

    struct Row
    {
        const char* arguments;
        // The type is tested with a dynamic_cast, whose null result for any other exception turns
        // into false.
        std::function<bool(const O_Exception*)> isExpected;
        const char* text;
    };
    const Row rows[] = {
        {"Nothing, 1",
         [](const O_Exception* e) { return dynamic_cast<const X_ProjectileException_ProjectileNotFound*>(e); },
         "Projectile \"Nothing\" not found from database"},
        {"Bullet, 0", [](const O_Exception* e) { return dynamic_cast<const X_ProjectileException_InvalidAmount*>(e); },
         "Trying to create invalid amount (0) of projectile \"Bullet\""},
        // 28 characters: the check looks up the first 27.
        {"BulletBulletBulletBulletBul1, 1",
         [](const O_Exception* e) { return dynamic_cast<const X_ProjectileException_ProjectileNotFound*>(e); },
         "Projectile \"BulletBulletBulletBulletBul\" not found from database"},
        // A name from the line is repeated with its unprintable bytes escaped.
        {"Bul\x1b[2Jlet\xff, 1",
         [](const O_Exception* e) { return dynamic_cast<const X_ProjectileException_ProjectileNotFound*>(e); },
         "Projectile \"Bul\\x1b[2Jlet\\xff\" not found from database"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments);
        try {
            service.checkCreateProjectile(*createLine(row.arguments));
            ADD_FAILURE() << "accepted";
        } catch (O_Exception* e) {
            EXPECT_TRUE(row.isExpected(e));
            EXPECT_EQ(std::string(e->getErrorMessage()), row.text);
            EXPECT_EQ(std::string(e->getErrorMessage()).find('\x1b'), std::string::npos) << "a raw control byte";
        }
    }
}

TEST_F(XProjectileImplementationTest, poolsPrecacheByTheLimitMultiplierWithTiesToEven)
{
    // Set before the service exists, so that the caches it fills are already sized by the
    // multiplier of 0.5.
    X_ProjectileImplementation::setLimitMultiplier(0.5f);
    const X_ProjectileImplementation service(m_descriptions.container(), nullptr, nullptr, nullptr, nullptr, nullptr);
    struct Row
    {
        const char* name;
        int precached;
    };
    // Debris 5 × 0.5 = 2.5 and blood 7 × 0.5 = 3.5 round to the even neighbour; a bullet is not thinned, and a
    // pool caches at least one.
    for (const Row row : {Row{"Bullet", 2}, Row{"Debris", 2}, Row{"Blood", 4}, Row{"Uncached", 1}}) {
        SCOPED_TRACE(row.name);
        const X_ProjectilePool& pool = *service.findPool(row.name);
        EXPECT_EQ(pool.getPrecacheCount(), row.precached);
        // The whole precache count waits as free projectiles. Filling the cache does not count as
        // use, so the live count and the peak stay at 0.
        EXPECT_EQ(pool.getFreeCount(), row.precached);
        EXPECT_EQ(pool.getLiveCount(), 0);
        EXPECT_EQ(pool.getPeakLive(), 0);
    }
}

TEST_F(XProjectileImplementationTest, debrisIsThinnedBySeededDrawsOnlyBelowAMultiplierOfOne)
{
    X_ProjectileImplementation service(m_descriptions.container(), nullptr, nullptr, nullptr, nullptr, nullptr);
    // Launches the line from a fresh start and counts what flies. Clearing first keeps earlier
    // launches out of the count, and seeding with 11 just before the launch gives each call the
    // same draws, so two results differ only through the multiplier or the line.
    const auto liveAfter = [&](float m, const char* line) {
        service.clearLevel();
        service.setUp(V3p(0, -10, 0), 100, 100, &m_rooms);
        X_ProjectileImplementation::setLimitMultiplier(m);
        O_Random::seed(11);
        create(service, line);
        return service.getLiveProjectileCount();
    };
    // The thinning is drawn by chance, so only the bounds are certain: some of the 20 pieces are
    // made and some are not. The exact number serves as the reference for the repeat with the same
    // seed.
    const int half = liveAfter(0.5f, "Debris, 20");
    EXPECT_GT(half, 0);
    EXPECT_LT(half, 20);
    EXPECT_EQ(liveAfter(0.5f, "Debris, 20"), half) << "the same seed thins the same pieces";
    EXPECT_EQ(liveAfter(1.0f, "Debris, 20"), 20);
    EXPECT_EQ(liveAfter(0.5f, "Bullet, 20"), 20) << "bullets are never thinned";

    // At a multiplier of 1 a piece of debris draws no more than a bullet launched the same way.
    liveAfter(1.0f, "Debris, 1");
    // The next number tells how far the generator has moved. Both launches start from seed 11, so
    // equal next numbers mean that the debris drew as many numbers as the bullet.
    const int afterDebris = O_Random::rand();
    liveAfter(1.0f, "Bullet, 1");
    EXPECT_EQ(O_Random::rand(), afterDebris);
}

TEST_F(XProjectileImplementationTest, theParentalLockKeepsAdultProjectilesFromBeingMade)
{
    X_ProjectileImplementation service(m_descriptions.container(), nullptr, nullptr, nullptr, nullptr, nullptr);
    service.setUp(V3p(), 10, 10, &m_rooms);
    X_ProjectileImplementation::setParentalLock(true);
    create(service, "Adult, 2");
    // Under the lock the create call returns without an exception and makes nothing. The lock is
    // looked at on each creation, so lifting it takes effect on the same service without another
    // set-up.
    EXPECT_EQ(service.findPool("Adult")->getLiveCount(), 0);
    X_ProjectileImplementation::setParentalLock(false);
    create(service, "Adult, 2");
    EXPECT_EQ(service.findPool("Adult")->getLiveCount(), 2);
}

TEST_F(XProjectileImplementationTest, poolsReuseWaitingProjectilesCopyLiveOnesAndKeepTheirPeak)
{
    X_ProjectileImplementation service(m_descriptions.container(), nullptr, nullptr, nullptr, nullptr, nullptr);
    X_ProjectilePool& pool = *service.findPool("Bullet");
    // Empties the cache, so that the first allocation has to make a projectile instead of taking a
    // waiting one.
    service.freePools();
    EXPECT_EQ(pool.getFreeCount(), 0);

    X_Projectile* first = pool.allocate();  // set up from the description
    X_Projectile* second = pool.allocate(); // copied from the first
    EXPECT_EQ(second->getDescription(), first->getDescription());
    EXPECT_TRUE(second->isInitialised());
    // A copy shares the description but must have an object number of its own, or the two
    // projectiles could not be told apart by their identifiers.
    EXPECT_NE(second->getObjectID()->getObjectNumber(), first->getObjectID()->getObjectNumber());
    pool.release(first);
    EXPECT_EQ(pool.allocate(), first) << "a waiting projectile comes back unchanged";
    // Three allocations were made, but the third reused the released projectile, so no more than
    // two were ever live at once.
    EXPECT_EQ(pool.getPeakLive(), 2);

    // Trimming takes the two live projectiles back. The precache count is 2, so both stay waiting,
    // and the peak starts again from 0.
    service.trimPools();
    EXPECT_EQ(pool.getLiveCount(), 0);
    EXPECT_EQ(pool.getFreeCount(), 2) << "cut back to its precache count";
    EXPECT_EQ(pool.getPeakLive(), 0);
    EXPECT_EQ(service.getTrimCount(), 1);
}

TEST_F(XProjectileImplementationTest, theDumpListsPoolsThatHoldProjectilesAroundFreeingThePools)
{
    X_ProjectileImplementation service(m_descriptions.container(), nullptr, nullptr, nullptr, nullptr, nullptr);
    service.setUp(V3p(), 10, 10, &m_rooms);
    // Drops the cached projectiles, so the figures below come from the launch alone: 3 live of 3
    // in all, one above the precache count of 2, hence +1. Pools left without projectiles are not
    // listed.
    service.freePools();
    create(service, "Bullet, 3");
    const char* const header = "X_ProjectileFactory dump\n"
                               "========================\n"
                               "(x_projectiles allocated/total/precachedelta;  meshes total/precachedelta - name)\n"
                               "(ideally, the precachedelta values are never 1 or higher)\n";
    {
        // The launch looked at the mesh's animations: one mesh came back, lent only for that.
        DumpCapture dump;
        service.dump();
        EXPECT_EQ(dump.text(), std::string(header) +
                                   " p:  3/  3/  +1  m: 1/ +0 - Bullet\n"
                                   "     3/  3 - Total 1 entries -- meshes   0/  1 - Total 1 entries\n"
                                   "\n");
    }
    // All three drawn at once: three meshes lent, two more than the one cached.
    X_ProjectilePool& pool = *service.findPool("Bullet");
    for (X_Projectile* p = pool.firstLive(); p; p = pool.nextLive(p)) {
        EXPECT_NE(p->getEngineObject(true), nullptr);
    }
    // The first capture ended with its block, so this one holds the second dump alone.
    DumpCapture dump;
    service.dump();
    EXPECT_EQ(dump.text(), std::string(header) + " p:  3/  3/  +1  m: 3/ +2 - Bullet\n"
                                                 "     3/  3 - Total 1 entries -- meshes   3/  3 - Total 1 entries\n"
                                                 "\n");
    // Hands the three lent meshes back while the service and its pools still exist.
    for (X_Projectile* p = pool.firstLive(); p; p = pool.nextLive(p)) {
        p->releaseEngineObject();
    }
}

// A save lists every description its content had: one the loading game lacks was made on other content, and its
// projectiles would vanish unnoticed.
TEST_F(XProjectileImplementationTest, aSaveRoundTripsAndADescriptionTheContentLacksIsRefused)
{
    // Keeps the bytes of the first service's save for both later parts: a service with the same
    // descriptions reads them in full, and one that lacks a description refuses them.
    O_MemoryFile file;
    {
        X_ProjectileImplementation service(m_descriptions.container(), nullptr, nullptr, nullptr, nullptr, nullptr);
        service.setUp(V3p(), 10, 10, &m_rooms);
        create(service, "Uncached, 2");
        create(service, "Bullet, 1");
        service.save(file);
    }
    {
        X_ProjectileImplementation service(m_descriptions.container(), nullptr, nullptr, nullptr, nullptr, nullptr);
        service.setUp(V3p(), 10, 10, &m_rooms);
        O_MemoryFile saved(file.getData(), file.getSize());
        service.load(saved, &m_rooms);
        // The load has to consume the save to its last byte. A reader and writer that disagree
        // about a field would stop elsewhere.
        EXPECT_EQ(saved.getPosition(), saved.getSize());
        ASSERT_EQ(service.findPool("Bullet")->getLiveCount(), 1);
        EXPECT_EQ(service.findPool("Uncached")->getLiveCount(), 2);
        const X_Projectile& bullet = *service.findPool("Bullet")->firstLive();
        EXPECT_EQ(bullet.getRoom(), room());
        // The frame of the last update is not carried over. With -1 the loaded bullet does not
        // pass for one already flown in the current world frame, so its first update moves it.
        EXPECT_EQ(bullet.getLastUpdateFrame(), -1);
    }
    // The game that loads knows every description but "Uncached".
    using projectiletest::record;
    const projectiletest::Descriptions fewer({
        {"Bullet", record()},
        {"Debris", record({{"Debris", "1"}, {"Speed", "0"}, {"ItemsToCache", "5"}})},
        {"Blood", record({{"BloodProjectile", "1"}, {"ItemsToCache", "7"}})},
        {"Adult", record({{"AdultContent", "1"}})},
    });
    X_ProjectileImplementation service(fewer.container(), nullptr, nullptr, nullptr, nullptr, nullptr);
    service.setUp(V3p(), 10, 10, &m_rooms);
    create(service, "Bullet, 1");
    // The name is replaced by itself, so the content stays what it was. What the call is needed
    // for is the offset of the name, which the refusal has to quote.
    const RenamedSave uncached = renamedIn(bytesOf(file), "Uncached", "Uncached");
    ASSERT_FALSE(uncached.bytes.empty());
    const std::optional<std::string> refusal = refusalOf<O_MemoryFileException_WrongChunk>(
        uncached.bytes, [&](O_MemoryFile& f) { service.load(f, &m_rooms); });
    ASSERT_TRUE(refusal.has_value());
    EXPECT_NE(refusal->find(namedAt("projectile description", uncached.at, "Uncached") +
                            ", which no projectile description has"),
              std::string::npos)
        << *refusal;
    EXPECT_EQ(service.findPool("Bullet")->getLiveCount(), 1) << "the flying projectile is kept";
}

TEST_F(XProjectileImplementationTest, aBrokenSaveIsRefusedNamingTheFileAndChangesNothing)
{
    O_MemoryFile file;
    X_ProjectileImplementation service(m_descriptions.container(), nullptr, nullptr, nullptr, nullptr, nullptr);
    service.setUp(V3p(), 10, 10, &m_rooms);
    create(service, "Bullet, 2");
    service.save(file);
    // The cuts fall at 4 bytes, at 12 bytes, which is the length of one chunk header, and one byte
    // before the end, so that even a save lacking only its last byte is refused.
    for (const unsigned size : {4u, 12u, file.getSize() - 1}) {
        SCOPED_TRACE(size);
        O_MemoryFile cut(file.getData(), size);
        EXPECT_THROW(service.load(cut, &m_rooms), O_Exception*);
        EXPECT_EQ(service.findPool("Bullet")->getLiveCount(), 2) << "the flying projectiles are kept";
    }
}

// Every projectile is read and checked before the flying ones go: a value the second one's reader refuses leaves
// both flying ones as they were.
TEST_F(XProjectileImplementationTest, aProjectileItsReaderRefusesLeavesEveryFlyingOneAsItWas)
{
    X_ProjectileImplementation service(m_descriptions.container(), nullptr, nullptr, nullptr, nullptr, nullptr);
    service.setUp(V3p(), 10, 10, &m_rooms);
    create(service, "Bullet, 2");
    // Saves once while noting the offset of each float written, so that a single value can be
    // replaced without knowing the layout around it.
    const LoggedSave saved = saveLoggingFloats([&service](O_MemoryFile& file) { service.save(file); });
    const std::vector<unsigned>& floats = saved.floats;
    // Two bullets of the same description write equally many floats. With n each, index n is the
    // first one of the second bullet, and an odd total would make that halving meaningless.
    ASSERT_EQ(floats.size() % 2, 0u);
    // The second projectile's floats: its placement first, its age three from the end.
    const unsigned rows[] = {floats[floats.size() / 2], floats[floats.size() - 3]};
    for (const unsigned at : rows) {
        SCOPED_TRACE(at);
        std::vector<unsigned char> bytes = forgedAt(saved.bytes, at, -1.0e30f);
        O_MemoryFile in(bytes.data(), static_cast<unsigned>(bytes.size()));
        EXPECT_THROW(service.load(in, &m_rooms), O_Exception*);
        O_MemoryFile after;
        // Saving again and comparing the bytes shows more than a live count would: neither the
        // first bullet, whose data was sound, nor the second may have taken over any value.
        service.save(after);
        EXPECT_EQ(bytesOf(after), saved.bytes);
    }
}

TEST(XProjectileSampleContentTest, everySampleProjectileMeshLoadsFromItsLevelOfDetailBlocks)
{
    RecordingEngine engine;
    const X_SharedDBProjectileContainer& projectiles = *testworld::sampleSharedDB()->getProjectiles();
    // With an empty container the loop would pass without having checked a mesh.
    ASSERT_GT(projectiles.getCount(), 0);
    for (int i = 0; i < projectiles.getCount(); ++i) {
        const X_SharedDBProjectile& projectile = *projectiles.getItem(i);
        SCOPED_TRACE(projectile.getName().c_str());
        O_Script& script = *projectile.getScript();
        const std::vector<int> blocks =
            X_ObjectFactory::chooseLODBlocks(script, X_SharedDBProjectile::getLODBlockName());
        ASSERT_FALSE(blocks.empty());
        // Switches to the projectile's own data directory for the rest of this iteration, so that
        // the relative file names in its script are found there.
        const O_FileDirectoryChange into(projectile.getDataDirectory().c_str());
        KF2::KF_ObjectAnimationLODs mesh;
        EXPECT_NO_THROW(mesh.load(&script, static_cast<int>(blocks.size()), blocks.data()));
        EXPECT_EQ(mesh.getLODCount(), static_cast<int>(blocks.size()));
    }
}

} // namespace
