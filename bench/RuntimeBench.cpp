// The geometry walk as the character shadows ask it every frame: a box a little larger than a character,
// reaching down below its feet, at seeded places in the rooms of the sample docks level, both sides of every
// node plane. Every character casts one each frame, so a walk should stay within a few microseconds.

#include "runtime/X_LevelRuntimeRoom.h"
#include "runtime/X_LevelRuntimeShapes.h"
#include "tests/engine/recording_driver/RecordingDriver.h"

#include "levelimport/X_LevelDBImportLevel.h"
#include "levelimport/X_LevelDBImportRoom.h"
#include "levelimport/X_LevelQuadtree.h"
#include "shareddb/X_SharedDB.h"

#include "messages/X_Dump.h"

#include "O_MemoryFile.h"
#include "O_System.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {
using V3 = M_Vector3Template<float>;
using Plane = M_Plane3Template<float>;

class SilentDump final : public X_VerboseObjectInterface
{
public:
    void print(const char*) override {}
};

// The verbose output and the dump silenced, and the recording engine's log off, while a benchmark runs.
struct Quiet
{
    Quiet()
    {
        Sys.ceaseVerbose(1);
        X_Dump::setSink(&silent);
        engine.log().setEnabled(false);
    }
    ~Quiet()
    {
        engine.log().setEnabled(true);
        X_Dump::setSink(nullptr);
        Sys.ceaseVerbose(0);
        setGameFrameNumber(1);
    }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

    SilentDump silent;
    RecordingEngine engine;
};

// The sample docks imported and built into rooms, quietly; the members go in reverse order.
struct DocksRooms
{
    DocksRooms()
    {
        level.load(file);
        rooms.build(&level, V3(0, 1, 0));
    }

    Quiet quiet;
    X_SharedDB sharedDB{DF_CONTENT_DIR "/data/SharedDB"};
    O_MemoryFile file{DF_CONTENT_DIR "/data/SharedDB/Levels/Docks/docks.lvl"};
    X_LevelDBImportLevel level{&sharedDB};
    X_LevelRuntimeRoomContainer rooms;
};

// 1,000 seeded headings of 0.15 along the floor.
std::vector<V3> seededHeadings(std::mt19937& random)
{
    std::vector<V3> headings;
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
    for (int i = 0; i < 1000; ++i) {
        const float a = angle(random);
        headings.push_back(V3(std::cos(a), 0, std::sin(a)) * 0.15f);
    }
    return headings;
}

double perIteration(double total, const benchmark::State& state)
{
    return total / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

struct ShadowBox
{
    X_LevelRuntimeRoom* room;
    std::array<Plane, 6> planes;
    V3 reference;
};

void collectShadowGeometry(benchmark::State& state)
{
    DocksRooms docks;
    X_LevelRuntimeRoomContainer& rooms = docks.rooms;
    std::mt19937 random(20261214);
    std::vector<ShadowBox> boxes;
    for (int i = 0; i < 256; ++i) {
        X_LevelRuntimeRoom* room = rooms.getRoom(static_cast<int>(random() % rooms.getRoomCount()));
        const V3& lo = room->getBoxMin();
        const V3& hi = room->getBoxMax();
        std::uniform_real_distribution<float> along(0.0f, 1.0f);
        const V3 feet(lo.x + (hi.x - lo.x) * along(random), lo.y + (hi.y - lo.y) * along(random) * 0.3f,
                      lo.z + (hi.z - lo.z) * along(random));
        // 1.2 across, from 0.5 above the feet to 2.5 below them: the light comes from above.
        const V3 top = feet + V3(0.6f, 0.5f, 0.6f);
        const V3 bottom = feet - V3(0.6f, 2.5f, 0.6f);
        boxes.push_back({room,
                         {Plane({0, 1, 0}, top), Plane({0, -1, 0}, bottom), Plane({1, 0, 0}, top),
                          Plane({-1, 0, 0}, bottom), Plane({0, 0, 1}, top), Plane({0, 0, -1}, bottom)},
                         feet + V3(0, 1, 0)});
    }

    std::vector<X_LevelQuadtreeItem> items;
    std::size_t delivered = 0;
    std::size_t next = 0;
    for (auto _ : state) {
        const ShadowBox& box = boxes[next];
        next = (next + 1) % boxes.size();
        items.clear();
        X_LevelDBImportBSP* tree = static_cast<X_LevelDBImportRoom*>(box.room->getLevelDBRoom())->getCollisionTree();
        box.room->collectGeometryInBox(box.planes.data(), tree, box.reference, items, false);
        delivered += items.size();
        benchmark::DoNotOptimize(items.data());
    }
    state.counters["items per walk"] = perIteration(static_cast<double>(delivered), state);
}
BENCHMARK(collectShadowGeometry);

// A character's walking step: a capsule slides toward a seeded target along its centre path, follows the ground
// down and asks for its support, through the rooms and exits of the sample docks, sliding along walls. Eight
// characters take such a step every frame of about a millisecond.
class Walker final : public X_LevelRuntimeCapsuleObjectBase
{
public:
    Walker() : X_LevelRuntimeCapsuleObjectBase(0.3f, V3(0, 0.6f, 0), 0) {}
};

// A free place on the floor of a seeded room, found by dropping the capsule from a seeded point.
bool placeWalker(Walker& walker, X_LevelRuntimeRoomContainer& rooms, std::mt19937& random)
{
    std::uniform_real_distribution<float> along(0.1f, 0.9f);
    X_LevelRuntimeRoom* room = rooms.getRoom(static_cast<int>(random() % rooms.getRoomCount()));
    const V3& lo = room->getBoxMin();
    const V3& hi = room->getBoxMax();
    const V3 p(lo.x + (hi.x - lo.x) * along(random), lo.y + std::min(2.0f, (hi.y - lo.y) * 0.5f),
               lo.z + (hi.z - lo.z) * along(random));
    try {
        walker.setInitialPosition(room, p, M_Matrix3Template<float>());
    } catch (X_LevelRuntimeObjectBase_Exception*) {
        return false;
    }
    X_LevelRuntimeCollisionInfo record;
    return walker.followGround(V3(0, 1, 0), 4.0f, V3(), 0.0f, 45.0f, record);
}

void walkingStep(benchmark::State& state)
{
    DocksRooms docks;
    X_LevelRuntimeRoomContainer& rooms = docks.rooms;
    std::mt19937 random(20261214);
    Walker walker;
    walker.setSensesContacts(true);
    for (int tries = 0; tries < 1000 && !placeWalker(walker, rooms, random); ++tries) {
    }
    // Each heading is held for a few steps so that the capsule reaches the walls.
    const std::vector<V3> headings = seededHeadings(random);
    X_LevelRuntimeCollisionInfo record;
    std::size_t step = 0;
    std::size_t supported = 0;
    const V3 up(0, 1, 0);
    for (auto _ : state) {
        const V3& motion = headings[(step / 8) % headings.size()];
        ++step;
        walker.slideTo(walker.getPosition() + motion, record, true);
        walker.followGround(up, 0.05f, motion, 45.0f, 45.0f, record);
        X_LevelRuntimeObjectBase* support = nullptr;
        supported += walker.findSupport(up, 45.0f, motion, support) ? 1 : 0;
        setGameFrameNumber(static_cast<int>(step) + 1);
    }
    state.counters["supported"] = perIteration(static_cast<double>(supported), state);
}
BENCHMARK(walkingStep)->Iterations(1000);

// Eight characters walking in one room, each gathering its contacts and the planes against the other capsules
// at every move.
void crowdStep(benchmark::State& state)
{
    DocksRooms docks;
    X_LevelRuntimeRoomContainer& rooms = docks.rooms;
    std::mt19937 random(20261215);
    // The room with the largest floor holds the crowd.
    X_LevelRuntimeRoom* room = rooms.getRoom(0);
    for (int i = 1; i < rooms.getRoomCount(); ++i) {
        const auto area = [](X_LevelRuntimeRoom* r) {
            const V3 size = r->getBoxMax() - r->getBoxMin();
            return size.x * size.z;
        };
        if (area(rooms.getRoom(i)) > area(room)) {
            room = rooms.getRoom(i);
        }
    }
    std::vector<std::unique_ptr<Walker>> crowd;
    std::uniform_real_distribution<float> along(0.1f, 0.9f);
    for (int tries = 0; tries < 2000 && crowd.size() < 8; ++tries) {
        auto walker = std::make_unique<Walker>();
        const V3& lo = room->getBoxMin();
        const V3& hi = room->getBoxMax();
        const V3 p(lo.x + (hi.x - lo.x) * along(random), lo.y + std::min(2.0f, (hi.y - lo.y) * 0.5f),
                   lo.z + (hi.z - lo.z) * along(random));
        try {
            walker->setInitialPosition(room, p, M_Matrix3Template<float>());
        } catch (X_LevelRuntimeObjectBase_Exception*) {
            continue;
        }
        X_LevelRuntimeCollisionInfo record;
        if (walker->followGround(V3(0, 1, 0), 4.0f, V3(), 0.0f, 45.0f, record)) {
            walker->setSensesContacts(true);
            walker->setTouchable(true);
            crowd.push_back(std::move(walker));
        }
    }
    const std::vector<V3> headings = seededHeadings(random);
    X_LevelRuntimeCollisionInfo record;
    std::vector<X_LevelRuntimeContactPlane> planes;
    std::size_t step = 0;
    std::size_t planeCount = 0;
    for (auto _ : state) {
        Walker& walker = *crowd[step % crowd.size()];
        const V3& motion = headings[(step / 64 + step % crowd.size()) % headings.size()];
        ++step;
        walker.slideTo(walker.getPosition() + motion, record, true);
        planes.clear();
        for (const X_LevelRuntimeContact& contact : walker.gatherContacts()) {
            if (auto* other = dynamic_cast<Walker*>(contact.getObject())) {
                walker.collectCapsulePlanes(walker.getMatrix(), *other, contact.getTransform(), planes);
            }
        }
        planeCount += planes.size();
        setGameFrameNumber(static_cast<int>(step / crowd.size()) + 1);
    }
    state.counters["walkers"] = static_cast<double>(crowd.size());
    state.counters["capsule planes per move"] = perIteration(static_cast<double>(planeCount), state);
}
BENCHMARK(crowdStep)->Iterations(1000);

} // namespace
