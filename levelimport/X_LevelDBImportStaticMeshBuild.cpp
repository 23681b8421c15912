/*
 * Turns a static mesh's polygons into an engine object. buildEngineObject has makeFans write
 * linked triangle fans into the first pair of work lists, tessellates back and forth between the
 * two pairs, groups the result by engine material and lets MeshFill write one triangle mesh per
 * group. Polygon corners get vertices of their own, and each vertex and triangle points back to
 * its polygon, which is how the later steps find its material. The work lists and statistics are
 * shared by all builds, so a build must finish before the next one or printStatistics starts.
 */
#include "levelimport/X_LevelDBImportMeshPolygon.h"
#include "levelimport/X_LevelDBImportStaticMesh.h"
#include "levelimport/X_LevelDBImportTessellation.h"

#include "leveldb/X_LevelDBException.h"
#include "leveldb/X_LevelDBLevel.h"
#include "leveldb/X_LevelDBMaterial.h"
#include "messages/X_Dump.h"

#include "shareddb/X_SharedDBSurfaceMaterial.h"

#include "O_Exception.h"
#include "O_Memory.h"
#include "O_Profile.h"
#include "O_String.h"
#include "O_System.h"
#include "P_Material.h"
#include "P_Primitive.h"
#include "P_PrimitiveInstance.h"
#include "P_VirtualObject.h"

#include <cassert>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace {

using Tess = X_LevelDBImportTessellation;
using V2 = M_Vector2Template<float>;
using V3 = M_Vector3Template<float>;

// The defaults apply when neither the polygon nor a surface material gives a limit.
constexpr float kDefaultMaxEdgeLength = 4.0f;
constexpr float kDegrees = 0.017453292f;
constexpr float kDefaultMaxAngle = 10.0f * kDegrees;
// Inclusive: a mesh of exactly 65536 vertices is still accepted.
constexpr int kMaxVerticesPerMesh = 65536;
// Must stay odd, or buildEngineObject has to take its result from the A lists: even-numbered
// passes write the B lists, and the last pass here is number 4.
constexpr int kPasses = 5;

// One entry per polygon, in the order of the container's entries, including polygons that are not
// drawn; those have firstTriangle -1. linkEdge needs the corner count to work out which fan
// triangle holds a given edge.
struct PolygonEntry
{
    std::int32_t firstTriangle;
    std::int32_t cornerCount;
};

// One future triangle mesh. The two counts size its allocation, so they must equal what
// fillVertices and fillTriangles later write; the layer flags decide which texture set receives
// which coordinates.
struct MaterialEntry
{
    P_Material* material;
    std::uint8_t lightmapLayer;
    std::uint8_t detailLayer;
    std::int32_t triangles;
    std::int32_t vertices;
};

// Process-wide, as the class says: reused by every build, so that a level's builds allocate little after the
// first, and freed by printStatistics once the level's meshes are built.
struct WorkLists
{
    std::vector<PolygonEntry> polygons;
    // The A and B lists take turns as input and output of the tessellation passes.
    Tess::Triangles trianglesA;
    Tess::Triangles trianglesB;
    Tess::Vertices verticesA;
    Tess::Vertices verticesB;
    std::vector<MaterialEntry> materials;
};

WorkLists& work()
{
    static WorkLists w;
    return w;
}

// Process-wide: every build adds to them until printStatistics.
struct Statistics
{
    int objects = 0;
    int primitives = 0;
    int polygons = 0;
    int vertices = 0;
};

Statistics& statistics()
{
    static Statistics s;
    return s;
}

// Null when the polygon has no level material or that material has no shared category, so callers
// must test the result.
const X_SharedDBSurfaceMaterial* surfaceOf(const X_LevelDBMeshPolygon& polygon)
{
    const X_LevelDBMaterial* material = polygon.getMaterial();
    return material ? material->getSharedDBCategory() : nullptr;
}

// Row-vector 3x3 matrices: m[row][column].
struct Matrix3
{
    float m[3][3];

    static Matrix3 identity() { return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; }
    static Matrix3 rows(const V3& a, const V3& b, const V3& c)
    {
        return {{{a.x, a.y, a.z}, {b.x, b.y, b.z}, {c.x, c.y, c.z}}};
    }
    Matrix3 operator*(const Matrix3& b) const
    {
        Matrix3 r{};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                r.m[i][j] = m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] + m[i][2] * b.m[2][j];
            }
        }
        return r;
    }
    // The identity when singular.
    Matrix3 inverse() const
    {
        // Cofactors of the first row; they give the determinant and are reused as the first column
        // of the inverse.
        const float c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
        const float c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
        const float c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
        const float det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
        // Only an exact zero counts as singular; a tiny determinant is still divided by.
        if (det == 0.0f) {
            return identity();
        }
        const float k = 1.0f / det;
        Matrix3 r;
        r.m[0][0] = c00 * k;
        r.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * k;
        r.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * k;
        r.m[1][0] = c01 * k;
        r.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * k;
        r.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * k;
        r.m[2][0] = c02 * k;
        r.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * k;
        r.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * k;
        return r;
    }
    V3 row(int i) const { return {m[i][0], m[i][1], m[i][2]}; }
    // Multiplies the row vector p from the left, so in a * b the matrix a takes effect first.
    V3 apply(const V3& p) const
    {
        return {p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0], p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1],
                p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2]};
    }
};

float length(const V3& v)
{
    return std::sqrt(v.dot(v));
}

// Detail coordinates of the polygon's corners, the last n vertices of the list: the base texture's mapping
// scaled so that a detail tile spans 1 / DetailTilesPerMeter world units, recentred near the origin.
void mapDetail(const X_LevelDBMeshPolygon& polygon, const X_LevelDBStaticMesh& mesh, float tilesPerMeter,
               Tess::WorkVertex* corners)
{
    const int n = polygon.getVertexCount();
    const auto p = [&](int i) { return *mesh.getVertex(polygon.getCornerVertex(i)); };
    const auto t = [&](int i) {
        const V2& uv = *polygon.getCornerTextureCoordinate(i);
        return V3(uv.x, uv.y, 0.0f);
    };
    // The first edge is one axis of the polygon's plane. The loop looks for the corner whose
    // direction from corner 0 is closest to perpendicular to it, because two nearly parallel axes
    // would make the matrix below almost singular.
    const V3 g1 = p(1) - p(0);
    int best = -1;
    float bestCosine = 1.0f;
    for (int w = 2; w < n; ++w) {
        const V3 g = p(w) - p(0);
        const float lengths = length(g) * length(g1);
        // A corner that coincides with corner 0 has no direction, and dividing by its length would
        // give no usable cosine.
        if (lengths == 0.0f) {
            continue;
        }
        const float cosine = std::fabs(g.dot(g1) / lengths);
        if (cosine < bestCosine) {
            bestCosine = cosine;
            best = w;
        }
    }
    // With no usable second axis, as when all corners lie on one line, the identities stay and the
    // detail coordinates come straight from world x and y times tilesPerMeter.
    Matrix3 m1 = Matrix3::identity();
    Matrix3 k = Matrix3::identity();
    if (best >= 0) {
        const V3 g2 = p(best) - p(0);
        V3 normal = g2.cross(g1);
        normal.normalize();
        const Matrix3 g = Matrix3::rows(g1, g2, normal);
        const Matrix3 u = Matrix3::rows(t(1) - t(0), t(best) - t(0), V3(0.0f, 0.0f, 1.0f));
        // m1 takes world offsets to texture offsets: g1 becomes t(1) - t(0), the second axis its
        // own texture difference, and the normal goes to z alone. Its inverse k goes the other
        // way, so row 0 of k is the world step for one unit of u.
        m1 = g.inverse() * u;
        k = m1.inverse();
    }
    // World length of one texture unit times tiles per world unit gives detail tiles per texture
    // unit. With corners (0,0,0), (2,0,0), (0,2,0) mapped to (0,0), (1,0), (0,1) and 4 tiles, row
    // 0 has length 2 and su is 8, so the corner at x = 2 gets 8, which is 4 tiles on each of its 2
    // units.
    const float su = length(k.row(0)) * tilesPerMeter;
    const float sv = length(k.row(1)) * tilesPerMeter;
    V2 low;
    V2 high;
    for (int i = 0; i < n; ++i) {
        const V3 q = m1.apply(p(i));
        const V2 d(q.x * su, q.y * sv);
        corners[i].detailCoordinate = d;
        if (i == 0) {
            low = high = d;
        } else {
            low = V2(std::fmin(low.x, d.x), std::fmin(low.y, d.y));
            high = V2(std::fmax(high.x, d.x), std::fmax(high.y, d.y));
        }
    }
    // Whole tiles only, so a repeating texture keeps its place while the numbers become small: a
    // range of 0 to 8 has its middle at 4 and becomes -4 to 4.
    const V2 shift(std::floor(low.x + 0.5f * (high.x - low.x)), std::floor(low.y + 0.5f * (high.y - low.y)));
    for (int i = 0; i < n; ++i) {
        corners[i].detailCoordinate = corners[i].detailCoordinate - shift;
    }
}

// Links triangle edge k of t to polygon edge j of the polygon: the triangle of the neighbouring polygon
// that holds the shared edge, or none when the neighbour is absent or not drawn.
void linkEdge(Tess::WorkTriangle& t, int k, const X_LevelDBMeshPolygon& polygon, int j,
              const std::vector<PolygonEntry>& table)
{
    const int q = polygon.getNeighbourPolygon(j);
    // The neighbour number is used as a place in the table, which is why undrawn polygons keep an
    // entry there.
    if (q < 0 || static_cast<std::size_t>(q) >= table.size() || table[static_cast<std::size_t>(q)].firstTriangle < 0) {
        t.neighbour[k] = -1;
        return;
    }
    t.crease[k] = polygon.isCreaseEdge(j) ? 1 : 0;
    const int edge = polygon.getNeighbourEdge(j);
    const int m = table[static_cast<std::size_t>(q)].cornerCount;
    const int f = table[static_cast<std::size_t>(q)].firstTriangle;
    // Fan triangle i, counted from 0, has corners 0, i + 1 and i + 2. Polygon edges 0 and 1 are
    // therefore edges 0 and 1 of the first triangle, the closing edge m - 1 is edge 2 of the last
    // one, and any other edge is edge 1 of triangle edge - 1. With m = 5, edge 3 is edge 1 of
    // triangle f + 2, and edge 4 is edge 2 of that same triangle.
    if (edge < 2) {
        t.neighbour[k] = f;
        t.neighbourEdge[k] = edge;
    } else if (edge == m - 1) {
        t.neighbour[k] = f + m - 3;
        t.neighbourEdge[k] = 2;
    } else {
        t.neighbour[k] = f + edge - 1;
        t.neighbourEdge[k] = 1;
    }
}

struct Thresholds
{
    float maxEdgeLength;
    float cosMaxAngle;
};

// The polygon's own limits, else its category's (surface: null without a shared database), else the defaults;
// the ratio scales the length and widens the angle. A flat polygon never splits for its normals.
Thresholds thresholdsOf(const X_LevelDBMeshPolygon& polygon, const X_SharedDBSurfaceMaterial* surface, float ratio)
{
    float maxLen = polygon.getMaxEdgeLength();
    // Zero means that the polygon sets no limit of its own.
    if (maxLen == 0.0f) {
        maxLen = surface ? surface->getDefaultMaxEdgeLength() : kDefaultMaxEdgeLength;
    }
    float angle = polygon.getMaxAngle();
    if (angle == 0.0f) {
        // The category's angle is converted from degrees; the polygon's own is used unconverted
        // and so has to be in radians.
        angle = surface ? surface->getDefaultMaxAngle() * kDegrees : kDefaultMaxAngle;
    }
    // The angle follows the ratio at half strength: ratio 2 doubles a length of 4 to 8 but widens
    // 10 degrees only to 15, and ratio 0.5 gives 2 and 7.5 degrees.
    const float scaledAngle = angle * ((ratio - 1.0f) * 0.5f + 1.0f);
    return {ratio * maxLen, polygon.isCurved() ? std::cos(scaledAngle) : -1.0f};
}

int findMaterial(const std::vector<MaterialEntry>& materials, const P_Material* material)
{
    for (std::size_t i = 0; i < materials.size(); ++i) {
        if (materials[i].material == material) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Goes through deleteEngineObject rather than plain delete, so a key table already attached to the
// object is freed with it.
struct ObjectDeleter
{
    X_LevelDBImportStaticMesh* mesh;
    void operator()(P_VirtualObject* object) const { mesh->deleteEngineObject(object); }
};

} // namespace

void X_LevelDBImportStaticMesh::makeFans(X_LevelDBImportTessellation::Triangles& triangles,
                                         X_LevelDBImportTessellation::Vertices& vertices)
{
    WorkLists& w = work();
    const X_LevelDBLevel* level = getLevel();
    // Without a shared database every polygon is drawn and thresholdsOf gets no surface.
    const bool shared = level && level->getSharedDB();
    const float ratio = getTessellationRatio();
    const auto& polygons = getPolygons()->getEntries();

    // First walk: where each drawn polygon's fan starts.
    w.polygons.clear();
    int triangleTotal = 0;
    int vertexTotal = 0;
    for (const auto& [key, polygon] : polygons) {
        const X_SharedDBSurfaceMaterial* surface = surfaceOf(*polygon);
        const bool drawn = !shared || !surface || surface->drawsPolygons();
        const int n = polygon->getVertexCount();
        assert(n >= 3 && "the level load refuses polygons of fewer than three corners");
        if (!drawn) {
            // The placeholder keeps the table in step with the polygon order.
            w.polygons.push_back({-1, n});
            continue;
        }
        w.polygons.push_back({triangleTotal, n});
        // A fan over n corners has n - 2 triangles, all sharing corner 0.
        triangleTotal += n - 2;
        vertexTotal += n;
    }
    triangles.clear();
    vertices.clear();
    triangles.reserve(static_cast<std::size_t>(triangleTotal));
    vertices.reserve(static_cast<std::size_t>(vertexTotal));

    // Second walk: fans, links and corner vertices.
    const bool detailEnabled = isDetailTexturesEnabled();
    for (std::size_t rank = 0; rank < polygons.size(); ++rank) {
        if (w.polygons[rank].firstTriangle < 0) {
            continue;
        }
        auto* polygon = static_cast<X_LevelDBImportMeshPolygon*>(polygons[rank].second);
        const X_SharedDBSurfaceMaterial* surface = surfaceOf(*polygon);
        const int n = polygon->getVertexCount();
        const int base = static_cast<int>(vertices.size());
        const int e = static_cast<int>(triangles.size());

        const Thresholds limits = thresholdsOf(*polygon, shared ? surface : nullptr, ratio);

        // Triangle f joins corners 0, f and f + 1 and is stored at e + f - 1, so the one before it
        // is at e + f - 2 and the one after at e + f. Edge 2 of one triangle is edge 0 of the
        // next. A polygon of five corners gives (0,1,2), (0,2,3) and (0,3,4), and only edge 1 of
        // each always lies on the polygon's outline.
        for (int f = 1; f <= n - 2; ++f) {
            Tess::WorkTriangle t;
            t.vertex[0] = base;
            t.vertex[1] = base + f;
            t.vertex[2] = base + f + 1;
            t.neighbour[0] = e + f - 2;
            t.neighbourEdge[0] = 2;
            t.neighbour[2] = e + f;
            t.neighbourEdge[2] = 0;
            linkEdge(t, 1, *polygon, f, w.polygons);
            t.polygon = polygon;
            t.polygonKey = polygons[rank].first;
            t.maxEdgeLength = limits.maxEdgeLength;
            t.cosMaxAngle = limits.cosMaxAngle;
            triangles.push_back(t);
        }
        // The loop gave the first triangle a predecessor and the last a successor that are not in
        // this fan; these two calls replace them with the real outer edges. In a three-cornered
        // polygon both calls act on the same triangle.
        linkEdge(triangles[static_cast<std::size_t>(e)], 0, *polygon, 0, w.polygons);
        linkEdge(triangles.back(), 2, *polygon, n - 1, w.polygons);

        // Corners are copied for each polygon, even where neighbours share a position, because
        // texture coordinates, smoothing and material belong to the polygon.
        for (int i = 0; i < n; ++i) {
            Tess::WorkVertex v;
            const int index = polygon->getCornerVertex(i);
            v.position = *getVertex(index);
            v.normal = *getNormal(index);
            v.textureCoordinate = *polygon->getCornerTextureCoordinate(i);
            v.lightmapCoordinate = *polygon->getCornerLightmapCoordinate(i);
            v.polygon = polygon;
            v.smooth = polygon->isSmoothCorner(i) ? 1 : 0;
            vertices.push_back(v);
        }
        // Runs after all n corners are in the list, since mapDetail writes to them through a
        // pointer to the first.
        if (detailEnabled && surface && surface->hasDetailTextures()) {
            mapDetail(*polygon, *this, surface->getDetailTilesPerMeter(), &vertices[static_cast<std::size_t>(base)]);
        }
    }
}

namespace {

// The final triangles grouped by engine material (in draw-primitives mode this mesh's own), in the order of
// each material's first triangle, with each material's triangle and vertex counts.
void groupByMaterial(WorkLists& w, const Tess::Triangles& triangles, const Tess::Vertices& vertices,
                     std::uintptr_t meshId, const char* name)
{
    w.materials.clear();
    for (const Tess::WorkTriangle& t : triangles) {
        // Comes before chooseTemplate: the first request builds the level's templates, and only
        // then does chooseTemplate give the fallback of a dropped one, so the layer flags match
        // the material really used.
        P_Material* material = t.polygon->getEngineMaterial(meshId, name);
        const int found = findMaterial(w.materials, material);
        if (found >= 0) {
            ++w.materials[static_cast<std::size_t>(found)].triangles;
            continue;
        }
        const int chosen = t.polygon->chooseTemplate(name);
        // The 1 counts the triangle that introduced the material; vertices are counted in the
        // second loop.
        w.materials.push_back({material, X_LevelDBImportMeshPolygon::templateUsesLightmap(chosen),
                               X_LevelDBImportMeshPolygon::templateUsesDetail(chosen), 1, 0});
    }
    for (const Tess::WorkVertex& v : vertices) {
        const int found = findMaterial(w.materials, v.polygon->getEngineMaterial(meshId, name));
        // The index is used unchecked, so each vertex's polygon must still own at least one
        // triangle in the list.
        ++w.materials[static_cast<std::size_t>(found)].vertices;
    }
}

// A higher ratio is the remedy the text suggests because it raises both split thresholds, so fewer
// triangles are split.
[[noreturn]] void raiseTooManyVertices(const char* name)
{
    if (name) {
        O_Exception::raise<X_LevelDBException_TooManyVertices>(
            "X_LevelDBStaticMesh: Object '%s' has too many vertices (>65536) after tesselation. Set tesselation "
            "ratio to higher value.",
            o_printable(name).c_str());
    }
    O_Exception::raise<X_LevelDBException_TooManyVertices>(
        "%s", "X_LevelDBStaticMesh: Too many vertices (>65536) after tesselation. Set tesselation ratio to higher "
              "value.");
}

// One engine triangle mesh and its part of the polygon-key table.
struct MeshFill
{
    P_VirtualObject& object;
    Tess::Triangles& triangles;
    Tess::Vertices& vertices;
    std::uintptr_t meshId;
    const char* name;
    bool shared;
    // Borrowed from buildEngineObject, which keeps ownership while the meshes are filled;
    // tableSize runs on from one mesh to the next.
    std::int32_t* table;
    std::size_t tableSize = 0;

    bool uses(X_LevelDBImportMeshPolygon* polygon, const MaterialEntry& entry) const
    {
        // Comparing pointers is enough, since a polygon returns the same engine material on every
        // call.
        return polygon->getEngineMaterial(meshId, name) == entry.material;
    }

    void fill(int b, const MaterialEntry& entry)
    {
        if (entry.vertices > kMaxVerticesPerMesh) {
            raiseTooManyVertices(name);
        }
        P_VertexFormat format(48);
        const int mappings = entry.material->getMappingCount();
        // Other counts leave the format as it is; the texture set count read from it below limits
        // which coordinates are written.
        if (mappings >= 1 && mappings <= 3) {
            format |= P_VertexFormat(static_cast<std::uint32_t>(mappings));
        }
        P_TriangleMesh* mesh = object.createTriangleMesh(b, entry.material, format);
        Statistics& s = statistics();
        ++s.primitives;
        s.polygons += entry.triangles;
        s.vertices += entry.vertices;
        mesh->allocate(entry.triangles, entry.vertices, false);
        mesh->lock();
        // Vertices go first: they set the output indices that fillTriangles reads.
        fillVertices(*mesh, entry, format.getTextureSetCount());
        fillTriangles(*mesh, b, entry);
        mesh->unlock();
        mesh->setNormalsValid();
        if (X_LevelDBImportStaticMesh::isPreloadGeometry()) {
            O_Profile profile("Preload geometry");
            mesh->preload();
        }
    }

    void fillVertices(P_TriangleMesh& mesh, const MaterialEntry& entry, int sets)
    {
        // Sets the material does not map (a flat-colour material of draw-primitives mode) are left out.
        const auto setCoordinate = [&mesh, sets](int j, int set, const V2& uv) {
            if (set < sets) {
                mesh.setTextureCoordinate(j, set, uv);
            }
        };
        int j = 0;
        for (Tess::WorkVertex& v : vertices) {
            if (!uses(v.polygon, entry)) {
                continue;
            }
            // Renumbers from 0 within this mesh. If the list holds vertices of materials A, B, A,
            // their output indices are 0, 0 and 1. Values for other materials are left from
            // earlier meshes or not yet set, so they may be read only for triangles of this entry.
            v.outputIndex = j;
            mesh.setPosition(j, v.position);
            mesh.setVertexNormal(j, v.normal);
            setCoordinate(j, 0, v.textureCoordinate);
            if (entry.lightmapLayer) {
                setCoordinate(j, 1, v.lightmapCoordinate);
                // Detail coordinates take the first set after those in use: set 2 behind a
                // lightmap, otherwise set 1.
                if (entry.detailLayer) {
                    setCoordinate(j, 2, v.detailCoordinate);
                }
            } else if (entry.detailLayer) {
                setCoordinate(j, 1, v.detailCoordinate);
            }
            ++j;
        }
    }

    void fillTriangles(P_TriangleMesh& mesh, int b, const MaterialEntry& entry)
    {
        // Each mesh adds its triangle count and then one key per triangle, in the order of
        // setTriangle. Meshes of 2 and 1 triangles fill five places: 2, key, key, 1, key.
        table[tableSize++] = entry.triangles;
        const auto output = [this](int v) { return vertices[static_cast<std::size_t>(v)].outputIndex; };
        int m = 0;
        for (const Tess::WorkTriangle& t : triangles) {
            if (!uses(t.polygon, entry)) {
                continue;
            }
            t.polygon->setPrimitiveIndex(static_cast<std::uint16_t>(b));
            table[tableSize++] = t.polygonKey;
            mesh.setTriangle(m, output(t.vertex[0]), output(t.vertex[1]), output(t.vertex[2]));
            // The level material cannot be null here, because getEngineMaterial refuses a polygon
            // without one.
            if (t.polygon->getMaterial()->isAlphaTest()) {
                object.getPrimitiveInstance(b)->disableSorting();
            }
            if (shared) {
                if (const X_SharedDBSurfaceMaterial* surface = surfaceOf(*t.polygon)) {
                    entry.material->setAlphaReference(surface->getAlphaReference());
                }
            }
            ++m;
        }
    }
};

// Blended materials sort their triangles, which costs; a level material that does so without alpha test is
// reported once per build.
void reportSorting(const Tess::Triangles& triangles, std::uintptr_t meshId, const char* name)
{
    std::set<const X_LevelDBMaterial*> reported;
    for (const Tess::WorkTriangle& t : triangles) {
        const X_LevelDBMaterial* levelMaterial = t.polygon->getMaterial();
        // The insert stands last so that only a material that qualifies is marked as reported; an
        // opaque triangle seen earlier must not silence a later warning for the same level
        // material.
        if (t.polygon->getEngineMaterial(meshId, name)->isOpaque() || levelMaterial->isAlphaTest() ||
            !reported.insert(levelMaterial).second) {
            continue;
        }
        X_Dump::printf("Warning: Material '%s' in category '%s' has sorting enabled\n",
                       o_printable(t.polygon->getMaterialName()).c_str(),
                       o_printable(t.polygon->getCategoryName()).c_str());
    }
}

} // namespace

P_VirtualObject* X_LevelDBImportStaticMesh::buildEngineObject(const char* name)
{
    O_MemoryScope scope("Level Database");
    WorkLists& w = work();
    // Deleted on every failure, also one before the meshes are made.
    std::unique_ptr<P_VirtualObject, ObjectDeleter> object(new P_VirtualObject, ObjectDeleter{this});
    // Counted at the start, so a build that fails later is included.
    ++statistics().objects;
    const X_LevelDBLevel* level = getLevel();
    const bool shared = level && level->getSharedDB();

    makeFans(w.trianglesA, w.verticesA);
    w.trianglesB.clear();
    w.verticesB.clear();
    w.trianglesB.reserve(w.trianglesA.size());
    w.verticesB.reserve(w.verticesA.size());
    // Passes 0, 2 and 4 read A and write B, passes 1 and 3 read B and write A.
    for (int pass = 0; pass < kPasses; ++pass) {
        if (pass % 2 == 0) {
            Tess::tessellate(w.trianglesB, w.trianglesA, w.verticesB, w.verticesA, name);
        } else {
            Tess::tessellate(w.trianglesA, w.trianglesB, w.verticesA, w.verticesB, name);
        }
    }
    Tess::Triangles& triangles = w.trianglesB;
    Tess::Vertices& vertices = w.verticesB;
    // The mesh's address serves as its identity, which is distinct among meshes alive at the same
    // time.
    const auto meshId = reinterpret_cast<std::uintptr_t>(this);
    groupByMaterial(w, triangles, vertices, meshId, name);

    // One place per triangle plus one count per material, exactly what the fillTriangles calls
    // write. The unique_ptr frees the table if filling throws.
    std::unique_ptr<std::int32_t[]> table(new std::int32_t[triangles.size() + w.materials.size()]);
    object->setPrimitiveCount(static_cast<int>(w.materials.size()));
    MeshFill fill{*object, triangles, vertices, meshId, name, shared, table.get()};
    for (std::size_t b = 0; b < w.materials.size(); ++b) {
        fill.fill(static_cast<int>(b), w.materials[b]);
    }
    reportSorting(triangles, meshId, name);

    // From here the object carries the table, and ObjectDeleter frees both if a later step throws.
    object->setUserDataPointer(table.release());
    object->setLocalTransform(getTransform());
    object->setByteOption(0, 0);
    object->setByteOption(1, 1);
    object->clearFlag(P_BaseObject::FLAG_FIXED_SPHERE);
    object->calculateBoundingVolumes();
    // The level geometry never moves: the box computed now is kept.
    object->setFlag(P_BaseObject::FLAG_FIXED_BOX);
    object->clearFlag(0x1000);
    return object.release();
}

void X_LevelDBImportStaticMesh::deleteEngineObject(P_VirtualObject* object)
{
    if (!object) {
        return;
    }
    // The user data must be null or an array from new std::int32_t[], as buildEngineObject
    // attaches it; anything else there would be freed wrongly.
    if (auto* table = static_cast<std::int32_t*>(object->getUserDataPointer())) {
        delete[] table;
        // Cleared first, so the object is never destroyed holding a pointer to freed memory.
        object->setUserDataPointer(nullptr);
    }
    delete object;
}

void X_LevelDBImportStaticMesh::printStatistics()
{
    WorkLists& w = work();
    // Swapping with an empty vector gives the memory back, whereas clear() would keep the
    // capacity.
    std::vector<PolygonEntry>().swap(w.polygons);
    Tess::Triangles().swap(w.trianglesA);
    Tess::Triangles().swap(w.trianglesB);
    Tess::Vertices().swap(w.verticesA);
    Tess::Vertices().swap(w.verticesB);
    std::vector<MaterialEntry>().swap(w.materials);
    Statistics& s = statistics();
    Sys.verbose("X_LevelDBImportStaticMesh statistics\n");
    Sys.verbose("   objects: %d\n   primitives: %d\n   polygons: %d\n   vertices: %d\n\n", s.objects, s.primitives,
                s.polygons, s.vertices);
    s = Statistics();
}

int X_LevelDBImportStaticMesh::getObjectCount()
{
    return statistics().objects;
}

int X_LevelDBImportStaticMesh::getPrimitiveCount()
{
    return statistics().primitives;
}

// Counts engine triangles after tessellation, as added by MeshFill::fill, not the polygons of the
// level.
int X_LevelDBImportStaticMesh::getPolygonCount()
{
    return statistics().polygons;
}

int X_LevelDBImportStaticMesh::getEngineVertexCount()
{
    return statistics().vertices;
}
