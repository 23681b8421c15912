/*
 * Builds a character's shadow as a mesh cut from the geometry around it. initClass prepares the
 * picture, material and radius that the shadows share, and should precede the first shadow, since
 * the constructor sizes the sphere and makes its mesh from those settings. For each frame, build
 * places the shadow in a room, empties the mesh, gathers nearby geometry and calls addGeometry for
 * each entry. That method cuts polygons to a box in the geometry's own frame, gives them texture
 * coordinates and a fade, and appends them in the shadow's frame. A list of live shadows lets
 * deinitClass strip their meshes before it frees the material they draw with.
 */
#include "characters/X_CharacterShadow.h"

#include "characters/X_CharacterException.h"

#include "leveldb/X_LevelPolygon.h"
#include "levelimport/X_LevelQuadtree.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "shareddb/X_SharedDBSurfaceMaterial.h"

#include "messages/X_ObjectIDImplementation.h"

#include "M_Plane3Template.h"
#include "M_Vector2Template.h"
#include "O_Exception.h"
#include "P_Buffer.h"
#include "P_Map.h"
#include "P_Material.h"
#include "P_Primitive.h"
#include "P_PrimitiveInstance.h"
#include "P_VertexFormat.h"

#include <algorithm>
#include <cmath>
#include <memory>

// A vertex of the polygons being cut: position in the geometry's frame, normal, texture coordinates, alpha and
// the distance from the plane being cut against. Outside the anonymous namespace, since each shadow's scratch
// holds lists of them.
struct X_CharacterShadowVertex
{
    X_CharacterShadow::V3 position;
    X_CharacterShadow::V3 normal;
    M_Vector2Template<float> uv;
    // Filled in after the last cut, from the vertex's final position and normal, so shadowLerp
    // leaves it at 0.
    float alpha = 0.0f;
    // Holds only for the plane of the latest shadowClip call, which overwrites it for each vertex
    // it is given.
    float distance = 0.0f;
};

namespace {

using ShadowV3 = X_CharacterShadow::V3;
using ShadowV2 = M_Vector2Template<float>;
using ShadowPlane = M_Plane3Template<float>;
using ShadowVertex = X_CharacterShadowVertex;

// Vertex format: position, diffuse colour with alpha, one set of texture coordinates; the buffers are rewritten
// every frame.
constexpr std::uint32_t kShadowVertexFormat = 0x4000051;

// The corner of the shadow's box farthest from its origin: (r, 2r, r).
constexpr float kShadowBoundingReach = 2.4494898f; // sqrt(6)

// Unlocks a mesh locked for reading.
struct ShadowMeshUnlock
{
    // Used as a unique_ptr deleter: it gives up the lock and leaves the mesh itself alone, which
    // belongs to the engine object.
    void operator()(P_TriangleMeshBase* mesh) const { mesh->unlock(); }
};

// Makes the vertex at fraction t of the way from a to b. The blended normal is brought back to
// unit length; if opposite normals cancel out, it stays zero, which addGeometry later treats as
// facing the shadow.
ShadowVertex shadowLerp(const ShadowVertex& a, const ShadowVertex& b, float t)
{
    ShadowVertex v;
    v.position = a.position + (b.position - a.position) * t;
    v.uv = ShadowV2(a.uv.x + (b.uv.x - a.uv.x) * t, a.uv.y + (b.uv.y - a.uv.y) * t);
    v.normal = a.normal + (b.normal - a.normal) * t;
    const float length = std::sqrt(v.normal.dot(v.normal));
    if (length > 0.0f) {
        v.normal *= 1.0f / length;
    }
    return v;
}

// Cuts the polygon by the plane (keeps what lies on its inner side); false when nothing is left.
bool shadowClip(std::vector<ShadowVertex>& polygon, std::vector<ShadowVertex>& out, const ShadowPlane& plane)
{
    // Plane normals point out of the box, so a distance of 0 or less is inside. An empty polygon
    // has no inside vertex and returns false.
    const ShadowV3& n = plane.getNormal();
    const float offset = n.dot(plane.getPoint());
    bool anyInside = false;
    bool allInside = true;
    for (ShadowVertex& v : polygon) {
        v.distance = n.dot(v.position) - offset;
        anyInside = anyInside || v.distance <= 0.0f;
        allInside = allInside && v.distance <= 0.0f;
    }
    if (!anyInside) {
        polygon.clear();
        return false;
    }
    // Nothing to cut: the polygon stays as it is and out is not touched.
    if (allInside) {
        return true;
    }
    out.clear();
    const std::size_t count = polygon.size();
    for (std::size_t i = 0; i < count; ++i) {
        const ShadowVertex& a = polygon[i];
        const ShadowVertex& b = polygon[(i + 1) % count];
        if (a.distance <= 0.0f) {
            out.push_back(a);
        }
        // An edge is cut only where its ends lie on different sides, so the divisor cannot be 0.
        // With distances -1 and 3, t = -1 / -4 = 0.25, a quarter of the way from a. A vertex
        // exactly on the plane counts as inside, so an edge leaving from it adds a second copy of
        // it; the fan then merely gets a triangle without area.
        if ((a.distance > 0.0f) != (b.distance > 0.0f)) {
            const float t = std::clamp(a.distance / (a.distance - b.distance), 0.0f, 1.0f);
            out.push_back(shadowLerp(a, b, t));
        }
    }
    // The result goes back into polygon, and out receives the old list, whose storage serves the
    // next cut.
    polygon.swap(out);
    return true;
}

} // namespace

// The material is declared after the map it refers to, so at program end it is destroyed first,
// the same order deinitClass uses.
struct X_CharacterShadow::ShadowClass
{
    Settings settings;
    std::unique_ptr<P_Map> map;
    std::unique_ptr<P_Material> material;
    bool initialised = false;
    // Not owned: the constructor enters each shadow and the destructor takes it out.
    std::vector<X_CharacterShadow*> live;
};

X_CharacterShadow::ShadowClass& X_CharacterShadow::shadowClass()
{
    static ShadowClass shadows;
    return shadows;
}

// The entries list is walked by build while addGeometry clears and refills the other lists, so the
// two must not share one.
struct X_CharacterShadow::BuildScratch
{
    std::vector<X_LevelRuntimeGeometryEntry> entries;
    std::vector<X_LevelQuadtreeItem> items;
    std::vector<ShadowVertex> polygon;
    std::vector<ShadowVertex> clipped;
    std::vector<ShadowVertex> vertices;
    std::vector<int> triangles;
};

// ---- the class

void X_CharacterShadow::initClass(const std::os& texture, const std::os& alphaTexture, float radius,
                                  bool characterOriented, const char* radiusKey)
{
    // The old setup goes first, so a refused radius or a picture that fails to load leaves nothing
    // set. Shadows alive at this point lose their meshes and draw nothing until createMesh is
    // called on them again.
    deinitClass();
    // Written as a negation so that a NaN radius is refused along with zero and negative ones.
    if (!(radius > 0.0f)) {
        O_Exception::raise<X_CharacterException_ShadowRadius>(
            "%s = %g: the character shadows need a radius above 0", radiusKey ? radiusKey : "shadow radius",
            static_cast<double>(radius));
    }
    ShadowClass& shadows = shadowClass();
    try {
        auto map = std::make_unique<P_Map>(texture.c_str(), alphaTexture.empty() ? nullptr : alphaTexture.c_str());
        map->setName("character shadow");
        map->m_mapKind = 2;
        map->validate();
        auto material = std::make_unique<P_Material>();
        material->init(1, 1);
        material->addTextureLayer(0, 0, P_MaterialDefinitions::BLEND_VERTEX_TEXTURE_ALPHA,
                                  static_cast<P_MaterialDefinitions::FILTER_MODE>(0),
                                  P_MaterialDefinitions::ADDRESS_CLAMP);
        material->setTexture(0, map.get());
        material->setBackfaceCullingMode(0);
        material->addShadingLayer(P_MaterialDefinitions::SHADING_DIFFUSE_MULTIPLY, true);
        material->setAlphaSource(1);
        material->disableLighting();
        // Laid on the surfaces themselves: the depth bias keeps it in front, the late sort over them.
        material->setDetailOffset(0.00025f);
        material->setSortPriority(7);
        material->validate();
        material->setDepthBufferMode(1);
        // Handed over only once both are complete; an exception before this point frees the local
        // map and material.
        shadows.map = std::move(map);
        shadows.material = std::move(material);
    } catch (const std::bad_alloc&) {
        O_Exception::raise<O_MemoryException_Allocation>("Out of system memory resources");
    }
    shadows.settings = Settings{texture, alphaTexture, radius, characterOriented};
    shadows.initialised = true;
}

void X_CharacterShadow::deinitClass()
{
    ShadowClass& shadows = shadowClass();
    // A shadow that outlives the class would draw with a freed material.
    for (X_CharacterShadow* shadow : shadows.live) {
        // hide comes first because it empties the mesh through m_triangleMesh, which is cleared
        // below. The shadow stays in the live list, so the list does not change while it is
        // walked; build then does nothing for it, as it has no mesh.
        shadow->hide();
        shadow->setPrimitiveCount(0);
        shadow->m_triangleMesh = nullptr;
        shadow->m_meshCreated = false;
    }
    // The material goes before the map it uses as its texture.
    shadows.material.reset();
    shadows.map.reset();
    shadows.settings = Settings();
    shadows.initialised = false;
}

bool X_CharacterShadow::isInitialised()
{
    return shadowClass().initialised;
}

const X_CharacterShadow::Settings& X_CharacterShadow::getSettings()
{
    return shadowClass().settings;
}

bool X_CharacterShadow::isCharacterOriented()
{
    return shadowClass().settings.characterOriented;
}

// Null until initClass has succeeded and again after deinitClass; the same holds for getMaterial.
P_Map* X_CharacterShadow::getMap()
{
    return shadowClass().map.get();
}

P_Material* X_CharacterShadow::getMaterial()
{
    return shadowClass().material.get();
}

// Also counts shadows that deinitClass has left without a mesh.
int X_CharacterShadow::getLiveCount()
{
    return static_cast<int>(shadowClass().live.size());
}

// ---- one shadow

X_CharacterShadow::X_CharacterShadow() : X_LevelRuntimeSphereObjectBase(shadowClass().settings.radius, kFlags)
{
    shadowClass().live.push_back(this);
    try {
        createMesh();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the entry has to
        // be removed here or the list would keep a dangling pointer.
        std::erase(shadowClass().live, this);
        throw;
    }
}

X_CharacterShadow::~X_CharacterShadow()
{
    release();
    std::erase(shadowClass().live, this);
}

void X_CharacterShadow::createMesh()
{
    try {
        // Set before the work is done so that release, called on a failure below, also resets the
        // mesh state.
        m_meshCreated = true;
        // The class radius may have changed since this shadow was constructed, so the sphere takes
        // the current one.
        setRadius(shadowClass().settings.radius);
        const int n = getPrimitiveCount();
        setPrimitiveCount(n + 1);
        m_triangleMesh = createTriangleMesh(n, shadowClass().material.get(),
                                            P_VertexFormat::constructFromOldVertexFormat(kShadowVertexFormat));
        // Neither decals nor other shadows land on a shadow.
        getPrimitiveInstance(n)->setReceivesProjections(false);
        m_triangleMesh->allocate(kInitialTriangles, kInitialVertices, false);
        m_triangleMesh->setTriangleCount(0);
        m_triangleMesh->setVertexCount(0);
        // The mesh changes every frame; the engine culls it by the sphere around its box instead.
        setBoundingSphere(V3(0.0f, 0.0f, 0.0f), shadowClass().settings.radius * kShadowBoundingReach);
        setFlag(FLAG_FIXED_SPHERE);
        setSensesContacts(false);
        setTouchable(false);
    } catch (const std::bad_alloc&) {
        release();
        O_Exception::raise<O_MemoryException_Allocation>("Out of system memory resources");
    } catch (...) {
        release();
        throw;
    }
}

void X_CharacterShadow::release()
{
    // The pointer is only forgotten here, not deleted: the mesh was created as part of this
    // object's primitives.
    if (m_meshCreated) {
        m_meshCreated = false;
        m_triangleMesh = nullptr;
    }
    X_LevelRuntimeSphereObjectBase::release();
}

void X_CharacterShadow::hide()
{
    if (m_triangleMesh) {
        // addGeometry takes the current counts as the place to append, so zero counts make it
        // start afresh.
        m_triangleMesh->setTriangleCount(0);
        m_triangleMesh->setVertexCount(0);
    }
    removeFromLevel();
}

void X_CharacterShadow::build(X_LevelRuntimeRoom* room, const M43& transform)
{
    if (!m_triangleMesh || !room) {
        return;
    }
    // Must come before the geometry is added: addGeometry gives up without a room, and
    // getEngineObject later draws the mesh at this placement.
    setInitialPosition(room, transform.t, transform.R);
    m_triangleMesh->setTriangleCount(0);
    m_triangleMesh->setVertexCount(0);
    if (!m_scratch) {
        m_scratch = std::make_unique<BuildScratch>();
    }
    std::vector<X_LevelRuntimeGeometryEntry>& entries = m_scratch->entries;
    entries.clear();
    // The factor is sqrt(3), the distance to the corner (r, r, r). The fade reaches 0 at a height
    // difference of r, so what can be visible lies within r along each axis and thus inside this
    // sphere, although the box goes down to 2r.
    gatherObjectsInSphere(room, transform.t, shadowClass().settings.radius * 1.7320508f, entries);
    const V3 zero(0.0f, 0.0f, 0.0f);
    for (const X_LevelRuntimeGeometryEntry& entry : entries) {
        M43 M;
        // Chains the shadow-to-room transform with the entry's, giving the shadow-to-geometry
        // transform addGeometry expects.
        M.multiply(transform, entry.transform);
        // Room geometry reads its triangles from the room's first static mesh object, object
        // geometry from the object's shown engine object. In either case there may be none;
        // polygons from the collision tree can still receive the shadow then.
        if (entry.room) {
            P_VirtualObject* meshes =
                entry.room->getStaticMeshCount() > 0 ? entry.room->getStaticMeshObject(0) : nullptr;
            addGeometry(M, entry.geometry, meshes, zero);
        } else if (entry.object && entry.object->isShown()) {
            P_BaseObject* target = entry.object->getShownEngineObject();
            addGeometry(M, entry.geometry, target ? target->asVirtualObject() : nullptr, zero);
        }
    }
    // Drops the room and object pointers once they are used, while the list keeps its storage for
    // the next frame.
    entries.clear();
}

void X_CharacterShadow::addGeometry(const M43& M, X_LevelDBImportBSP* geometry, P_VirtualObject* engineObject,
                                    const V3& offset)
{
    X_LevelRuntimeRoom* room = getRoom();
    if (!m_triangleMesh || !room || !geometry) {
        return;
    }
    const float r = shadowClass().settings.radius;
    // The box in the shadow's frame: the top and bottom ends, then the x sides, then the z sides.
    const V3 normals[6] = {V3(0, 1, 0), V3(0, -1, 0), V3(-1, 0, 0), V3(1, 0, 0), V3(0, 0, 1), V3(0, 0, -1)};
    const V3 points[6] = {V3(0, r, 0),  V3(0, -2.0f * r, 0), V3(-r, 0, 0),
                          V3(r, 0, 0), V3(0, 0, r),          V3(0, 0, -r)};
    ShadowPlane planes[6];
    for (int i = 0; i < 6; ++i) {
        // The planes are carried into the geometry's frame, so the cutting needs no transform per
        // vertex. For the bottom plane, a point at y = -3r in the shadow's frame has distance r
        // and is outside, while y = 0 has distance -2r and is inside.
        planes[i] = ShadowPlane(M.rotateDirection(normals[i]), M.transformPoint(points[i]));
    }
    if (!m_scratch) {
        m_scratch = std::make_unique<BuildScratch>();
    }
    BuildScratch& scratch = *m_scratch;
    scratch.items.clear();
    if (!room->collectGeometryInBox(planes, geometry, M.t, scratch.items, false)) {
        return;
    }
    // Leads back from the geometry's frame to the shadow's, for the texture coordinates and the
    // final positions.
    M43 Mi = M;
    Mi.invert();
    const V3& origin = M.t;
    // The second row is the shadow's up axis as seen in the geometry's frame. It is normalised so
    // that the dot products below give plain distances.
    V3 up = M.R.row[1];
    const float upLength = std::sqrt(up.dot(up));
    if (upLength > 0.0f) {
        up *= 1.0f / upLength;
    }
    scratch.vertices.clear();
    scratch.triangles.clear();

    int meshIndex = -1;
    P_TriangleMeshBase* mesh = nullptr;
    // The mesh whose triangles are read stays locked until the items turn to another (they come grouped by mesh).
    std::unique_ptr<P_TriangleMeshBase, ShadowMeshUnlock> locked;
    for (const X_LevelQuadtreeItem& item : scratch.items) {
        std::vector<ShadowVertex>& polygon = scratch.polygon;
        polygon.clear();
        const X_SharedDBSurfaceMaterial* surface = nullptr;
        if (const X_LevelPolygon* source = item.getPolygon()) {
            surface = source->getMaterial();
            // A surface whose material draws no polygons shows no shadow either; one without a
            // material is accepted.
            if (surface && !surface->drawsPolygons()) {
                continue;
            }
            for (int i = 0; i < source->getVertexCount(); ++i) {
                ShadowVertex v;
                v.position = source->getVertex(i) - offset;
                v.normal = source->getNormal();
                polygon.push_back(v);
            }
        } else {
            surface = item.getSurfaceMaterial();
            if (surface && !surface->drawsPolygons()) {
                continue;
            }
            if (item.mesh != meshIndex) {
                meshIndex = item.mesh;
                // The previous mesh is unlocked before the next is looked up. If that one does not
                // exist, mesh stays null and the items that refer to it are skipped.
                locked.reset();
                mesh = engineObject && meshIndex < engineObject->getTriangleMeshCount()
                           ? engineObject->getTriangleMesh(meshIndex)
                           : nullptr;
                if (mesh) {
                    mesh->lock();
                    locked.reset(mesh);
                }
            }
            if (!mesh) {
                continue;
            }
            // An index past the mesh's triangles leaves the polygon empty, and the size check
            // below drops it.
            if (item.triangle < mesh->getTriangleCount()) {
                const bool normals = (mesh->getFormat().getFormat() & P_VertexFormat::VF_NORMAL) != 0;
                V3 corners[3];
                for (int k = 0; k < 3; ++k) {
                    const int index = mesh->getTriangleVertex(item.triangle, k);
                    corners[k] = mesh->getPosition(index);
                    ShadowVertex v;
                    v.position = corners[k] - offset;
                    if (normals) {
                        v.normal = mesh->getVertexNormal(index);
                    }
                    polygon.push_back(v);
                }
                // Without stored normals, all three corners take the triangle's face normal, whose
                // direction follows from the corner order. A triangle without area keeps a zero
                // normal.
                if (!normals) {
                    V3 face = (corners[1] - corners[0]).cross(corners[2] - corners[0]);
                    const float length = std::sqrt(face.dot(face));
                    if (length > 0.0f) {
                        face *= 1.0f / length;
                    }
                    for (ShadowVertex& v : polygon) {
                        v.normal = face;
                    }
                }
            }
        }
        for (ShadowVertex& v : polygon) {
            const V3 q = Mi.transformPoint(v.position);
            // Projects along the up axis: x from -r to r becomes 0 to 1, and z runs the other way.
            // With r = 2, x = 1 and z = 1 give (0.75, 0.25). Since this is linear in the position,
            // it can be set before the cutting and shadowLerp interpolates it correctly.
            v.uv = ShadowV2(0.5f + 0.5f * q.x / r, 0.5f - 0.5f * q.z / r);
        }
        bool kept = polygon.size() >= 3;
        for (int i = 0; i < 6 && kept; ++i) {
            kept = shadowClip(polygon, scratch.clipped, planes[i]);
        }
        const int n = static_cast<int>(polygon.size());
        if (!kept || n < 3) {
            continue;
        }
        // A fan about the polygon's centre.
        ShadowVertex centre;
        for (const ShadowVertex& v : polygon) {
            centre.position += v.position;
            centre.normal += v.normal;
            centre.uv = ShadowV2(centre.uv.x + v.uv.x, centre.uv.y + v.uv.y);
        }
        // The averaged centre is pushed behind the n border vertices, so its index is first + n.
        // The normal needs no share, as it is normalised instead.
        const float share = 1.0f / static_cast<float>(n);
        centre.position *= share;
        centre.uv = ShadowV2(centre.uv.x * share, centre.uv.y * share);
        const float normalLength = std::sqrt(centre.normal.dot(centre.normal));
        centre.normal = normalLength > 0.0f ? centre.normal * (1.0f / normalLength) : V3(0.0f, 0.0f, 0.0f);
        polygon.push_back(centre);
        const int first = static_cast<int>(scratch.vertices.size());
        for (ShadowVertex& v : polygon) {
            // A surface turned away from the up axis, such as the underside of a floor, gets alpha
            // 0. A zero normal counts as facing.
            const float facing = up.dot(v.normal) < 0.0f ? 0.0f : 1.0f;
            // Fades with the height difference in both directions: 1 level with the shadow's
            // origin, 0.5 at r/2, 0 at r. At the bottom of the box, 2r below, it is -1, which is
            // clamped when the colour is written.
            v.alpha = (1.0f - std::fabs((v.position - origin).dot(up)) / r) * facing;
            scratch.vertices.push_back(v);
        }
        for (int i = 0; i < n; ++i) {
            // For n = 4 and first = 0 the triangles are (4, 0, 1), (4, 1, 2), (4, 2, 3) and (4, 3,
            // 0); the modulo closes the ring.
            scratch.triangles.push_back(first + n);
            scratch.triangles.push_back(first + i);
            scratch.triangles.push_back(first + (i + 1) % n);
        }
    }

    locked.reset();

    const int addedTriangles = static_cast<int>(scratch.triangles.size() / 3);
    const int addedVertices = static_cast<int>(scratch.vertices.size());
    if (addedTriangles == 0) {
        return;
    }
    // New data goes behind what earlier geometries of this build have added.
    const int T0 = m_triangleMesh->getTriangleCount();
    const int V0 = m_triangleMesh->getVertexCount();
    const int triangleCapacity = m_triangleMesh->getTriangleCapacity();
    const int vertexCapacity = m_triangleMesh->getVertexCapacity();
    // Only the new range is written below, so growing has to preserve the earlier contents.
    // Example: 40 triangles and 60 vertices in a mesh with room for 50 and 100, with 20 and 30 to
    // add. 60 triangles do not fit, so the new capacities are 40 + 20 + 50 = 110 triangles and 60
    // + 30 + 50 * 60 / 40 = 165 vertices.
    if (T0 + addedTriangles > triangleCapacity || V0 + addedVertices > vertexCapacity) {
        // Headroom for the vertices in the proportion the mesh holds them; an empty mesh has none to go by.
        const int vertexHeadroom = T0 > 0 ? kTriangleHeadroom * V0 / T0 : 0;
        m_triangleMesh->allocate(std::max(triangleCapacity, T0 + addedTriangles + kTriangleHeadroom),
                                 std::max(vertexCapacity, V0 + addedVertices + vertexHeadroom), true);
    }
    m_triangleMesh->setTriangleCount(T0 + addedTriangles);
    m_triangleMesh->setVertexCount(V0 + addedVertices);
    m_triangleMesh->lock();
    for (int t = 0; t < addedTriangles; ++t) {
        // The scratch indices start at 0 for each geometry, so they are shifted by the vertices
        // already in the mesh.
        m_triangleMesh->setTriangle(T0 + t, scratch.triangles[3 * t] + V0, scratch.triangles[3 * t + 1] + V0,
                                    scratch.triangles[3 * t + 2] + V0);
    }
    for (int i = 0; i < addedVertices; ++i) {
        const ShadowVertex& v = scratch.vertices[static_cast<std::size_t>(i)];
        // Stored in the shadow's frame, because getEngineObject places the whole mesh with the
        // shadow's matrix.
        m_triangleMesh->setPosition(V0 + i, Mi.transformPoint(v.position));
        m_triangleMesh->setTextureCoordinate(V0 + i, 0, v.uv);
        // Halves round to the even value: r/2 below the shadow is 127.5 and gives 128.
        const float alpha = std::nearbyint(std::clamp(v.alpha * 255.0f, 0.0f, 255.0f));
        m_triangleMesh->setDiffuseRGBA(V0 + i, G_Color(255, 255, 255, static_cast<unsigned char>(alpha)));
    }
    m_triangleMesh->unlock();
    m_triangleMesh->getVertexBuffer()->addChange(m_triangleMesh->getFormat());
    m_triangleMesh->getTriangleBuffer()->addChange(m_triangleMesh->getTriangleBuffer()->getFormat());
    setChanged(true);
}

P_BaseObject* X_CharacterShadow::getEngineObject(bool)
{
    // There is no primitive after deinitClass has stripped the shadow, hence nothing to draw.
    if (getPrimitiveCount() < 1) {
        return nullptr;
    }
    // Brings the engine object to where build put the sphere; the mesh vertices are relative to
    // that placement.
    setLocalTransform(getMatrix());
    invalidateMatrices();
    return this;
}

int X_CharacterShadow::getClassID() const
{
    return X_ObjectIDImplementation<X_CharacterShadow>::getClassID();
}
