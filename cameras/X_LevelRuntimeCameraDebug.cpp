// The developers' views drawn into a node's scene after its objects, so they vanish with it: the room origin, the
// collision polygons with their normals, the collision trees' plane quadtrees level by level, the portal the node
// is seen through, and the lines, spheres and capsules other code queued in the room.

#include "cameras/X_LevelRuntimeCamera.h"

#include "leveldb/X_LevelPolygon.h"
#include "levelimport/X_LevelDBImportBSP.h"
#include "levelimport/X_LevelDBImportRoom.h"
#include "levelimport/X_LevelQuadtree.h"
#include "runtime/X_LevelRuntimeRoom.h"

#include "P_Primitive.h"
#include "P_Scene.h"
#include "P_VirtualObject.h"

namespace {

const G_FColor kOutlineGrey(196.0f, 196.0f, 196.0f, 255.0f);

// A triangle mesh locked while its vertices are read, unlocked on every way out.
class MeshLock
{
public:
    explicit MeshLock(P_TriangleMeshBase& mesh) : m_mesh(mesh) { m_mesh.lock(); }
    ~MeshLock() { m_mesh.unlock(); }
    MeshLock(const MeshLock&) = delete;
    MeshLock& operator=(const MeshLock&) = delete;

private:
    P_TriangleMeshBase& m_mesh;
};

// One of a room's queues of debug primitives, drawn in order; a draw-once item leaves the queue once drawn and the
// walk goes on at the same index.
template <class Item, class Draw>
void drawQueue(X_LevelRuntimeRoom& room, int (X_LevelRuntimeRoom::*count)() const,
               Item* (X_LevelRuntimeRoom::*get)(int), void (X_LevelRuntimeRoom::*remove)(int), Draw draw)
{
    for (int i = 0; i < (room.*count)();) {
        const Item& item = *(room.*get)(i);
        draw(item);
        if (item.removeAfterDrawing) {
            (room.*remove)(i);
        } else {
            ++i;
        }
    }
}

X_LevelDBImportBSP* collisionTreeOf(const X_LevelRuntimeRoom& room)
{
    const auto* dbRoom = static_cast<const X_LevelDBImportRoom*>(room.getLevelDBRoom());
    return dbRoom ? dbRoom->getCollisionTree() : nullptr;
}

} // namespace

G_FColor X_LevelRuntimeCamera::colourFromBytes(G_Color colour)
{
    return G_FColor(colour);
}

G_FColor X_LevelRuntimeCamera::scaleColourBytes(G_Color colour, float weight)
{
    if (weight == 0.0f) {
        return G_FColor(0.0f, 0.0f, 0.0f, 0.0f);
    }
    return G_FColor(colour.r / weight, colour.g / weight, colour.b / weight, colour.a / weight);
}

void X_LevelRuntimeCamera::setLineColour(const G_FColor& colour)
{
    m_scene->setLineColor(colour.clamped());
}

void X_LevelRuntimeCamera::drawDebugViews(const Node& node)
{
    const bool ownRoom = node.room == getRoom();
    if (sm_drawOrigin) {
        drawOrigin();
    }
    if (sm_drawBSP && ownRoom) {
        drawBSP(*node.room);
    }
    if (sm_drawQuadtree && ownRoom) {
        drawQuadtree(*node.room);
    }
    if (sm_drawExits) {
        drawExits(node);
    }
    if (ownRoom) {
        drawRoomDebugPrimitives(*node.room);
    }
}

void X_LevelRuntimeCamera::drawOrigin()
{
    // Queued, not drawn: the camera's own room is prepared last, and its scene draws them at the room's origin.
    X_LevelRuntimeRoom* room = getRoom();
    room->addDebugLine(V3(0, 0, 0), V3(1, 0, 0), G_Color(255, 0, 0, 255));
    room->addDebugLine(V3(0, 1, 0), V3(0, 0, 0), G_Color(0, 255, 0, 255));
    room->addDebugLine(V3(0, 0, 1), V3(0, 0, 0), G_Color(0, 0, 255, 255));
}

void X_LevelRuntimeCamera::drawBSP(const X_LevelRuntimeRoom& room)
{
    const X_LevelDBImportBSP* tree = collisionTreeOf(room);
    if (!tree) {
        return;
    }
    setLineColour(kOutlineGrey);
    for (int i = 0; i < tree->getPolygonCount(); ++i) {
        const X_LevelPolygon& polygon = tree->getPolygon(i);
        const int count = polygon.getVertexCount();
        if (count == 0) {
            continue;
        }
        V3 sum;
        V3 previous = polygon.getVertex(count - 1);
        for (int v = 0; v < count; ++v) {
            const V3& current = polygon.getVertex(v);
            m_scene->drawLine(previous, current);
            sum += current;
            previous = current;
        }
        const V3 centre = sum * (1.0f / static_cast<float>(count));
        // Each normal starts off towards one of its polygon's corners, chosen by the polygon's number, so that the
        // normals of polygons sharing a centre stay apart; never more than a unit from the centre.
        V3 offset = polygon.getVertex(i % count) - centre;
        if (offset.dot(offset) > 1.0f) {
            offset.normalize();
        }
        const V3 start = centre + offset;
        m_scene->drawLine(start, start + polygon.getNormal(), G_FColor(0.0f, 128.0f, 255.0f, 255.0f));
    }
}

void X_LevelRuntimeCamera::drawQuadtree(const X_LevelRuntimeRoom& room)
{
    X_LevelDBImportBSP* tree = collisionTreeOf(room);
    if (!tree || !tree->hasQuadtrees()) {
        return;
    }
    setLineColour(kOutlineGrey);
    P_VirtualObject* meshes = room.getStaticMeshCount() > 0 ? room.getStaticMeshObject(0) : nullptr;
    const int nodes = tree->getNodeCount();
    for (int i = 0; i < 2 * nodes; ++i) {
        const X_LevelQuadtree* quadtree = tree->getQuadtree(i % nodes, i / nodes);
        if (!quadtree || !quadtree->hasCells()) {
            continue;
        }
        const G_FColor even(96.0f + (17 * i) % 159, 96.0f + (41 * i) % 159, 96.0f + (37 * i) % 159, 255.0f);
        const G_FColor odd(even.r, 255.0f - even.g, 255.0f - even.b, 255.0f);
        const X_LevelQuadtreeFrame& frame = quadtree->getFrame();
        const auto at = [&frame](float u, float v, const V3& raise) {
            return frame.origin + frame.u * u + frame.v * v + raise;
        };
        int meshIndex = -1;
        P_TriangleMeshBase* mesh = nullptr;
        m_cellQueue.clear();
        m_cellQueue.push_back({&quadtree->getRootCell(), 0});
        for (std::size_t head = 0; head < m_cellQueue.size(); ++head) {
            const QueuedCell queued = m_cellQueue[head];
            const X_LevelQuadtreeCell& cell = *queued.cell;
            setLineColour(queued.level % 2 == 0 ? even : odd);
            // Deeper cells stand a little off the plane, so the levels do not draw over each other.
            const V3 raise = frame.normal * (0.05f * static_cast<float>(queued.level));
            const V3 corners[4] = {at(cell.min.x, cell.min.y, raise), at(cell.max.x, cell.min.y, raise),
                                   at(cell.max.x, cell.max.y, raise), at(cell.min.x, cell.max.y, raise)};
            for (int k = 0; k < 4; ++k) {
                m_scene->drawLine(corners[k], corners[(k + 1) % 4]);
            }
            if (!cell.isLeaf()) {
                for (int k = 0; k < 4; ++k) {
                    m_cellQueue.push_back({&X_LevelQuadtree::getChild(cell, k), queued.level + 1});
                }
                continue;
            }
            X_LevelQuadtreeLeafIterator items(cell);
            X_LevelQuadtreeItem item;
            while (items.next(item)) {
                if (const X_LevelPolygon* polygon = item.getPolygon()) {
                    const int count = polygon->getVertexCount();
                    for (int v = 0; v < count; ++v) {
                        m_scene->drawLine(polygon->getVertex((v + count - 1) % count), polygon->getVertex(v));
                    }
                    continue;
                }
                // The triangles of a room's render meshes: a room without a static mesh, or a mesh index its
                // engine object does not have, draws none.
                if (item.mesh != meshIndex) {
                    meshIndex = item.mesh;
                    mesh = meshes && meshIndex < meshes->getTriangleMeshCount() ? meshes->getTriangleMesh(meshIndex)
                                                                                : nullptr;
                }
                if (!mesh) {
                    continue;
                }
                const MeshLock lock(*mesh);
                if (item.triangle >= mesh->getTriangleCount()) {
                    continue;
                }
                V3 p[3];
                for (int k = 0; k < 3; ++k) {
                    p[k] = mesh->getPosition(mesh->getTriangleVertex(item.triangle, k)) + raise;
                }
                for (int k = 0; k < 3; ++k) {
                    m_scene->drawLine(p[k], p[(k + 1) % 3]);
                }
            }
        }
    }
}

void X_LevelRuntimeCamera::drawExits(const Node& node)
{
    setLineColour(G_FColor(255.0f, 255.0f, 255.0f, 255.0f));
    const M43& toRoom = getMatrix();
    for (int i = node.firstPoint; i < node.endPoint; ++i) {
        const int next = i + 1 < node.endPoint ? i + 1 : node.firstPoint;
        m_scene->drawLine(toRoom.transformPoint(m_portalPoints[i]), toRoom.transformPoint(m_portalPoints[next]));
    }
}

void X_LevelRuntimeCamera::drawRoomDebugPrimitives(X_LevelRuntimeRoom& room)
{
    using Room = X_LevelRuntimeRoom;
    drawQueue(room, &Room::getDebugLineCount, &Room::getDebugLine, &Room::removeDebugLine,
              [this](const X_LevelRuntimeDebugLine& line) {
                  if (line.hasEndColour) {
                      m_scene->drawLine(line.from, line.to, colourFromBytes(line.colour),
                                        colourFromBytes(line.endColour));
                  } else {
                      m_scene->drawLine(line.from, line.to, colourFromBytes(line.colour));
                  }
              });
    drawQueue(room, &Room::getDebugSphereCount, &Room::getDebugSphere, &Room::removeDebugSphere,
              [this, &room](const X_LevelRuntimeDebugSphere& sphere) {
                  G_Color half = sphere.colour;
                  half /= 2;
                  drawMarker(room, sphere.centre, sphere.centre, sphere.radius, sphere.colour, half);
              });
    drawQueue(room, &Room::getDebugCapsuleCount, &Room::getDebugCapsule, &Room::removeDebugCapsule,
              [this, &room](const X_LevelRuntimeDebugCapsule& capsule) {
                  const V3 centre = (capsule.from + capsule.to) * 0.5f;
                  const V3 halfAxis = M3::rotate((capsule.to - capsule.from) * 0.5f, *room.getTransform());
                  G_Color half = capsule.colour;
                  half /= 2;
                  drawMarker(room, centre - halfAxis, centre + halfAxis, capsule.radius, capsule.colour, half);
              });
}

void X_LevelRuntimeCamera::drawMarker(const X_LevelRuntimeRoom& room, const V3& f, const V3& t, float radius,
                                      G_Color colour, G_Color halfColour)
{
    const M3& axes = *room.getTransform();
    const V3 x = axes.row[0] * radius;
    const V3 y = axes.row[1] * radius;
    const V3 z = axes.row[2] * radius;
    const G_FColor full = colourFromBytes(colour);
    const G_FColor half = colourFromBytes(halfColour);
    P_Scene& scene = *m_scene;
    scene.drawLine(f, t, full);
    // A square around each end and a pyramid away from the other end; the half colour marks the axes from
    // each end and the square's corners joined end to end.
    const V3 ring[4] = {x, z, x * -1.0f, z * -1.0f};
    for (int k = 0; k < 4; ++k) {
        scene.drawLine(f + ring[k], f + ring[(k + 1) % 4], full);
    }
    for (int k = 0; k < 4; ++k) {
        scene.drawLine(f + ring[k], f - y, full);
    }
    for (int k = 0; k < 4; ++k) {
        scene.drawLine(t + ring[k], t + ring[(k + 1) % 4], full);
    }
    for (int k = 0; k < 4; ++k) {
        scene.drawLine(t + ring[k], t + y, full);
    }
    const V3 fromF[5] = {x, x * -1.0f, y * -1.0f, z, z * -1.0f};
    for (const V3& d : fromF) {
        scene.drawLine(f, f + d, half);
    }
    const V3 fromT[5] = {x, x * -1.0f, y, z, z * -1.0f};
    for (const V3& d : fromT) {
        scene.drawLine(t, t + d, half);
    }
    for (int k : {0, 2, 1, 3}) {
        scene.drawLine(f + ring[k], t + ring[k], half);
    }
}
