/*
 * Runs one refinement pass in three stages. decideEdges picks the edges to split, appends their
 * new points behind a copy of the old vertices and leaves midpoints, corner references and split
 * information in the input triangles. cutTriangles turns that information into sub-triangles and
 * computes their neighbour links by arithmetic, without a search over the mesh. VertexRule then
 * walks the input triangles around each old vertex to find its new place. The last two stages work
 * only on what decideEdges has recorded, so the order is fixed.
 */
#include "levelimport/X_LevelDBImportTessellation.h"

#include "messages/X_Dump.h"

#include "O_Memory.h"
#include "O_String.h"

#include <bit>
#include <cmath>
#include <cstdlib>

namespace {

using V2 = M_Vector2Template<float>;
using V3 = M_Vector3Template<float>;
using Vertex = X_LevelDBImportTessellation::WorkVertex;
using Triangle = X_LevelDBImportTessellation::WorkTriangle;

// Past this many ring vertices a walk has left the mesh's real topology (duplicate edges).
constexpr int kMaxRing = 1000;
// Coordinates closer than this across an edge belong to one continuous mapping.
constexpr float kSeamTolerance = 0.002f;

float distance(const V3& a, const V3& b)
{
    const V3 d = b - a;
    return std::sqrt(d.dot(d));
}

// Every attribute as the weighted sum of up to four vertices; the normal is normalised.
Vertex blend(const Vertex* const* vertices, const float* weights, int count)
{
    Vertex v;
    for (int i = 0; i < count; ++i) {
        const Vertex& s = *vertices[i];
        const float w = weights[i];
        v.position += s.position * w;
        v.normal += s.normal * w;
        v.textureCoordinate = v.textureCoordinate + s.textureCoordinate * w;
        v.detailCoordinate = v.detailCoordinate + s.detailCoordinate * w;
        v.lightmapCoordinate = v.lightmapCoordinate + s.lightmapCoordinate * w;
    }
    // A weighted sum of differing unit normals is shorter than one. decideEdges compares dot
    // products of normals with a cosine, so the next pass needs unit length here.
    v.normal.normalize();
    return v;
}

// One component further apart than the tolerance is enough; a difference of exactly the tolerance
// still counts as the same mapping.
bool differs(const V2& a, const V2& b)
{
    return std::fabs(a.x - b.x) > kSeamTolerance || std::fabs(a.y - b.y) > kSeamTolerance;
}

V2 weighted(const V2& a, const V2& b, const V2& c, const V2& d)
{
    return a * 0.375f + b * 0.375f + c * 0.125f + d * 0.125f;
}

// The edge point of one side of a smooth split: 3/8 of the edge's ends, 1/8 of the two opposite corners, and
// the coordinates of the far corner (of the other side) carried into this side's mapping across a seam.
Vertex smoothPoint(const Vertex& a, const Vertex& b, const Vertex& near, const Vertex& far, bool textureSeam,
                   bool detailSeam, bool lightmapSeam)
{
    const Vertex* parts[4] = {&a, &b, &near, &far};
    // The weights add up to 1, so a point blended from four equal values keeps that value.
    const float weights[4] = {0.375f, 0.375f, 0.125f, 0.125f};
    Vertex v = blend(parts, weights, 4);
    if (textureSeam) {
        // The blend above used the far corner's own coordinate, which belongs to the mapping
        // beyond the seam. Here it is replaced by the value that this side's triangle would give
        // at the far corner's position, so both halves of the weighting speak of the same mapping.
        const V2 far2 = X_LevelDBImportTessellation::transferCoordinate(far, a, b, near, false);
        v.textureCoordinate = weighted(a.textureCoordinate, b.textureCoordinate, near.textureCoordinate, far2);
    }
    if (detailSeam) {
        const V2 far2 = X_LevelDBImportTessellation::transferCoordinate(far, a, b, near, true);
        v.detailCoordinate = weighted(a.detailCoordinate, b.detailCoordinate, near.detailCoordinate, far2);
    }
    if (lightmapSeam) {
        // The lightmap set is not carried across a seam: the point gets the plain middle of the
        // edge and neither opposite corner takes part.
        v.lightmapCoordinate = (a.lightmapCoordinate + b.lightmapCoordinate) * 0.5f;
    }
    return v;
}

// Offsets of the sub-triangles along a neighbour's edge, by the neighbour's split mask and edge: the offset of
// the sub-triangle on the first half, then on the second (equal when the edge is whole).
constexpr int kEdgeOffsets[8][3][2] = {
    {{0, 0}, {0, 0}, {0, 0}}, {{0, 1}, {1, 1}, {0, 0}}, {{0, 0}, {0, 1}, {1, 1}}, {{0, 1}, {1, 2}, {0, 0}},
    {{0, 0}, {1, 1}, {1, 0}}, {{0, 1}, {2, 2}, {2, 0}}, {{0, 0}, {0, 2}, {2, 1}}, {{0, 1}, {1, 2}, {2, 0}},
};

// Sub-triangles by split mask, as points 0-2 (the corners) and 3-5 (the midpoints of edges 0-2).
struct SubTriangles
{
    int count;
    int points[4][3];
};
// In every row, a piece of parent edge k is edge k of its sub-triangle too. outerPart and
// cutTriangles rely on this when they use one index for both, so a changed row must keep it, and
// kEdgeOffsets has to follow the order of the sub-triangles.
constexpr SubTriangles kSubTriangles[8] = {
    {1, {{0, 1, 2}}},
    {2, {{0, 3, 2}, {3, 1, 2}}},
    {2, {{0, 1, 4}, {0, 4, 2}}},
    {3, {{0, 3, 2}, {3, 1, 4}, {3, 4, 2}}},
    {2, {{0, 1, 5}, {5, 1, 2}}},
    {3, {{0, 3, 5}, {3, 1, 5}, {5, 1, 2}}},
    {3, {{0, 1, 4}, {0, 4, 5}, {5, 4, 2}}},
    {4, {{0, 3, 5}, {3, 1, 4}, {5, 4, 2}, {3, 4, 5}}},
};

// 0: the sub-edge (from, to) lies inside the parent; otherwise 1 + half, where half is 0 for the whole or the
// first half of parent edge k and 1 for its second half.
int outerPart(int from, int to, int k)
{
    // For k = 1 the edge starts at point 1, ends at point 2 and has its middle at point 4. So (1,
    // 2) and (1, 4) give 1, (4, 2) gives 2, and (4, 5) gives 0.
    const int start = k;
    const int end = (k + 1) % 3;
    const int middle = 3 + k;
    if (from == start && (to == end || to == middle)) {
        return 1;
    }
    if (from == middle && to == end) {
        return 2;
    }
    return 0;
}

// Visits each triangle's three edges and decides an edge on the first visit from either side. New
// points go to the end of out while references into in are held, so the two lists must be
// different vectors.
void decideEdges(X_LevelDBImportTessellation::Triangles& triangles, X_LevelDBImportTessellation::Vertices& in,
                 X_LevelDBImportTessellation::Vertices& out, int& splits, int& subTriangles)
{
    for (std::size_t ti = 0; ti < triangles.size(); ++ti) {
        for (int k = 0; k < 3; ++k) {
            Triangle& t = triangles[ti];
            Vertex& a = in[static_cast<std::size_t>(t.vertex[k])];
            const Vertex& b = in[static_cast<std::size_t>(t.vertex[(k + 1) % 3])];
            const Vertex& c = in[static_cast<std::size_t>(t.vertex[(k + 2) % 3])];
            // Later triangles overwrite the reference, so the last one that uses the vertex wins.
            // Any of them will do as the start of the walk in VertexRule.
            a.cornerRef = static_cast<std::int32_t>(4 * ti + static_cast<std::size_t>(k));
            // The neighbour was visited earlier, split the shared edge and stored this side's
            // point as well.
            if (t.midpoint[k] != -1) {
                continue;
            }
            const float length = distance(a.position, b.position);
            const int n = t.neighbour[k];
            bool whole = length <= t.maxEdgeLength;
            Triangle* other = n == -1 ? nullptr : &triangles[static_cast<std::size_t>(n)];
            const int e = t.neighbourEdge[k];
            const Vertex* d0 = nullptr;
            const Vertex* d1 = nullptr;
            const Vertex* d2 = nullptr;
            if (!other) {
                whole = whole && a.normal.dot(b.normal) >= t.cosMaxAngle;
            } else {
                d0 = &in[static_cast<std::size_t>(other->vertex[e])];
                d1 = &in[static_cast<std::size_t>(other->vertex[(e + 1) % 3])];
                d2 = &in[static_cast<std::size_t>(other->vertex[(e + 2) % 3])];
                const float c1 = a.normal.dot(b.normal);
                const float c2 = d0->normal.dot(d1->normal);
                // The test takes the limits of both triangles and the normals on both sides of the
                // edge. It is therefore symmetric: a crease edge, which each side splits for
                // itself, gets the same decision from both, and no side is left whole against a
                // split one.
                whole = whole && length <= other->maxEdgeLength && c1 >= t.cosMaxAngle && c1 >= other->cosMaxAngle &&
                        c2 >= t.cosMaxAngle && c2 >= other->cosMaxAngle;
            }
            if (whole) {
                continue;
            }
            ++splits;
            // Across a crease or at a boundary only this side gets a point here. The triangle
            // beyond a crease makes its own when its turn comes, so such an edge adds one to the
            // split count from each side.
            if (!other || t.crease[k]) {
                const Vertex* parts[2] = {&a, &b};
                const float weights[2] = {0.5f, 0.5f};
                Vertex v = blend(parts, weights, 2);
                v.polygon = t.polygon;
                v.smooth = (a.smooth && b.smooth) ? 1 : 0;
                t.midpoint[k] = static_cast<std::int32_t>(out.size());
                out.push_back(v);
                continue;
            }
            // The neighbour holds the edge the other way round, so its d1 lies at a and its d0 at
            // b. Comparing a with d0 would report a seam on nearly every edge.
            const bool textureSeam = differs(a.textureCoordinate, d1->textureCoordinate) ||
                                     differs(b.textureCoordinate, d0->textureCoordinate);
            const bool detailSeam =
                differs(a.detailCoordinate, d1->detailCoordinate) || differs(b.detailCoordinate, d0->detailCoordinate);
            const bool lightmapSeam = differs(a.lightmapCoordinate, d1->lightmapCoordinate) ||
                                      differs(b.lightmapCoordinate, d0->lightmapCoordinate);
            const std::uint8_t smooth = (a.smooth && b.smooth && d0->smooth && d1->smooth) ? 1 : 0;
            Vertex v = smoothPoint(a, b, c, *d2, textureSeam, detailSeam, lightmapSeam);
            v.polygon = t.polygon;
            v.smooth = smooth;
            // The same rule seen from the neighbour: its own opposite corner is now the near one
            // and c is the far one. Each side stores its own vertex, so the two may differ in
            // normal and coordinates.
            Vertex w = smoothPoint(*d0, *d1, *d2, c, textureSeam, detailSeam, lightmapSeam);
            w.polygon = other->polygon;
            w.smooth = smooth;
            t.midpoint[k] = static_cast<std::int32_t>(out.size());
            out.push_back(v);
            other->midpoint[e] = static_cast<std::int32_t>(out.size());
            out.push_back(w);
        }
        Triangle& t = triangles[ti];
        // All three edges are decided by now, whether here or by an earlier neighbour, so the mask
        // is final.
        int mask = 0;
        for (int k = 0; k < 3; ++k) {
            if (t.midpoint[k] != -1) {
                mask |= 1 << k;
            }
        }
        // The running count is the index that this triangle's first piece will have in the output.
        // If the first triangle splits edges 0 and 2, its mask is 5, its information is 5 and it
        // takes 3 places; a whole triangle after it gets 3 * 8 + 0 = 24.
        t.splitInfo = subTriangles * 8 + mask;
        subTriangles += 1 + std::popcount(static_cast<unsigned>(mask));
    }
}

// Appends the pieces in input order to an empty list, which makes the index stored in splitInfo
// the real place of each piece. Links to a neighbour's pieces can thus be written before those
// pieces exist.
void cutTriangles(X_LevelDBImportTessellation::Triangles& out, const X_LevelDBImportTessellation::Triangles& in)
{
    for (const Triangle& t : in) {
        const int mask = t.splitInfo & 7;
        const int first = t.splitInfo >> 3;
        const SubTriangles& subs = kSubTriangles[mask];
        const int points[6] = {t.vertex[0], t.vertex[1], t.vertex[2], t.midpoint[0], t.midpoint[1], t.midpoint[2]};
        for (int s = 0; s < subs.count; ++s) {
            Triangle sub;
            sub.polygon = t.polygon;
            sub.polygonKey = t.polygonKey;
            sub.maxEdgeLength = t.maxEdgeLength;
            sub.cosMaxAngle = t.cosMaxAngle;
            const int* p = subs.points[s];
            for (int k = 0; k < 3; ++k) {
                sub.vertex[k] = points[p[k]];
                const int from = p[k];
                const int to = p[(k + 1) % 3];
                const int part = outerPart(from, to, k);
                if (part == 0) {
                    // An edge inside the parent is never a crease. Its partner is the sibling that
                    // holds the same two points in reverse order.
                    sub.crease[k] = 0;
                    for (int o = 0; o < subs.count; ++o) {
                        for (int j = 0; j < 3; ++j) {
                            if (o != s && subs.points[o][j] == to && subs.points[o][(j + 1) % 3] == from) {
                                sub.neighbour[k] = first + o;
                                sub.neighbourEdge[k] = j;
                            }
                        }
                    }
                    continue;
                }
                sub.crease[k] = t.crease[k];
                // The edge number carries over unchanged, because the neighbour's pieces also keep
                // their share of an edge under its old number.
                sub.neighbourEdge[k] = t.neighbourEdge[k];
                if (t.neighbour[k] == -1) {
                    sub.neighbour[k] = -1;
                    continue;
                }
                const Triangle& n = in[static_cast<std::size_t>(t.neighbour[k])];
                // Suppose the neighbour has split only its edge 0, which is the shared one: the
                // offsets are 0 and 1. The piece on this side's first half then links to the
                // neighbour's first piece plus 1, and the piece on the second half to plus 0.
                const int* offsets = kEdgeOffsets[n.splitInfo & 7][t.neighbourEdge[k]];
                // The first half of this side's edge lies along the second half of the neighbour's.
                const bool split = t.midpoint[k] != -1;
                const int offset = !split ? offsets[0] : (part == 1 ? offsets[1] : offsets[0]);
                sub.neighbour[k] = (n.splitInfo >> 3) + offset;
            }
            out.push_back(sub);
        }
    }
}

// Computes the new place of one old vertex at a time. It reads only the input lists, so a vertex
// already moved in the output has no influence on the next one. The sums and the frame are reset
// by each call of apply.
class VertexRule
{
public:
    VertexRule(const X_LevelDBImportTessellation::Triangles& triangles, const X_LevelDBImportTessellation::Vertices& in,
               const char* name)
        : m_triangles(triangles), m_in(in), m_name(name)
    {}

    // The moved copy of vertex x, or x itself when it keeps its place.
    Vertex apply(const Vertex& x)
    {
        // A negative reference means that no triangle uses the vertex, so there is no ring to
        // walk.
        if (!x.smooth || x.cornerRef < 0) {
            return x;
        }
        // A reference of 14 stands for corner 2 of triangle 3.
        const int t0 = x.cornerRef / 4;
        const int c0 = x.cornerRef % 4;
        const Triangle& start = tri(t0);
        // The start triangle, with x as its first corner, is the mapping into which all the ring's
        // coordinates are carried before they are summed.
        m_frame[0] = &vertex(start.vertex[c0]);
        m_frame[1] = &vertex(start.vertex[(c0 + 1) % 3]);
        m_frame[2] = &vertex(start.vertex[(c0 + 2) % 3]);
        m_position = V3();
        m_texture = V2();
        m_detail = V2();
        m_count = 0;

        int cur = t0;
        int c = c0;
        int splitRing = 0;
        bool closed = false;
        if (start.neighbour[(c0 + 2) % 3] != -1) {
            for (;;) {
                const Triangle& t = tri(cur);
                // Edge f comes before the corner and ends in x, so its start vertex is the next
                // neighbour in the ring.
                const int f = (c + 2) % 3;
                if (t.crease[f]) {
                    break;
                }
                if (!add(vertex(t.vertex[f]))) {
                    return x;
                }
                if (t.midpoint[f] != -1) {
                    ++splitRing;
                }
                // The neighbour holds this edge the other way, starting in x, so the edge's number
                // is also the number of x's corner there.
                c = t.neighbourEdge[f];
                cur = t.neighbour[f];
                if (cur == t0) {
                    closed = true;
                    break;
                }
                if (tri(cur).neighbour[(c + 2) % 3] == -1) {
                    break;
                }
            }
        }
        Vertex moved = x;
        if (closed) {
            // With no split edge around it the surface here is not refined, and the vertex stays
            // where it was.
            if (splitRing == 0) {
                return x;
            }
            const int n = m_count;
            // A ring of 6 gives beta = 3 / 48 = 0.0625 and leaves x a weight of 0.625; a ring of 3
            // gives 0.1875 and 0.4375. Fewer than three neighbours give beta 0, which keeps x in
            // place.
            const float beta = n == 3 ? 3.0f / 16.0f : (n > 3 ? 3.0f / (8.0f * static_cast<float>(n)) : 0.0f);
            const float keep = 1.0f - static_cast<float>(n) * beta;
            moved.position = x.position * keep + m_position * beta;
            moved.textureCoordinate = x.textureCoordinate * keep + m_texture * beta;
            moved.detailCoordinate = x.detailCoordinate * keep + m_detail * beta;
            return moved;
        }

        const Triangle& end = tri(cur);
        // The first walk ended at a boundary or a crease, and a is the other end of that edge.
        // When the start triangle already lies at the boundary, no step was made and a is its own
        // preceding corner.
        const Vertex& a = vertex(end.vertex[(c + 2) % 3]);
        int boundary = end.midpoint[(c + 2) % 3] != -1 ? 1 : 0;
        cur = t0;
        c = c0;
        // The second walk turns the other way from the start triangle, to find the edge that
        // closes the fan on its far side.
        while (tri(cur).neighbour[c] != -1) {
            const Triangle& t = tri(cur);
            if (t.crease[c]) {
                break;
            }
            // The sums are not used for a boundary vertex; the call serves the ring guard, whose
            // count runs on from the first walk.
            if (!add(vertex(t.vertex[(c + 1) % 3]))) {
                return x;
            }
            const int next = t.neighbour[c];
            // Here the shared edge ends in x as the neighbour sees it, so x is the corner after
            // the edge's start.
            c = (t.neighbourEdge[c] + 1) % 3;
            cur = next;
            if (cur == t0) {
                // Crease flags that disagree across an edge bring the walk back: there is no boundary.
                return x;
            }
        }
        const Triangle& stop = tri(cur);
        const Vertex& b = vertex(stop.vertex[(c + 1) % 3]);
        if (stop.midpoint[c] != -1) {
            ++boundary;
        }
        // Only the two border edges count. If neither was split, the border keeps its shape and
        // the vertex stays, even when edges inside the fan were split.
        if (boundary == 0) {
            return x;
        }
        // On a border only the two neighbours along it pull on x. With x at 4 and both neighbours
        // at 0 on some axis, the result is 3.
        moved.position = x.position * 0.75f + a.position * 0.125f + b.position * 0.125f;
        moved.textureCoordinate =
            x.textureCoordinate * 0.75f + transfer(a, false) * 0.125f + transfer(b, false) * 0.125f;
        moved.detailCoordinate = x.detailCoordinate * 0.75f + transfer(a, true) * 0.125f + transfer(b, true) * 0.125f;
        return moved;
    }

private:
    const Triangle& tri(int i) const { return m_triangles[static_cast<std::size_t>(i)]; }
    const Vertex& vertex(int i) const { return m_in[static_cast<std::size_t>(i)]; }
    V2 transfer(const Vertex& y, bool detail) const
    {
        return X_LevelDBImportTessellation::transferCoordinate(y, *m_frame[0], *m_frame[1], *m_frame[2], detail);
    }

    // False when the ring has grown past the guard.
    bool add(const Vertex& y)
    {
        // The 1001st neighbour ends the walk. Both walks of one vertex share the count, and apply
        // then returns the vertex unmoved.
        if (++m_count > kMaxRing) {
            if (m_name) {
                X_Dump::printf("Warning: Object '%s' has duplicate edges. Tesselates wrong in the area.\n",
                               o_printable(m_name).c_str());
            } else {
                X_Dump::printf("Warning: Level geometry has duplicate edges. Tesselates wrong in the area.\n");
            }
            return false;
        }
        m_position += y.position;
        m_texture = m_texture + transfer(y, false);
        m_detail = m_detail + transfer(y, true);
        return true;
    }

    const X_LevelDBImportTessellation::Triangles& m_triangles;
    const X_LevelDBImportTessellation::Vertices& m_in;
    const char* m_name;
    // Points into m_in and is valid for the current call of apply only.
    const Vertex* m_frame[3] = {};
    V3 m_position;
    V2 m_texture;
    V2 m_detail;
    int m_count = 0;
};

} // namespace

M_Vector2Template<float> X_LevelDBImportTessellation::transferCoordinate(const WorkVertex& x, const WorkVertex& f0,
                                                                         const WorkVertex& f1, const WorkVertex& f2,
                                                                         bool detail)
{
    // Expresses x by the triangle's two edges from f0 and applies the same factors to the
    // coordinates. For f0 = (0, 0, 0), f1 = (1, 0, 0), f2 = (0, 1, 0) and x = (2, 1, 0), s is 2
    // and u is 1, so the result is c0 + 2 (c1 - c0) + (c2 - c0).
    const V3 g1 = f1.position - f0.position;
    const V3 g2 = f2.position - f0.position;
    V3 h = g1.cross(g2);
    h.normalize();
    // Rows g1, h, g2: solve d = s g1 + w h + u g2 by Cramer's rule.
    const float det = g1.dot(h.cross(g2));
    if (det == 0.0f) {
        return V2();
    }
    const V3 d = x.position - f0.position;
    // The share w along the normal is not computed: the height of x above the triangle's plane has
    // no effect on the coordinate.
    const float s = d.dot(h.cross(g2)) / det;
    const float u = g1.dot(h.cross(d)) / det;
    const V2& c0 = detail ? f0.detailCoordinate : f0.textureCoordinate;
    const V2& c1 = detail ? f1.detailCoordinate : f1.textureCoordinate;
    const V2& c2 = detail ? f2.detailCoordinate : f2.textureCoordinate;
    return c0 + (c1 - c0) * s + (c2 - c0) * u;
}

int X_LevelDBImportTessellation::tessellate(Triangles& outTriangles, Triangles& inTriangles, Vertices& outVertices,
                                            Vertices& inVertices, const char* name)
{
    O_MemoryScope scope("Level Database");
    // decideEdges takes any midpoint other than -1 as an edge already split, so what an earlier
    // pass left must go first.
    for (WorkTriangle& t : inTriangles) {
        t.midpoint[0] = t.midpoint[1] = t.midpoint[2] = -1;
    }
    // The old vertices keep their indices in the output and new points follow them. Sub-triangles
    // can therefore reuse the old corner numbers, and the loop below can address both lists with
    // the same index.
    outVertices.assign(inVertices.begin(), inVertices.end());
    outTriangles.clear();
    int splits = 0;
    int subTriangles = 0;
    decideEdges(inTriangles, inVertices, outVertices, splits, subTriangles);
    outTriangles.reserve(static_cast<std::size_t>(subTriangles));
    cutTriangles(outTriangles, inTriangles);
    VertexRule rule(inTriangles, inVertices, name);
    for (std::size_t i = 0; i < inVertices.size(); ++i) {
        const Vertex moved = rule.apply(inVertices[i]);
        // Normal, lightmap coordinate and flags stay as copied; the rule changes the three
        // attributes below and nothing else.
        Vertex& target = outVertices[i];
        target.position = moved.position;
        target.textureCoordinate = moved.textureCoordinate;
        target.detailCoordinate = moved.detailCoordinate;
    }
    return splits;
}
