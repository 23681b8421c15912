/*
 * Builds decal marks by projecting a square bitmap onto room polygons and object triangles, and
 * keeps the resulting triangles in one mesh per page material. prepareDecal() draws a mark's
 * random turn, mirroring and radius into one static frame; buildDecal() then reads that frame,
 * clips the geometry to a cube around the hit and appends the pieces. The marks follow a movement
 * source through its callbacks and getEngineObject(), and are emptied when it detaches. save()
 * writes the meshes under decal and texture names, and load() checks the whole chunk before it
 * changes the combination.
 */
#include "effects/X_DecalMeshCombination.h"

#include "effects/X_DecalImplementation.h"
#include "effects/X_DecalInterface.h"
#include "levelimport/X_LevelQuadtree.h"
#include "leveldb/X_LevelPolygon.h"
#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_SavedNumbers.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "shareddb/X_SharedDBDecal.h"

#include "G_Color.h"
#include "M_Plane3Template.h"
#include "M_Vector2Template.h"
#include "O_ChunkVersions.h"
#include "O_MemoryFile.h"
#include "O_Random.h"
#include "O_String.h"
#include "P_Primitive.h"
#include "P_VertexFormat.h"

#include <algorithm>
#include <cmath>
#include <iterator>

// A vertex of the polygons being clipped. Outside the anonymous namespace, since each combination's scratch holds
// lists of them.
struct X_DecalMeshClipVertex
{
    M_Vector3Template<float> position;
    M_Vector3Template<float> normal;
    M_Vector2Template<float> uv;
    float opacity = 1.0f;
    float distance = 0.0f;
};

namespace {
using V3 = M_Vector3Template<float>;
using V2 = M_Vector2Template<float>;
using M3 = M_Matrix3Template<float>;
using M43 = M_Matrix4x3Template<float>;
using DecalMeshClipVertex = X_DecalMeshClipVertex;

// Positions, normals, diffuse colours and two texture sets.
constexpr std::uint32_t kDecalMeshVertexFormat = 0x72;

// Spare triangles given to a mesh when it is made or grown, shared by all combinations. A fresh
// mesh gets this many triangles and twice as many vertices.
int sDecalMeshGranularity = 1100;

// Sutherland-Hodgman against one plane; false when nothing of the polygon is inside it.
bool decalMeshClipPlane(const M_Plane3Template<float>& plane, std::vector<DecalMeshClipVertex>& in,
                        std::vector<DecalMeshClipVertex>& out)
{
    int inside = 0;
    for (DecalMeshClipVertex& v : in) {
        // Planes face outwards, so a distance of zero or less is inside. The value is kept in the
        // vertex for the edge loop below and is overwritten at the next plane.
        v.distance = plane.distance(v.position);
        inside += v.distance <= 0.0f ? 1 : 0;
    }
    if (inside == 0) {
        return false;
    }
    // Nothing to cut: the polygon stays in the first list, which is also where a cut one ends up
    // after the swap, so the caller reads its result from there in both cases.
    if (inside == static_cast<int>(in.size())) {
        return true;
    }
    out.clear();
    const std::size_t n = in.size();
    for (std::size_t i = 0; i < n; ++i) {
        const DecalMeshClipVertex& a = in[i];
        const DecalMeshClipVertex& b = in[(i + 1) % n];
        const bool aInside = a.distance <= 0.0f;
        const bool bInside = b.distance <= 0.0f;
        if (aInside) {
            out.push_back(a);
        }
        if (aInside != bInside) {
            // The two distances lie on different sides, so their difference is not zero. With a at
            // -1 and b at 3, t is -1 / -4 = 0.25, a quarter of the way from a to b.
            const float t = std::clamp(a.distance / (a.distance - b.distance), 0.0f, 1.0f);
            DecalMeshClipVertex c;
            c.position = a.position + (b.position - a.position) * t;
            c.uv = V2(a.uv.x + (b.uv.x - a.uv.x) * t, a.uv.y + (b.uv.y - a.uv.y) * t);
            c.opacity = a.opacity + (b.opacity - a.opacity) * t;
            c.normal = a.normal + (b.normal - a.normal) * t;
            c.normal.normalize();
            out.push_back(c);
        }
    }
    in.swap(out);
    return true;
}

// The twelve floats of a saved vertex, in their order, and what the marks can write into each: the colour was a
// byte of each channel.
struct DecalVertexValue
{
    const char* what;
    X_SavedRange range;
};
constexpr X_SavedRange kDecalChannel{0.0f, 255.0f};
// The order must match what save() writes for a vertex, since load() picks the row by the float's
// index modulo twelve.
constexpr DecalVertexValue kDecalVertexValues[] = {
    {"a vertex position", X_SavedNumbers::kAnywhere},
    {"a vertex position", X_SavedNumbers::kAnywhere},
    {"a vertex position", X_SavedNumbers::kAnywhere},
    {"a vertex normal", X_SavedNumbers::kAnywhere},
    {"a vertex normal", X_SavedNumbers::kAnywhere},
    {"a vertex normal", X_SavedNumbers::kAnywhere},
    {"a texture coordinate", X_SavedNumbers::kAnywhere},
    {"a texture coordinate", X_SavedNumbers::kAnywhere},
    {"a colour channel", kDecalChannel},
    {"a colour channel", kDecalChannel},
    {"a colour channel", kDecalChannel},
    {"a colour channel", kDecalChannel},
};
// load() also uses 12 floats and 48 bytes as plain numbers in its size check and when it fills the
// mesh, so a change to the vertex must reach those places too.
static_assert(std::size(kDecalVertexValues) == 12, "the vertex's 48 bytes");

// One mesh of a loaded chunk, checked before anything is written.
struct DecalMeshLoadedMesh
{
    // Points into the records given to load(); meshFor() later keeps the same pointer in the
    // combination.
    const X_DecalTextureRecord* record = nullptr;
    // Three per triangle, counted from this mesh's own first vertex; they are shifted when the
    // mesh is appended.
    std::vector<int> indices;
    std::vector<float> vertices; // 12 per vertex: position, normal, uv, colour
    int vertexCount = 0;
};
} // namespace

// Working lists of buildDecal(), kept between marks so that their memory is reused. clipA holds
// the polygon being cut and clipB receives the cut one before the two swap; vertices and indices
// gather the whole mark, with indices counted from the mark's first vertex.
struct X_DecalMeshCombination::BuildScratch
{
    std::vector<X_LevelQuadtreeItem> candidates;
    std::vector<DecalMeshClipVertex> clipA;
    std::vector<DecalMeshClipVertex> clipB;
    std::vector<DecalMeshClipVertex> vertices;
    std::vector<int> indices;
};

// One frame serves all combinations: the getters and buildDecal() see whatever prepareDecal()
// wrote last. One prepared mark can thus be built into several targets with the same turn and
// radius, but preparing another in between replaces it.
X_DecalMeshCombination::DecalFrame& X_DecalMeshCombination::decalFrame()
{
    static DecalFrame frame;
    return frame;
}

X_DecalMeshCombination::X_DecalMeshCombination() : X_LevelRuntimeSphereObjectBase(kRadius, kNoCollisionClasses)
{
    // reset() clears m_initialised, so the flag has to be set after it.
    reset();
    m_initialised = true;
    setSensesContacts(false);
    setTouchable(false);
}

X_DecalMeshCombination::~X_DecalMeshCombination()
{
    if (m_initialised) {
        reset();
    }
    X_LevelRuntimeSphereObjectBase::release();
}

void X_DecalMeshCombination::setAllocationGranularity(int triangles)
{
    sDecalMeshGranularity = triangles;
}

int X_DecalMeshCombination::getAllocationGranularity()
{
    return sDecalMeshGranularity;
}

// Forgets the meshes without deleting or emptying them, as the maps hold plain pointers to them.
void X_DecalMeshCombination::reset()
{
    m_decalCount = 0;
    m_triangleCount = 0;
    m_meshes.clear();
    m_records.clear();
    m_initialised = false;
}

P_TriangleMesh* X_DecalMeshCombination::getMesh(const P_Material* material) const
{
    const auto at = m_meshes.find(const_cast<P_Material*>(material));
    return at == m_meshes.end() ? nullptr : at->second;
}

void X_DecalMeshCombination::prepareDecal(const X_DecalTextureRecord& record, const M43& hit, const V3& offset)
{
    const X_SharedDBDecalTexture& t = *record.texture;
    DecalFrame& d = decalFrame();
    // Centres the turn on zero: a random value of 0.75 with a rotation range of 2 gives 1.5 - 1 =
    // 0.5.
    const float angle = O_Random::unit() * t.getRotationRandom() - t.getRotationRandom() * 0.5f;
    d.uFactor = 0.5f;
    // The second random number is drawn only when the texture allows mirroring, so this setting
    // also changes which numbers the radius and later marks receive.
    if (t.isBitmapFlipRandom() && O_Random::unit() <= 0.5f) {
        d.uFactor = -0.5f;
    }
    d.radius = t.getMinimumRadius() + (t.getMaximumRadius() - t.getMinimumRadius()) * O_Random::unit();
    d.frame = hit;
    d.frame.R.rotateAboutRow(1, angle);
    // The offset tilts the projection axis away from the hit's normal, after which the other two
    // rows no longer stand square to it. They are rebuilt by cross products that keep the
    // handedness: for axis Y and third row Z, side is Y x Z = X and up is X x Y = Z.
    V3 axis = d.frame.R.row[1] + offset;
    axis.normalize();
    V3 side = axis.cross(d.frame.R.row[2]);
    side.normalize();
    V3 up = side.cross(axis);
    up.normalize();
    d.frame.R.row[0] = side;
    d.frame.R.row[1] = axis;
    d.frame.R.row[2] = up;
}

const M43& X_DecalMeshCombination::getDecalFrame()
{
    return decalFrame().frame;
}

float X_DecalMeshCombination::getDecalRadius()
{
    return decalFrame().radius;
}

float X_DecalMeshCombination::getUFactor()
{
    return decalFrame().uFactor;
}

void X_DecalMeshCombination::buildDecal(const X_DecalTextureRecord& record, const X_SharedDBSurfaceMaterial* material,
                                        const M43& toTarget, X_LevelRuntimeRoom* room, X_LevelDBImportBSP* geometry,
                                        P_VirtualObject* engineObject, const V3& reference)
{
    // Counts the mark before the checks, so one that finds no geometry is counted as well, while
    // m_triangleCount grows only by triangles really added.
    ++m_decalCount;
    const DecalFrame& d = decalFrame();
    // A zero projection axis (the hit's normal cancelled by the offset) has no square to project.
    if (!material || !room || !geometry || d.radius <= 0.0f || d.frame.R.row[1].dot(d.frame.R.row[1]) < 0.5f) {
        return;
    }
    // Brings the hit's frame into the target's space. The radius is used there unchanged and the
    // frame is inverted as a rigid one below, so toTarget must not scale.
    M43 frame(d.frame.R * toTarget.R, toTarget.transformPoint(d.frame.t));
    const V3 r0 = frame.R.row[0];
    const V3 r1 = frame.R.row[1];
    const V3 r2 = frame.R.row[2];
    const V3 p = frame.t;
    const float r = d.radius;
    // The faces of a cube with half edge r around the hit, with normals pointing outwards as
    // decalMeshClipPlane() expects. The first two limit the depth along the projection axis, the
    // other four the bitmap's edges.
    const M_Plane3Template<float> planes[6] = {
        {r1, p + r1 * r},         {r1 * -1.0f, p - r1 * r}, {r0 * -1.0f, p - r0 * r},
        {r0, p + r0 * r},         {r2, p + r2 * r},         {r2 * -1.0f, p - r2 * r},
    };
    if (!m_scratch) {
        m_scratch = std::make_unique<BuildScratch>();
    }
    BuildScratch& s = *m_scratch;
    s.candidates.clear();
    s.vertices.clear();
    s.indices.clear();
    if (!room->collectGeometryInBox(planes, geometry, p + r1 * r, s.candidates, true)) {
        return;
    }
    M43 inverse = frame;
    inverse.invertRigid();

    // Maps the cube to the bitmap's rectangle in its page. Local x from -1 to 1 gives u from 0 to
    // 1, or 1 to 0 when uFactor is negative; local z of 1 is the top row. With originU 0.5 and
    // sizeU 0.25, a u of 0.5 becomes 0.625.
    const auto mapVertex = [&](DecalMeshClipVertex& v) {
        const V3 local = inverse.transformPoint(v.position) * (1.0f / r);
        const float u = 0.5f + d.uFactor * local.x;
        const float w = 0.5f - 0.5f * local.z;
        v.uv = V2(record.originU + record.sizeU * u, record.originV + record.sizeV * w);
        v.opacity = 1.0f;
    };

    for (const X_LevelQuadtreeItem& item : s.candidates) {
        s.clipA.clear();
        if (const X_LevelPolygon* polygon = item.getPolygon()) {
            // The mark stays on the surface material that was passed in; a neighbouring polygon of
            // another material inside the cube gets no piece.
            if (polygon->getMaterial() != material) {
                continue;
            }
            for (int i = 0; i < polygon->getVertexCount(); ++i) {
                DecalMeshClipVertex v;
                v.position = polygon->getVertex(i);
                v.normal = polygon->getNormal();
                s.clipA.push_back(v);
            }
        } else {
            // Without an engine object, or with a mesh index beyond its meshes, there is no
            // triangle to read and the item is passed over.
            if (item.getSurfaceMaterial() != material || !engineObject ||
                item.mesh >= engineObject->getTriangleMeshCount()) {
                continue;
            }
            P_TriangleMeshBase& mesh = *engineObject->getTriangleMesh(item.mesh);
            if (item.triangle >= mesh.getTriangleCount()) {
                continue;
            }
            mesh.lock();
            V3 corners[3];
            for (int k = 0; k < 3; ++k) {
                const int index = mesh.getTriangleVertex(item.triangle, k);
                // Mesh positions are taken relative to reference, whereas the vertices of level
                // polygons above are used as they are.
                corners[k] = mesh.getPosition(index) - reference;
                DecalMeshClipVertex v;
                v.position = corners[k];
                v.normal = mesh.getFormat().hasNormal() ? mesh.getVertexNormal(index) : V3();
                s.clipA.push_back(v);
            }
            mesh.unlock();
            // A mesh without normals gets the triangle's face normal, whose direction follows from
            // the order of the corners.
            if (!mesh.getFormat().hasNormal()) {
                V3 n = (corners[1] - corners[0]).cross(corners[2] - corners[0]);
                n.normalize();
                for (DecalMeshClipVertex& v : s.clipA) {
                    v.normal = n;
                }
            }
        }
        // Coordinates are set before clipping and may lie outside the bitmap's rectangle at this
        // point. The mapping is linear, so interpolating at the cuts gives the right values and
        // brings them back inside, where no neighbouring bitmap of the page shows.
        for (DecalMeshClipVertex& v : s.clipA) {
            mapVertex(v);
        }
        bool kept = true;
        for (const M_Plane3Template<float>& plane : planes) {
            if (!decalMeshClipPlane(plane, s.clipA, s.clipB)) {
                kept = false;
                break;
            }
        }
        if (!kept || s.clipA.size() < 3) {
            continue;
        }
        // A fan around the centre: a convex piece of any size becomes triangles of one winding.
        DecalMeshClipVertex centre;
        centre.position = V3();
        centre.normal = V3();
        float u = 0.0f;
        float v = 0.0f;
        for (const DecalMeshClipVertex& c : s.clipA) {
            centre.position += c.position;
            centre.normal += c.normal;
            u += c.uv.x;
            v += c.uv.y;
        }
        const float share = 1.0f / static_cast<float>(s.clipA.size());
        centre.position *= share;
        // The summed normal needs no division by the corner count, because normalising removes the
        // length anyway.
        centre.normal.normalize();
        centre.uv = V2(u * share, v * share);
        const int first = static_cast<int>(s.vertices.size());
        const int n = static_cast<int>(s.clipA.size());
        s.vertices.push_back(centre);
        s.vertices.insert(s.vertices.end(), s.clipA.begin(), s.clipA.end());
        // The centre is followed by its n corners, and the modulo closes the ring. Four corners
        // starting at vertex 0 give the triangles 0 1 2, 0 2 3, 0 3 4 and 0 4 1.
        for (int i = 0; i < n; ++i) {
            s.indices.push_back(first);
            s.indices.push_back(first + 1 + i);
            s.indices.push_back(first + 1 + (i + 1) % n);
        }
    }
    if (s.indices.empty()) {
        return;
    }
    // Opacity falls with the distance from the hit along the projection axis: 1 at the hit's
    // plane, 0.875 at half the radius, 0 at the full radius. It is computed last so that the fan
    // centres and the cut corners get their own value instead of an interpolated one.
    for (DecalMeshClipVertex& v : s.vertices) {
        const float h = std::fabs((v.position - p).dot(r1)) / r;
        v.opacity = 1.0f - h * h * h;
    }
    const int newTriangles = static_cast<int>(s.indices.size() / 3);
    const int newVertices = static_cast<int>(s.vertices.size());
    m_triangleCount += newTriangles;

    // Fetched only now, so a mark without triangles creates no mesh.
    P_TriangleMesh& mesh = *meshFor(record);
    const int usedTriangles = mesh.getTriangleCount();
    const int usedVertices = mesh.getVertexCount();
    if (usedTriangles + newTriangles > mesh.getTriangleCapacity() ||
        usedVertices + newVertices > mesh.getVertexCapacity()) {
        const int G = sDecalMeshGranularity;
        // An empty mesh gives no vertices-per-triangle figure: the margin of a fresh mesh stands in.
        const long long margin =
            usedTriangles > 0 ? static_cast<long long>(G) * usedVertices / usedTriangles : 2LL * G;
        const int triangles = std::max(mesh.getTriangleCapacity(), usedTriangles + G + newTriangles);
        const int vertices = static_cast<int>(std::min<long long>(
            std::max<long long>(mesh.getVertexCapacity(), usedVertices + margin + newVertices),
            P_TriangleMeshBase::kMaxVertices));
        mesh.allocate(triangles, std::max(vertices, usedVertices + newVertices), true);
    }
    mesh.setTriangleCount(usedTriangles + newTriangles);
    mesh.setVertexCount(usedVertices + newVertices);
    mesh.lock();
    // The mark's indices start at zero and are moved behind the vertices already present: with 10
    // in use, index 0 becomes 10.
    for (int k = 0; k < newTriangles; ++k) {
        mesh.setTriangle(usedTriangles + k, s.indices[3 * k] + usedVertices, s.indices[3 * k + 1] + usedVertices,
                         s.indices[3 * k + 2] + usedVertices);
    }
    for (int k = 0; k < newVertices; ++k) {
        const DecalMeshClipVertex& v = s.vertices[static_cast<std::size_t>(k)];
        const int at = usedVertices + k;
        mesh.setPosition(at, v.position);
        mesh.setVertexNormal(at, v.normal);
        mesh.setTextureCoordinate(at, 0, v.uv);
        // Half the radius away from the hit, 0.875 * 255 = 223.125 is rounded to 223. The colour
        // itself stays white, so the fading lies in the alpha value alone.
        const int alpha = static_cast<int>(std::lround(std::clamp(v.opacity * 255.0f, 0.0f, 255.0f)));
        mesh.setDiffuseRGBA(at, G_Color(255, 255, 255, alpha));
    }
    mesh.unlock();
    // Makes getEngineObject() compute the bounding volumes again, since the new triangles may
    // reach beyond the old ones.
    setChanged(true);
}

// Finds the mesh of the record's material or makes an empty one in a new primitive slot at the
// end. Textures whose bitmaps share a page material therefore share a mesh.
P_TriangleMesh* X_DecalMeshCombination::meshFor(const X_DecalTextureRecord& record)
{
    const auto at = m_meshes.find(record.material);
    if (at != m_meshes.end()) {
        return at->second;
    }
    const int slot = getPrimitiveCount();
    setPrimitiveCount(slot + 1);
    P_TriangleMesh* mesh = createTriangleMesh(
        slot, record.material, P_VertexFormat::constructFromOldVertexFormat(kDecalMeshVertexFormat));
    mesh->allocate(sDecalMeshGranularity, 2 * sDecalMeshGranularity, false);
    mesh->setTriangleCount(0);
    mesh->setVertexCount(0);
    m_meshes[record.material] = mesh;
    // The first record of a material stands for the whole mesh, and save() takes the names from
    // it. The pointer is kept, so the record must stay in place while this combination uses it.
    m_records[record.material] = &record;
    return mesh;
}

P_BaseObject* X_DecalMeshCombination::getEngineObject(bool)
{
    if (m_meshes.empty()) {
        return nullptr;
    }
    // Catches up with a single source before drawing, in case it changed place without a callback.
    // With several sources none is chosen here.
    if (getMovementSources().size() == 1) {
        follow(*getMovementSources().begin());
    }
    if (isChanged()) {
        calculateBoundingVolumes();
        setChanged(false);
    }
    accessLocalTransform() = getMatrix();
    invalidateMatrices();
    return static_cast<P_VirtualObject*>(this);
}

int X_DecalMeshCombination::getClassID() const
{
    return X_ObjectIDImplementation<X_DecalMeshCombination>::getClassID();
}

void X_DecalMeshCombination::follow(X_LevelRuntimeObjectBase* source)
{
    if (!source || !source->isInRoom()) {
        return;
    }
    // Called from both callbacks and before drawing, so an unchanged place ends here without
    // placing the object again.
    if (getRoom() == source->getRoom() && getMatrix() == source->getMatrix()) {
        return;
    }
    place(source->getRoom(), source->getPosition(), source->getMatrix().R);
    copyRoomMemberships(*source);
}

void X_DecalMeshCombination::onMovementSourceMoved(X_LevelRuntimeObjectBase* source, const V3&)
{
    follow(source);
}

void X_DecalMeshCombination::onMovementSourceRotated(X_LevelRuntimeObjectBase* source)
{
    follow(source);
}

// Empties the meshes but keeps them in the map, so later marks of the same materials reuse their
// slots and capacity. The combination then leaves the level, having no source to follow.
void X_DecalMeshCombination::onMovementSourceDetached(X_LevelRuntimeObjectBase*)
{
    for (const auto& [material, mesh] : m_meshes) {
        mesh->setTriangleCount(0);
        mesh->setVertexCount(0);
    }
    m_decalCount = 0;
    m_triangleCount = 0;
    setChanged(true);
    clearMovementSources();
    if (isInRoom()) {
        removeFromLevel();
    }
}

// The order of the writes is the format load() reads: the object's chunk, the three counts, then
// per mesh two names and a chunk of its own with counts, indices and vertices.
void X_DecalMeshCombination::save(O_MemoryFile& file)
{
    file.createChunk(kChunk, kChunkVersion);
    X_LevelRuntimeObjectBase::save(file);
    file << m_decalCount << m_triangleCount << static_cast<int>(m_meshes.size());
    for (const auto& [material, mesh] : m_meshes) {
        // meshFor() fills both maps together, so a record is found for each mesh here.
        const X_DecalTextureRecord& record = *m_records.at(material);
        file << record.decal->getName() << record.texture->getName();
        file.createChunk(0, 1);
        const int triangles = mesh->getTriangleCount();
        const int vertices = mesh->getVertexCount();
        file << triangles << vertices;
        mesh->lock();
        for (int t = 0; t < triangles; ++t) {
            for (int k = 0; k < 3; ++k) {
                file << mesh->getTriangleVertex(t, k);
            }
        }
        for (int v = 0; v < vertices; ++v) {
            const G_Color colour = mesh->getDiffuseRGBA(v);
            const V2 uv = mesh->getTextureCoordinate(v, 0);
            file << mesh->getPosition(v) << mesh->getVertexNormal(v) << uv.x << uv.y << static_cast<float>(colour.r)
                 << static_cast<float>(colour.g) << static_cast<float>(colour.b) << static_cast<float>(colour.a);
        }
        mesh->unlock();
        file.closeChunk();
    }
    file.closeChunk();
}

// Works in two passes. The first reads and checks the meshes into local lists, and a refusal there
// throws while the old marks are still untouched; the second goes back for the level object's
// chunk and then fills the meshes.
void X_DecalMeshCombination::load(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms,
                                  const X_SharedDBDecalContainer* decals, const Records& records, const char* owner)
{
    // The owner is a room's or an object's name as the save holds it.
    const std::os subject = O_STR("decal marks of \"%s\"", o_printable(owner).c_str());
    O_ChunkVersions::only(kChunkVersion)
        .open<O_MemoryFileException_WrongChunk>(file, kChunk, subject.c_str(), O_ChunkVersions::Wording::Have);
    const auto refuse = [&file, &subject](const char* what) {
        O_Exception::raise<X_DecalException_BadMarks>("%s: %s: %s at byte %u", file.getFilename(), subject.c_str(),
                                                      what, file.getPosition());
    };
    X_SavedValues<X_DecalException_BadMarks> values(file, subject.c_str());
    // The level object's chunk is read here and applied below, after the meshes proved sound.
    const unsigned objectAt = file.getPosition();
    file.peekChunk();
    file.skipChunk();
    int decalCount = 0;
    int triangleCount = 0;
    int meshCount = 0;
    file >> decalCount >> triangleCount >> meshCount;
    // Every mesh entry takes at least its two names' lengths and its chunk's header.
    if (decalCount < 0 || triangleCount < 0 || meshCount < 0 ||
        static_cast<unsigned>(meshCount) > file.getBytesLeft() / 16) {
        refuse("counts beyond the chunk");
    }
    std::vector<DecalMeshLoadedMesh> loaded;
    for (int m = 0; m < meshCount; ++m) {
        // The marks of a decal the content has, in one of its textures: the save writes no others.
        int index = 0;
        int texture = 0;
        values.readName(
            "decal", [decals, &index](const std::os& name) { return decals && decals->findIndex(name, index); },
            "which no decal has");
        // By the texture's own name, without the fallback to "default" a hit's material has: the save writes it.
        values.readName(
            "decal texture",
            [decal = decals->getItem(index), &texture](const std::os& name) {
                for (int i = 0; i < decal->getTextureCount(); ++i) {
                    if (o_striequal(decal->getTexture(i)->getName(), name)) {
                        texture = i;
                        return true;
                    }
                }
                return false;
            },
            "which the decal lacks");
        const unsigned entryVersion = file.openChunk(0);
        // An entry of another version, or one without a record for its decal and texture, is
        // passed over and the remaining meshes are still read.
        if (entryVersion != 1 || static_cast<std::size_t>(index) >= records.size() ||
            static_cast<std::size_t>(texture) >= records[static_cast<std::size_t>(index)].size()) {
            file.skipChunk();
            continue;
        }
        DecalMeshLoadedMesh mesh;
        mesh.record = &records[static_cast<std::size_t>(index)][static_cast<std::size_t>(texture)];
        int triangles = 0;
        file >> triangles >> mesh.vertexCount;
        const unsigned left = file.getBytesLeft();
        // An index triple takes 12 bytes and a vertex 48. Both counts are limited singly first,
        // then as a 64-bit sum: with 600 bytes left, 10 triangles and 10 vertices just fit. The
        // last test leaves a full granularity of vertices free below the mesh limit. Checking
        // before the resizes below keeps a bad count from asking for huge lists.
        if (triangles < 0 || mesh.vertexCount < 0 || static_cast<unsigned>(triangles) > left / 12 ||
            static_cast<unsigned>(mesh.vertexCount) > left / 48 ||
            12ull * static_cast<unsigned>(triangles) + 48ull * static_cast<unsigned>(mesh.vertexCount) > left ||
            mesh.vertexCount + sDecalMeshGranularity > P_TriangleMeshBase::kMaxVertices) {
            refuse("counts beyond the chunk");
        }
        mesh.indices.resize(3 * static_cast<std::size_t>(triangles));
        for (int& i : mesh.indices) {
            file >> i;
            if (i < 0 || i >= mesh.vertexCount) {
                refuse("a triangle names a vertex it does not have");
            }
        }
        mesh.vertices.resize(std::size(kDecalVertexValues) * static_cast<std::size_t>(mesh.vertexCount));
        for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
            // Float 21 belongs to the second vertex and picks row 9, a colour channel.
            const DecalVertexValue& value = kDecalVertexValues[i % std::size(kDecalVertexValues)];
            values.read(mesh.vertices[i], value.what, value.range);
        }
        file.skipChunk();
        loaded.push_back(std::move(mesh));
    }
    const unsigned end = file.getPosition();
    // Seeks are relative to the current position, so going back to the object's chunk takes a
    // negative distance.
    file.seek(static_cast<int>(objectAt) - static_cast<int>(end), O_MemoryFile::kSeekCurrent);

    // Sound: now the combination leaves where it was and takes what it read.
    clearMovementSources();
    if (isInRoom()) {
        removeFromLevel();
    }
    // Clearing the maps does not remove the primitives from the engine object, so their counts go
    // to zero first; otherwise the old marks would remain in it.
    for (const auto& [material, mesh] : m_meshes) {
        mesh->setTriangleCount(0);
        mesh->setVertexCount(0);
    }
    m_meshes.clear();
    m_records.clear();
    X_LevelRuntimeObjectBase::load(file, rooms);
    // Returns to the place behind the last mesh, however far the object's own load read.
    file.seek(static_cast<int>(end) - static_cast<int>(file.getPosition()), O_MemoryFile::kSeekCurrent);
    m_decalCount = decalCount;
    m_triangleCount = triangleCount;
    for (const DecalMeshLoadedMesh& source : loaded) {
        P_TriangleMesh& mesh = *meshFor(*source.record);
        const int triangles = static_cast<int>(source.indices.size() / 3);
        // The mesh may already hold triangles from this very load: two saved entries whose
        // textures now share a page material are appended to the same mesh, hence the offsets
        // below.
        const int usedTriangles = mesh.getTriangleCount();
        const int usedVertices = mesh.getVertexCount();
        if (usedTriangles + triangles >= mesh.getTriangleCapacity() ||
            usedVertices + source.vertexCount >= mesh.getVertexCapacity()) {
            mesh.allocate(usedTriangles + triangles + sDecalMeshGranularity,
                          std::min(usedVertices + source.vertexCount + sDecalMeshGranularity,
                                   static_cast<int>(P_TriangleMeshBase::kMaxVertices)),
                          true);
        }
        mesh.setTriangleCount(usedTriangles + triangles);
        mesh.setVertexCount(usedVertices + source.vertexCount);
        mesh.lock();
        for (int t = 0; t < triangles; ++t) {
            const std::size_t k = 3 * static_cast<std::size_t>(t);
            mesh.setTriangle(usedTriangles + t, source.indices[k] + usedVertices, source.indices[k + 1] + usedVertices,
                             source.indices[k + 2] + usedVertices);
        }
        for (int v = 0; v < source.vertexCount; ++v) {
            const float* f = &source.vertices[12 * static_cast<std::size_t>(v)];
            const int at = usedVertices + v;
            mesh.setPosition(at, V3(f[0], f[1], f[2]));
            mesh.setVertexNormal(at, V3(f[3], f[4], f[5]));
            mesh.setTextureCoordinate(at, 0, V2(f[6], f[7]));
            const auto channel = [](float value) {
                return static_cast<int>(std::lround(std::clamp(value, 0.0f, 255.0f)));
            };
            mesh.setDiffuseRGBA(at, G_Color(channel(f[8]), channel(f[9]), channel(f[10]), channel(f[11])));
        }
        mesh.unlock();
    }
    setChanged(true);
    // Leaves the combination's chunk, so the caller goes on reading behind it.
    file.skipChunk();
}
