/*
 * Feeds hand-made triangles and vertices to the tessellation pass and checks the points,
 * sub-triangles and neighbour links that come back. link joins two triangles across an edge, run
 * makes one pass, and expectConsistentLinks walks the result. The input triangles matter after the
 * pass too: it writes splitInfo and midpoint into them, and the tests use these to find the new
 * vertices. The expected positions follow Loop's subdivision weights, with plain midpoints on
 * creases.
 */
#include "levelimport/X_LevelDBImportTessellation.h"

#include "tests/levelimport/MeshBuildTestSupport.h"

#include "O_String.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {
using meshtest::DumpCapture;
using meshtest::V2;
using meshtest::V3;
using Tess = X_LevelDBImportTessellation;

// All vertices start with the same upward normal. A smooth value of 0 makes a hard vertex, which
// keeps its place when the edges around it split.
Tess::WorkVertex vertex(V3 position, unsigned char smooth = 0, V2 uv = {})
{
    Tess::WorkVertex v;
    v.position = position;
    v.normal = V3(0.0f, 1.0f, 0.0f);
    v.textureCoordinate = uv;
    v.smooth = smooth;
    return v;
}

// By default nothing splits: 1000 is longer than the edges used here, and no cosine lies below -1.
// A test therefore chooses by maxEdgeLength alone which edges split.
Tess::WorkTriangle triangle(int a, int b, int c, float maxEdgeLength = 1000.0f)
{
    Tess::WorkTriangle t;
    t.vertex[0] = a;
    t.vertex[1] = b;
    t.vertex[2] = c;
    t.maxEdgeLength = maxEdgeLength;
    t.cosMaxAngle = -1.0f;
    return t;
}

// Edge k runs from corner k to corner (k + 1) % 3. Both triangles are written, so the link is
// mutual; a test that wants a one-sided link or crease sets the fields directly.
void link(Tess::Triangles& triangles, int t, int k, int n, int e, bool crease = false)
{
    triangles[static_cast<std::size_t>(t)].neighbour[k] = n;
    triangles[static_cast<std::size_t>(t)].neighbourEdge[k] = e;
    triangles[static_cast<std::size_t>(t)].crease[k] = crease ? 1 : 0;
    triangles[static_cast<std::size_t>(n)].neighbour[e] = t;
    triangles[static_cast<std::size_t>(n)].neighbourEdge[e] = k;
    triangles[static_cast<std::size_t>(n)].crease[e] = crease ? 1 : 0;
}

struct Pass
{
    Tess::Triangles triangles;
    Tess::Vertices vertices;
    int splits = 0;
};

// The input triangles are taken by reference, so a test can read midpoint and splitInfo from its
// own array afterwards. The returned number counts split edges, with a shared edge counted once.
Pass run(Tess::Triangles& triangles, Tess::Vertices& vertices, const char* name = "Crate")
{
    Pass p;
    p.splits = Tess::tessellate(p.triangles, triangles, p.vertices, vertices, name);
    return p;
}

std::vector<int> corners(const Tess::WorkTriangle& t)
{
    return {t.vertex[0], t.vertex[1], t.vertex[2]};
}

void expectNear(const V3& a, const V3& b, const std::string& what)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

// Every link names a triangle that links back across the same edge, running the other way.
void expectConsistentLinks(const Pass& p)
{
    for (std::size_t t = 0; t < p.triangles.size(); ++t) {
        for (int k = 0; k < 3; ++k) {
            const Tess::WorkTriangle& a = p.triangles[t];
            if (a.neighbour[k] == -1) {
                continue;
            }
            const Tess::WorkTriangle& b = p.triangles[static_cast<std::size_t>(a.neighbour[k])];
            const int e = a.neighbourEdge[k];
            const std::string where = O_STR("triangle %zu edge %d", t, k);
            EXPECT_EQ(b.neighbour[e], static_cast<int>(t)) << where;
            EXPECT_EQ(b.neighbourEdge[e], k) << where;
            // Corners are compared by position and not by index, because the two sides of an edge
            // may own separate vertices at the same place.
            const auto at = [&p](int v) { return p.vertices[static_cast<std::size_t>(v)].position; };
            expectNear(at(b.vertex[e]), at(a.vertex[(k + 1) % 3]), where);
            expectNear(at(b.vertex[(e + 1) % 3]), at(a.vertex[k]), where);
        }
    }
}

TEST(XLevelDBImportTessellationTest, anIsolatedTriangleStaysWholeOrBecomesFourInMaskSevenOrder)
{
    Tess::Vertices vertices = {vertex({0, 0, 0}), vertex({0, 0, 2}), vertex({2, 0, 0})};
    Tess::Triangles whole = {triangle(0, 1, 2)};
    const Pass kept = run(whole, vertices);
    EXPECT_EQ(kept.splits, 0);
    ASSERT_EQ(kept.triangles.size(), 1u);
    EXPECT_EQ(corners(kept.triangles[0]), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(std::vector<int>(kept.triangles[0].neighbour, kept.triangles[0].neighbour + 3),
              (std::vector<int>{-1, -1, -1}));
    EXPECT_EQ(kept.vertices.size(), 3u);

    // The edges measure 2, about 2.83 and 2, so a limit of 1 splits all three. With no neighbour
    // to pull on them, the new points lie exactly halfway.
    Tess::Triangles small = {triangle(0, 1, 2, 1.0f)};
    const Pass split = run(small, vertices);
    EXPECT_EQ(split.splits, 3);
    ASSERT_EQ(split.triangles.size(), 4u);
    // New vertices 3, 4, 5 on edges 0, 1, 2.
    EXPECT_EQ(corners(split.triangles[0]), (std::vector<int>{0, 3, 5}));
    EXPECT_EQ(corners(split.triangles[1]), (std::vector<int>{3, 1, 4}));
    EXPECT_EQ(corners(split.triangles[2]), (std::vector<int>{5, 4, 2}));
    EXPECT_EQ(corners(split.triangles[3]), (std::vector<int>{3, 4, 5}));
    expectNear(split.vertices[3].position, {0, 0, 1}, "midpoint of edge 0");
    expectNear(split.vertices[4].position, {1, 0, 1}, "midpoint of edge 1");
    expectNear(split.vertices[5].position, {1, 0, 0}, "midpoint of edge 2");
    EXPECT_EQ(small[0].splitInfo, 7);
    expectConsistentLinks(split);
    // Triangle 3 is the middle one: its edge 0 runs from vertex 3 to 4 and faces triangle 1. Edge
    // 0 of triangle 0 is half of an outer edge and stays open.
    EXPECT_EQ(split.triangles[3].neighbour[0], 1);
    EXPECT_EQ(split.triangles[0].neighbour[0], -1);

    // Smooth corners of an open ring move to 3/4 of themselves and 1/8 of each neighbour corner.
    for (Tess::WorkVertex& v : vertices) {
        v.smooth = 1;
    }
    Tess::Triangles smooth = {triangle(0, 1, 2, 1.0f)};
    const Pass moved = run(smooth, vertices);
    // Corner 0 lies at the origin, so only its neighbours count: (0, 0, 2) / 8 + (2, 0, 0) / 8 =
    // (0.25, 0, 0.25). Corner 1 keeps 3/4 of its z, which is 1.5, and gets 0.25 in x from corner
    // 2.
    expectNear(moved.vertices[0].position, {0.25f, 0, 0.25f}, "corner 0");
    expectNear(moved.vertices[1].position, {0.25f, 0, 1.5f}, "corner 1");
}

// Two triangles that share edge 0 (0-1 against 3-2), each with corners of its own as the builder makes them.
struct Pair
{
    Tess::Vertices vertices;
    Tess::Triangles triangles;
};

Pair pair(float farZ = -1.0f)
{
    Pair p;
    p.vertices = {vertex({0, 0, 0}, 0, {0, 0}), vertex({2, 0, 0}, 0, {2, 0}), vertex({1, 0, 1}, 0, {1, 1}),
                  vertex({2, 0, 0}, 0, {2, 0}), vertex({0, 0, 0}, 0, {0, 0}), vertex({1, 0, farZ}, 0, {1, farZ})};
    p.triangles = {triangle(0, 1, 2, 1.5f), triangle(3, 4, 5, 1.5f)};
    if (farZ != -1.0f) {
        p.triangles[0].maxEdgeLength = p.triangles[1].maxEdgeLength = 1.9f;
    }
    link(p.triangles, 0, 0, 1, 0);
    return p;
}

TEST(XLevelDBImportTessellationTest, aSharedSplitEdgeGetsCoincidentPointsAndHalvesThatNameEachOther)
{
    Pair p = pair();
    const Pass out = run(p.triangles, p.vertices);
    EXPECT_EQ(out.splits, 1) << "the shared edge is decided once";
    ASSERT_EQ(out.triangles.size(), 4u);
    // The six corners keep indices 0 to 5, so the new vertices start at 6. Each side of the shared
    // edge gets one of its own, at the same place.
    const int v = p.triangles[0].midpoint[0];
    const int w = p.triangles[1].midpoint[0];
    EXPECT_EQ(v, 6);
    EXPECT_EQ(w, 7);
    expectNear(out.vertices[6].position, {1, 0, 0}, "this side");
    expectNear(out.vertices[7].position, {1, 0, 0}, "the other side");
    // Sub-triangles 0-1 come from the first triangle, 2-3 from the second; first halves face second halves.
    EXPECT_EQ(out.triangles[0].neighbour[0], 3);
    EXPECT_EQ(out.triangles[1].neighbour[0], 2);
    EXPECT_EQ(out.triangles[2].neighbour[0], 1);
    EXPECT_EQ(out.triangles[3].neighbour[0], 0);
    expectConsistentLinks(out);
}

TEST(XLevelDBImportTessellationTest, neighbourLinksStayExactForEveryMixOfSplitEdges)
{
    // A 3 x 3 grid of squares, two triangles each, with thresholds that vary per square: every split mask
    // meets every other across some edge.
    constexpr int n = 3;
    Tess::Vertices vertices;
    Tess::Triangles triangles;
    // Sides are 1 long and diagonals about 1.41: a limit of 0.5 splits both, 1.2 only the
    // diagonal, 1.6 and 1000 neither. Adjoining squares thus disagree about the edge between them,
    // and the pass must settle it alike for both.
    const float thresholds[] = {0.5f, 1.2f, 1.6f, 1000.0f};
    for (int z = 0; z < n; ++z) {
        for (int x = 0; x < n; ++x) {
            const float fx = static_cast<float>(x);
            const float fz = static_cast<float>(z);
            const int base = static_cast<int>(vertices.size());
            for (const V3& p : {V3(fx, 0, fz), V3(fx, 0, fz + 1), V3(fx + 1, 0, fz + 1), V3(fx, 0, fz),
                                V3(fx + 1, 0, fz + 1), V3(fx + 1, 0, fz)}) {
                vertices.push_back(vertex(p));
            }
            const float limit = thresholds[(x + 2 * z) % 4];
            triangles.push_back(triangle(base, base + 1, base + 2, limit));
            triangles.push_back(triangle(base + 3, base + 4, base + 5, limit * 1.1f));
        }
    }
    const auto cell = [](int x, int z) { return 2 * (z * n + x); };
    for (int z = 0; z < n; ++z) {
        for (int x = 0; x < n; ++x) {
            const int t = cell(x, z);
            link(triangles, t, 2, t + 1, 0); // the diagonal
            if (x + 1 < n) {
                // Only the squares ahead in x and z are linked, since link fills in the way back
                // as well.
                link(triangles, t + 1, 1, cell(x + 1, z), 0); // x + 1 edge
            }
            if (z + 1 < n) {
                link(triangles, t, 1, cell(x, z + 1) + 1, 2); // z + 1 edge
            }
        }
    }
    Tess::Triangles a = triangles;
    Tess::Vertices va = vertices;
    for (int pass = 0; pass < 3; ++pass) {
        Pass out = run(a, va);
        SCOPED_TRACE(O_STR("pass %d", pass));
        expectConsistentLinks(out);
        // The result becomes the next input, so links written by the pass itself are split in
        // turn. The original array stays untouched for the size comparison at the end.
        a = std::move(out.triangles);
        va = std::move(out.vertices);
    }
    EXPECT_GT(a.size(), triangles.size() * 2);
}

TEST(XLevelDBImportTessellationTest, aCreaseGetsPlainMidpointsOnBothSides)
{
    struct Case
    {
        bool crease;
        float expectedZ; // of this side's edge point
    };
    // An edge point takes 3/8 of each end and 1/8 of each far corner, which in z gives (1 - 3) / 8
    // = -0.25. On a crease the far corners are left out and z stays 0.
    for (const Case& c : {Case{false, -0.25f}, Case{true, 0.0f}}) {
        Pair p = pair(-3.0f);
        // The edge is already linked by pair; linking it again writes the same indices and changes
        // only the crease flags.
        link(p.triangles, 0, 0, 1, 0, c.crease);
        const Pass out = run(p.triangles, p.vertices);
        const V3& v = out.vertices[static_cast<std::size_t>(p.triangles[0].midpoint[0])].position;
        const V3& w = out.vertices[static_cast<std::size_t>(p.triangles[1].midpoint[0])].position;
        EXPECT_NEAR(v.z, c.expectedZ, 1e-6f) << "crease " << c.crease;
        EXPECT_EQ(v.x, 1.0f);
        if (c.crease) {
            EXPECT_NEAR(w.z, 0.0f, 1e-6f);
        }
        expectConsistentLinks(out);
    }
}

TEST(XLevelDBImportTessellationTest, coordinatesDifferingAcrossAnEdgeBeyondTwoThousandthsMakeASeam)
{
    enum Set
    {
        Texture,
        Detail,
        Lightmap
    };
    struct Case
    {
        Set set;
        float difference;
        bool seam;
    };
    const std::vector<Case> cases = {{Texture, 0.001f, false}, {Texture, 0.002f, false}, {Texture, 0.003f, true},
                                     {Detail, 0.002f, false},  {Detail, 0.003f, true},   {Lightmap, 0.002f, false},
                                     {Lightmap, 0.003f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(O_STR("set %d, difference %g", c.set, static_cast<double>(c.difference)));
        Pair p = pair();
        const auto coordinate = [&c](Tess::WorkVertex& v) -> V2& {
            return c.set == Texture ? v.textureCoordinate
                                    : (c.set == Detail ? v.detailCoordinate : v.lightmapCoordinate);
        };
        // Every set follows the position (x, z); the far corner of the other side is mapped elsewhere.
        for (Tess::WorkVertex& v : p.vertices) {
            coordinate(v) = V2(v.position.x, v.position.z);
        }
        // The odd value shows whether this corner was used as it stands. Without a seam, x is 3/8
        // * 2 + (1 + 5) / 8 = 1.5 and y is (1 + 5) / 8 = 0.75.
        coordinate(p.vertices[5]) = V2(5.0f, 5.0f);
        // This coordinate starts at 0, so the two sides differ by exactly c.difference and
        // rounding does not blur the limit.
        coordinate(p.vertices[4]).x += c.difference; // the shared corner at the origin, seen from the other side
        const Pass out = run(p.triangles, p.vertices);
        Tess::WorkVertex v = out.vertices[static_cast<std::size_t>(p.triangles[0].midpoint[0])];
        const V2 got = coordinate(v);
        if (c.set == Lightmap) {
            // Across a lightmap seam the point takes the middle of its own edge.
            EXPECT_NEAR(got.y, c.seam ? 0.0f : 0.75f, 1e-6f);
        } else {
            // Across a seam the far corner is carried into this side's mapping: (1, -1) instead of (5, 5).
            EXPECT_NEAR(got.y, c.seam ? 0.0f : 0.75f, 1e-6f);
            EXPECT_NEAR(got.x, c.seam ? 1.0f : 1.5f, 1e-6f);
        }
    }
}

// A flat fan of triangles (X, ring i, ring i + 1) around X = (0.2, 0, 0.1) inside a unit ring centred on the
// origin; texture coordinates follow (x, z).
const V3 kCentre(0.2f, 0.0f, 0.1f);

// Unlike in pair, the triangles share their vertices, so the centre is a single vertex. It lies
// off the middle of the ring so that a move shows, and its spokes are all longer than 0.75, so the
// default limit of 0.5 splits them.
Pair fan(int valence, unsigned char centreSmooth, float maxEdgeLength = 0.5f)
{
    Pair p;
    p.vertices.push_back(vertex(kCentre, centreSmooth, {kCentre.x, kCentre.z}));
    for (int i = 0; i < valence; ++i) {
        const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(valence);
        p.vertices.push_back(vertex({std::cos(angle), 0, std::sin(angle)}, 1, {std::cos(angle), std::sin(angle)}));
    }
    for (int i = 0; i < valence; ++i) {
        p.triangles.push_back(triangle(0, 1 + i, 1 + (i + 1) % valence, maxEdgeLength));
    }
    for (int i = 0; i < valence; ++i) {
        // Edge 2 of one triangle and edge 0 of the next are the same spoke. The modulus joins the
        // last triangle to the first, which closes the ring and makes the centre an inner vertex.
        link(p.triangles, i, 2, (i + 1) % valence, 0);
    }
    return p;
}

TEST(XLevelDBImportTessellationTest, anInnerSmoothVertexMovesByLoopsWeightsAndAHardOneStays)
{
    struct Case
    {
        int valence;
        unsigned char smooth;
        float keep; // (1 - n beta): the ring sums to the origin
    };
    // Loop's beta is 3/16 for three neighbours and 1/16 for six. With three, 1 - 3 * 0.1875 =
    // 0.4375 of the centre remains, which takes (0.2, 0, 0.1) to (0.0875, 0, 0.04375); with six,
    // 0.625 remains. A hard centre keeps all of itself.
    for (const Case& c : {Case{3, 1, 1.0f - 3 * 0.1875f}, Case{6, 1, 1.0f - 6 * 0.0625f}, Case{6, 0, 1.0f}}) {
        SCOPED_TRACE(O_STR("valence %d, smooth %d", c.valence, c.smooth));
        Pair p = fan(c.valence, c.smooth);
        const Pass out = run(p.triangles, p.vertices);
        expectNear(out.vertices[0].position, kCentre * c.keep, "centre");
        EXPECT_NEAR(out.vertices[0].textureCoordinate.x, kCentre.x * c.keep, 1e-5f);
        EXPECT_NEAR(out.vertices[0].textureCoordinate.y, kCentre.z * c.keep, 1e-5f);
        EXPECT_EQ(out.vertices[0].normal, V3(0, 1, 0)) << "the normal stays";
        // An edge point next to a hard vertex is hard too.
        const int point = p.triangles[0].midpoint[0];
        ASSERT_NE(point, -1);
        EXPECT_EQ(out.vertices[static_cast<std::size_t>(point)].smooth, c.smooth);
    }
    // Without a split ring edge the vertex stays.
    Pair whole = fan(3, 1, 1000.0f);
    EXPECT_EQ(run(whole.triangles, whole.vertices).vertices[0].position, kCentre);
}

TEST(XLevelDBImportTessellationTest, walksThatNeverCloseAreStoppedWithTheDuplicateEdgeWarning)
{
    struct Case
    {
        const char* name;
        const char* warning;
    };
    for (const Case& c :
         {Case{"Crate", "Warning: Object 'Crate' has duplicate edges. Tesselates wrong in the area.\n"},
          Case{nullptr, "Warning: Level geometry has duplicate edges. Tesselates wrong in the area.\n"},
          Case{"Crate\x1b[2J",
               "Warning: Object 'Crate\\x1b[2J' has duplicate edges. Tesselates wrong in the area.\n"}}) {
        Tess::Vertices vertices = {vertex({0, 0, 0}, 1), vertex({1, 0, 0}), vertex({1, 0, 1}), vertex({0, 0, 1}),
                                   vertex({-1, 0, 1})};
        // No edge exceeds the default limit, yet the walk round the smooth vertex takes place all
        // the same. It swings between triangles 0 and 1 without getting back to triangle 2, so it
        // has to be ended by a bound and not by reaching its start.
        Tess::Triangles triangles = {triangle(0, 1, 2), triangle(0, 2, 3), triangle(0, 3, 4)};
        // Around vertex 0 the walk starts in the last triangle, then the first two name each other for ever.
        for (const auto& [t, n] : {std::pair{2, 1}, std::pair{1, 0}, std::pair{0, 1}}) {
            triangles[static_cast<std::size_t>(t)].neighbour[2] = n;
            triangles[static_cast<std::size_t>(t)].neighbourEdge[2] = 0;
        }
        DumpCapture dump;
        const Pass out = run(triangles, vertices, c.name);
        EXPECT_EQ(dump.str(), c.warning);
        EXPECT_EQ(out.vertices[0].position, V3(0, 0, 0));
    }
}

TEST(XLevelDBImportTessellationTest, aCreaseMarkedOnOneSideOnlyLeavesTheVertexWhereItIs)
{
    Pair p = fan(3, 1);
    // Flagged on the last triangle's side of the edge only: the way back comes round to the start.
    p.triangles[2].crease[2] = 1;
    DumpCapture dump;
    const Pass out = run(p.triangles, p.vertices);
    // Without the flag the centre of this fan would shrink to 0.4375 of itself. Here it stays, and
    // without the duplicate-edge warning, since the walk does come to an end.
    EXPECT_EQ(out.vertices[0].position, kCentre);
    EXPECT_EQ(dump.str(), "");
}

} // namespace
