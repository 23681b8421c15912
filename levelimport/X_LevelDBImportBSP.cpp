/*
 * Completes one collision tree after its description is read: bounding spheres first, then surface
 * materials and collision masks. A node's sphere is merged from its two sides and its child nodes,
 * so the spheres grow from the leaves up to the root. Materials are a separate step that looks up
 * the mesh polygon behind each collision polygon; the key checks use the same lookups and report
 * what does not resolve. Polygons and nodes live in the level's arrays, where the tree owns a
 * range given by a first index and a count.
 */
#include "levelimport/X_LevelDBImportBSP.h"

#include "leveldb/X_LevelDBDynamicMesh.h"
#include "leveldb/X_LevelDBException.h"
#include "leveldb/X_LevelDBLevel.h"
#include "leveldb/X_LevelDBStaticMesh.h"

#include "shareddb/X_SharedDBSurfaceMaterial.h"

#include "O_Memory.h"
#include "O_MemoryFile.h"

#include <algorithm>
#include <cmath>

void X_LevelDBImportBSP::load(O_MemoryFile& f)
{
    O_MemoryScope scope("Level Database Importer");
    // read sets the ranges that computeBounds walks, so it has to come first.
    read(f);
    computeBounds();
}

void X_LevelDBImportBSP::save(O_MemoryFile& f)
{
    write(f);
}

X_LevelPolygon& X_LevelDBImportBSP::polygonForUpdate(int i)
{
    // i counts from the tree's own first polygon: with a first index of 100, i = 3 is element 103
    // of the level's array. Neither this nor nodeForUpdate checks i.
    return getLevel()->getGeometry().getPolygons()[static_cast<std::size_t>(getFirstPolygon() + i)];
}

X_LevelTreeNode& X_LevelDBImportBSP::nodeForUpdate(int i)
{
    return getLevel()->getGeometry().getTreeNodes()[static_cast<std::size_t>(getFirstNode() + i)];
}

void X_LevelDBImportBSP::computeBounds()
{
    // read refused every range outside the level's arrays, so a tree without its level has nothing in range.
    if (!getLevel()) {
        return;
    }
    // The side spheres must be finished before computeNodeSphere runs, because it merges them.
    for (int n = 0; n < getNodeCount(); ++n) {
        X_LevelTreeNode& node = nodeForUpdate(n);
        node.getSide(0).computeBounds(*this);
        node.getSide(1).computeBounds(*this);
    }
    for (int p = 0; p < getPolygonCount(); ++p) {
        polygonForUpdate(p).computeBounds();
    }
    // Node 0 is the root; a tree without nodes has nothing to start from.
    if (getNodeCount() > 0) {
        computeNodeSphere(0);
    }
}

// Children first; read refused cycles, so the recursion ends.
X_BoundingSphere X_LevelDBImportBSP::computeNodeSphere(int n)
{
    // -1 marks a missing child. With neither child present this stays default-constructed and is
    // still merged into the node's sphere below.
    X_BoundingSphere children;
    const int front = getNode(n).getSide(0).getChildNodeNumber();
    const int back = getNode(n).getSide(1).getChildNodeNumber();
    if (front != -1) {
        children = computeNodeSphere(front);
    }
    if (back != -1) {
        children.merge(computeNodeSphere(back));
    }
    X_LevelTreeNode& node = nodeForUpdate(n);
    X_BoundingSphere sphere = node.getSide(0).getBoundingSphere();
    sphere.merge(node.getSide(1).getBoundingSphere());
    sphere.merge(children);
    node.setBoundingSphere(sphere);
    return sphere;
}

const X_LevelDBMeshPolygon*
X_LevelDBImportBSP::findRoomMeshPolygon(int i, const X_LevelDBStaticMeshContainer& staticMeshes) const
{
    const X_LevelPolygon& polygon = getPolygon(i);
    const X_LevelDBStaticMesh* mesh = staticMeshes.find(polygon.getStaticMeshKey());
    return mesh ? mesh->getPolygons()->find(polygon.getMeshPolygonKey()) : nullptr;
}

const X_LevelDBMeshPolygon* X_LevelDBImportBSP::findDynamicMeshPolygon(int i, const X_LevelDBDynamicMesh& mesh) const
{
    // The polygon's static mesh key plays no part here, only its mesh polygon key. The dynamic
    // mesh must already have its static mesh.
    return mesh.getStaticMesh()->getPolygons()->find(getPolygon(i).getMeshPolygonKey());
}

void X_LevelDBImportBSP::checkRoomKeys(const O_MemoryFile& f, const X_LevelDBStaticMeshContainer& staticMeshes,
                                       const char* owner) const
{
    for (int i = 0; i < getPolygonCount(); ++i) {
        const X_LevelPolygon& polygon = getPolygon(i);
        // findRoomMeshPolygon repeats this lookup, but doing it separately lets the message tell a
        // missing mesh from a missing polygon within a mesh.
        if (!staticMeshes.find(polygon.getStaticMeshKey())) {
            X_LevelDBFileCheck::raise<X_LevelDBException_BadIndex>(
                f, "%s, collision polygon %d: static mesh %d does not exist", owner, i, polygon.getStaticMeshKey());
        }
        if (!findRoomMeshPolygon(i, staticMeshes)) {
            X_LevelDBFileCheck::raise<X_LevelDBException_BadIndex>(
                f, "%s, collision polygon %d: static mesh %d has no mesh polygon %d", owner, i,
                polygon.getStaticMeshKey(), polygon.getMeshPolygonKey());
        }
    }
}

void X_LevelDBImportBSP::checkDynamicMeshKeys(const O_MemoryFile& f, const X_LevelDBDynamicMesh& mesh,
                                              const char* owner) const
{
    for (int i = 0; i < getPolygonCount(); ++i) {
        if (!findDynamicMeshPolygon(i, mesh)) {
            X_LevelDBFileCheck::raise<X_LevelDBException_BadIndex>(
                f, "%s, collision polygon %d: the mesh has no mesh polygon %d", owner, i,
                getPolygon(i).getMeshPolygonKey());
        }
    }
}

void X_LevelDBImportBSP::assignMaterial(X_LevelPolygon& polygon, const X_LevelDBMeshPolygon& meshPolygon,
                                        const X_SharedDBSurfaceMaterialContainer& surfaceMaterials)
{
    int index = 0;
    if (!surfaceMaterials.findIndex(meshPolygon.getCategoryName(), index)) {
        // Makes the fallback the first item, whatever the failed search left in index.
        index = 0;
    }
    // The shared database refuses a material list without its default, so item 0 exists whenever it loaded.
    if (index >= surfaceMaterials.getCount()) {
        return;
    }
    X_SharedDBSurfaceMaterial* material = surfaceMaterials.getItem(index);
    polygon.setMaterial(material);
    // Six positional flags, so their order has to follow the constructor. Contact queries and
    // casts pass over a polygon whose mask shares no bit with theirs.
    polygon.setMask(X_CollisionMask(material->getCharacterCollides(), material->getBigProjectileCollides(),
                                    material->getSmallProjectileCollides(), material->getCameraCollides(),
                                    material->getSmallProjectilePenetrates(), material->getAINodeCollides()));
}

void X_LevelDBImportBSP::assignRoomMaterials(const X_LevelDBStaticMeshContainer& staticMeshes,
                                             const X_SharedDBSurfaceMaterialContainer& surfaceMaterials)
{
    for (int i = 0; i < getPolygonCount(); ++i) {
        // The lookup is checked again because assigning does not depend on checkRoomKeys having
        // run.
        if (const X_LevelDBMeshPolygon* meshPolygon = findRoomMeshPolygon(i, staticMeshes)) {
            assignMaterial(polygonForUpdate(i), *meshPolygon, surfaceMaterials);
        }
    }
}

void X_LevelDBImportBSP::assignDynamicMeshMaterials(const X_LevelDBDynamicMesh& mesh,
                                                    const X_SharedDBSurfaceMaterialContainer& surfaceMaterials)
{
    for (int i = 0; i < getPolygonCount(); ++i) {
        if (const X_LevelDBMeshPolygon* meshPolygon = findDynamicMeshPolygon(i, mesh)) {
            assignMaterial(polygonForUpdate(i), *meshPolygon, surfaceMaterials);
        }
    }
}

float X_LevelDBImportBSP::getMaxVertexDistance() const
{
    // Squares are compared and one root is taken at the end: vertices (3, 4, 0) and (0, 0, 2) give
    // 25 and 4, so the result is 5.
    float largest = 0.0f;
    for (int p = 0; p < getPolygonCount(); ++p) {
        const X_LevelPolygon& polygon = getPolygon(p);
        for (int v = 0; v < polygon.getVertexCount(); ++v) {
            const M_Vector3Template<float>& vertex = polygon.getVertex(v);
            largest = std::max(largest, vertex.dot(vertex));
        }
    }
    return std::sqrt(largest);
}
