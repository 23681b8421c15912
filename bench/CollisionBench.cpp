// The collision queries that every moving shape makes each frame: sphere and capsule casts and contact queries
// in a generated tree of 10,000 polygons (a floor grid of 100 x 50 cells, two triangles each, under a tree of
// vertical splits down to cells of at most 8 x 8). Each iteration runs one query at a new place on the floor.

#include "levelimport/X_LevelDBImportBSP.h"
#include "tools/levelwriter/LevelWriter.h"

#include "leveldb/X_LevelDBLevel.h"

#include "O_MemoryFile.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {
namespace lw = levelwriter;
using V3 = M_Vector3Template<float>;

// The grid's size also bounds the places drawn for the queries, so the floor and the places change
// together.
constexpr int kColumns = 100;
constexpr int kRows = 50;

// Cells [x0, x1) x [z0, z1): split along the longer side until small, then a node of the floor plane listing
// the cells' triangles. Returns the node's number.
int buildNode(lw::GeometryDesc& g, int x0, int x1, int z0, int z1)
{
    // The slot is taken before the children are built, so the root is node 0. It is kept as a
    // number because the recursion grows the vector and would invalidate a reference.
    const int node = static_cast<int>(g.nodes.size());
    g.nodes.emplace_back();
    // From 100 x 50 the halving ends in 128 leaves of 6 or 7 cells a side, each listing 72 to 98
    // triangles.
    if (x1 - x0 <= 8 && z1 - z0 <= 8) {
        const int first = static_cast<int>(g.indices.size());
        for (int z = z0; z < z1; ++z) {
            for (int x = x0; x < x1; ++x) {
                const V3 a(static_cast<float>(x), 0, static_cast<float>(z));
                const V3 b(static_cast<float>(x), 0, static_cast<float>(z + 1));
                const V3 c(static_cast<float>(x + 1), 0, static_cast<float>(z + 1));
                const V3 d(static_cast<float>(x + 1), 0, static_cast<float>(z));
                // Both triangles share the diagonal a to c and are wound so that (b - a) x (c - a)
                // points up, agreeing with the stored normal.
                for (const auto& triangle : {std::vector<V3>{a, b, c}, std::vector<V3>{a, c, d}}) {
                    const int number = static_cast<int>(g.polygons.size());
                    // The vertex count is read before this triangle's own three are appended, so
                    // it is the index of the first of them.
                    g.polygons.push_back({static_cast<int>(g.vertices.size()), 3, number, 0, V3(0, 1, 0), a});
                    g.vertices.insert(g.vertices.end(), triangle.begin(), triangle.end());
                    g.indices.push_back(number);
                }
            }
        }
        const int count = static_cast<int>(g.indices.size()) - first;
        g.nodes[static_cast<std::size_t>(node)] = {V3(0, 1, 0), V3(), {first, count, -1}, {}};
        return node;
    }
    lw::TreeNodeDesc split;
    // A square splits along x. The normal points to growing x, so the front child takes [mid, x1):
    // 0..100 gives 50..100 in front and 0..50 behind.
    if (x1 - x0 >= z1 - z0) {
        const int mid = (x0 + x1) / 2;
        split.normal = V3(1, 0, 0);
        split.point = V3(static_cast<float>(mid), 0, 0);
        split.front.childNode = buildNode(g, mid, x1, z0, z1);
        split.back.childNode = buildNode(g, x0, mid, z0, z1);
    } else {
        const int mid = (z0 + z1) / 2;
        split.normal = V3(0, 0, 1);
        split.point = V3(0, 0, static_cast<float>(mid));
        split.front.childNode = buildNode(g, x0, x1, mid, z1);
        split.back.childNode = buildNode(g, x0, x1, z0, mid);
    }
    // Stored only now, when both children have their numbers.
    g.nodes[static_cast<std::size_t>(node)] = split;
    return node;
}

// Builds the tree by writing it to memory in the level format and reading it back, so the queries
// run on what the importer loads.
struct Floor
{
    // Declared before the tree, which is given a raw pointer to it, and therefore destroyed after
    // it.
    std::unique_ptr<X_LevelDBLevel> level = std::make_unique<X_LevelDBLevel>();
    X_LevelDBImportBSP tree;

    Floor()
    {
        lw::GeometryDesc g;
        buildNode(g, 0, kColumns, 0, kRows);
        O_MemoryFile f;
        lw::writeGeometry(f, g);
        lw::writeTree(f, {0, static_cast<int>(g.polygons.size()), 0, static_cast<int>(g.nodes.size())});
        O_MemoryFile in(f.getData(), f.getSize());
        // Geometry and tree share one stream, so they are read in the order they were written.
        level->getGeometry().read(in);
        tree.setLevel(level.get());
        tree.load(in);
    }
};

Floor& floorTree()
{
    // Built on the first call and shared by the benchmarks after that.
    static Floor floor;
    return floor;
}

// Places over the floor, the same sequence in every benchmark.
std::vector<V3> places()
{
    std::mt19937 random(7);
    // The margin of 1 keeps the casts over the floor: a sphere of radius 0.3 that drifts 0.3
    // reaches at most x = 99.6.
    std::uniform_real_distribution<float> x(1.0f, kColumns - 1.0f);
    std::uniform_real_distribution<float> z(1.0f, kRows - 1.0f);
    std::vector<V3> result(1024);
    for (V3& p : result) {
        p = V3(x(random), 0, z(random));
    }
    return result;
}

template <class Query> void run(benchmark::State& state, Query query)
{
    // Tree and places are ready before the loop starts, so their cost is not timed.
    X_LevelDBImportBSP& tree = floorTree().tree;
    benchmark::DoNotOptimize(tree.getPolygonCount());
    const std::vector<V3> at = places();
    std::size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index and needs the number of places to stay 1024, a power of two.
        benchmark::DoNotOptimize(query(tree, at[i++ & 1023]));
    }
}

void castSphereOntoTheFloor(benchmark::State& state)
{
    X_CollisionHit hit;
    run(state, [&hit](X_LevelDBImportBSP& tree, const V3& p) {
        // The sphere goes from y = 1 to -1 and touches the floor at y = 0.3, 0.35 of the way
        // along.
        return tree.castSphere(hit, p + V3(0, 1, 0), p + V3(0.3f, -1, 0.2f), 0.3f, X_CollisionMask::all);
    });
}
BENCHMARK(castSphereOntoTheFloor);

void castCapsuleOntoTheFloor(benchmark::State& state)
{
    X_CollisionHit hit;
    run(state, [&hit](X_LevelDBImportBSP& tree, const V3& p) {
        return tree.castCapsule(hit, p + V3(0, 1.5f, 0), p + V3(0.3f, 0.5f, 0.2f), 0.3f, V3(0, 0.5f, 0),
                                X_CollisionMask::all);
    });
}
BENCHMARK(castCapsuleOntoTheFloor);

void sphereContactsOnTheFloor(benchmark::State& state)
{
    std::vector<X_CollisionContact> contacts;
    run(state, [&contacts](X_LevelDBImportBSP& tree, const V3& p) {
        // A centre at 0.25 with radius 0.3 sinks the sphere 0.05 into the floor, so there is
        // contact at every place.
        return tree.collectSphereContacts(p + V3(0, 0.25f, 0), 0.3f, X_CollisionMask::all, contacts);
    });
}
BENCHMARK(sphereContactsOnTheFloor);

void capsuleContactsOnTheFloor(benchmark::State& state)
{
    std::vector<X_CollisionContact> contacts;
    run(state, [&contacts](X_LevelDBImportBSP& tree, const V3& p) {
        // With 0.5 from the centre to each end of the axis, the lower end is at 0.25, as deep as
        // in the sphere's benchmark.
        return tree.collectCapsuleContacts(p + V3(0, 0.75f, 0), 0.3f, V3(0, 0.5f, 0), X_CollisionMask::all, contacts);
    });
}
BENCHMARK(capsuleContactsOnTheFloor);
} // namespace
