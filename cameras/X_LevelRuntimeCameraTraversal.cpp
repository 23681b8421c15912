// The walk of one frame: from the camera's room through every open exit whose portal is still seen inside the
// screen area the exits crossed so far leave, each room so reached a node with its portal, screen rectangle,
// transform into view space and objects; then the nodes in render order and the back plane they need.

#include "cameras/X_LevelRuntimeCamera.h"

#include "levelimport/X_LevelDBImportExit.h"
#include "runtime/X_LevelRuntimeExit.h"
#include "runtime/X_LevelRuntimeRecords.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "runtime/X_LevelRuntimeRoomStatistics.h"

#include "O_Profile.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

bool X_LevelRuntimeCamera::ObjectEntry::overlaps(const ObjectEntry& other) const
{
    const V3 a = transform.transformPoint(object->getPosition());
    const V3 b = other.transform.transformPoint(other.object->getPosition());
    const V3 d = a - b;
    const float reach = object->getBoundingRadius() + other.object->getBoundingRadius();
    return reach * reach > d.dot(d);
}

void X_LevelRuntimeCamera::clipPolygon(const std::vector<V3>& input, std::vector<V3>& output, const Plane& plane)
{
    output.clear();
    if (input.empty()) {
        return;
    }
    const V3& n = plane.getNormal();
    const float offset = plane.getPoint().dot(n);
    const auto side = [&n, offset](const V3& v) { return v.dot(n) - offset; };
    V3 last(FLT_MAX, FLT_MAX, FLT_MAX);
    const auto emit = [&output, &last](const V3& v) {
        if (v != last) {
            output.push_back(v);
            last = v;
        }
    };
    V3 previous = input.back();
    float s0 = side(previous);
    for (const V3& current : input) {
        const float s1 = side(current);
        // Points on the plane count as outside: a portal never keeps a sliver of zero width.
        const bool previousInside = s0 < 0.0f;
        const bool currentInside = s1 < 0.0f;
        if (previousInside) {
            emit(previous);
        }
        if (previousInside != currentInside) {
            const float k = std::clamp(s0 / (s0 - s1), 0.0f, 1.0f);
            emit(previous + (current - previous) * k);
        }
        previous = current;
        s0 = s1;
    }
}

P_Scene* X_LevelRuntimeCamera::getFirstScene()
{
    const O_Profile section("RTCam::getfirstscene");
    getRoomStatistics().fill(this, m_renderedObjects);
    m_renderedObjects = 0;
    m_nodes.clear();
    m_sortedNodes.clear();
    m_entries.clear();
    m_portalPoints.clear();
    m_projectedPoints.clear();
    m_screenRects.clear();
    m_currentScene = 0;
    if (m_secondPassRunning) {
        // The last frame stopped inside the second run of the overdraw or outline view.
        finishSecondPass();
    }
    X_LevelRuntimeRoom* room = getRoom();
    if (!m_initialised || !room) {
        return nullptr;
    }

    const float t = std::tan(m_camera.getFOV() * 0.5f);
    const float ty = t * float(m_camera.getViewportHeight()) / float(m_camera.getViewportWidth());
    const V2 corners[4] = {{-t, ty}, {t, ty}, {t, -ty}, {-t, -ty}};
    Node root;
    for (const V2& corner : corners) {
        m_portalPoints.push_back(V3(corner.x, corner.y, 1.0f));
        m_projectedPoints.push_back(corner);
        m_screenRects.push_back(corner);
    }
    root.endPoint = root.endProjected = root.endCorner = 4;
    root.room = room;
    root.roomToView = getMatrix();
    root.roomToView.invert();
    m_nodes.push_back(root);
    traverseRoom(0, 0);

    for (Node& node : m_nodes) {
        m_sortedNodes.push_back(&node);
    }
    // Nodes of one depth keep the order they were made in: the pointers into m_nodes grow with it.
    std::sort(m_sortedNodes.begin(), m_sortedNodes.end(),
              [](const Node* a, const Node* b) { return a->depth != b->depth ? a->depth > b->depth : a < b; });
    chooseBackPlane();
    return getSceneToRender();
}

void X_LevelRuntimeCamera::chooseBackPlane()
{
    m_backPlane = m_minimumBackPlane;
    for (const Node& node : m_nodes) {
        V3 centre;
        const float distance = node.roomToView.transformPoint(node.room->getBoxCentre(centre)).length();
        const float reach = distance + node.room->getBoxReach();
        if (reach > m_backPlane) {
            m_backPlane = reach;
        }
    }
}

void X_LevelRuntimeCamera::traverseRoom(int nodeIndex, int depth)
{
    if (depth > m_maxDepth) {
        return;
    }
    listObjects(nodeIndex);
    const int firstChild = static_cast<int>(m_nodes.size());
    openExits(nodeIndex);
    const int endChild = static_cast<int>(m_nodes.size());
    for (int child = firstChild; child < endChild; ++child) {
        m_nodes[child].firstEntry = m_nodes[child].endEntry = static_cast<int>(m_entries.size());
        // What the parent lists counts as seen in the child too, so the child does not list it again.
        for (int e = m_nodes[nodeIndex].firstEntry; e < m_nodes[nodeIndex].endEntry; ++e) {
            X_LevelRuntimeObjectBase* object = m_entries[e].object;
            object->setSceneMark(child, object->hasSceneMark(nodeIndex));
        }
        traverseRoom(child, depth + 1);
    }
}

bool X_LevelRuntimeCamera::isListedIn(int nodeIndex, const X_LevelRuntimeObjectBase* object) const
{
    const Node& node = m_nodes[nodeIndex];
    for (int e = node.firstEntry; e < node.endEntry; ++e) {
        if (m_entries[e].object == object) {
            return true;
        }
    }
    return false;
}

void X_LevelRuntimeCamera::listObjects(int nodeIndex)
{
    X_LevelRuntimeRoom* room = m_nodes[nodeIndex].room;
    for (X_LevelRuntimeRoomMembership* link = room->getFirstObjectLink(); link; link = link->getNext()) {
        M43 transform;
        X_LevelRuntimeObjectBase* object = link->getObject(&transform);
        if (!object) {
            continue;
        }
        if (object->isListedPerRoom() ? isListedIn(nodeIndex, object) : object->hasSceneMark(nodeIndex)) {
            continue;
        }
        object->setSceneMark(nodeIndex, true);
        const ObjectEntry listed{object, nullptr, transform};
        m_entries.push_back(listed);
        ++m_nodes[nodeIndex].endEntry;
        if (object->keepsOverlapsOut()) {
            continue;
        }
        // Objects that stand in a neighbour this object also overlaps are drawn here where the two meet.
        for (int i = 0; i < object->getRoomMembershipCount(); ++i) {
            M43 inNeighbour;
            X_LevelRuntimeRoom* neighbour = object->getRoomMembership(i, &inNeighbour);
            if (neighbour == link->getRoom()) {
                continue;
            }
            inNeighbour.invert();
            for (X_LevelRuntimeRoomMembership* other = neighbour->getFirstObjectLink(); other;
                 other = other->getNext()) {
                ObjectEntry candidate;
                candidate.object = other->getObject(&candidate.transform);
                if (!candidate.object || !candidate.object->joinsNeighbourScenes() ||
                    candidate.object->hasSceneMark(nodeIndex)) {
                    continue;
                }
                candidate.transform.multiply(candidate.transform, inNeighbour);
                candidate.transform.multiply(candidate.transform, transform);
                if (candidate.overlaps(listed)) {
                    candidate.object->setSceneMark(nodeIndex, true);
                    m_entries.push_back(candidate);
                    ++m_nodes[nodeIndex].endEntry;
                }
            }
        }
    }
}

void X_LevelRuntimeCamera::openExits(int nodeIndex)
{
    // Copied: children are appended to m_nodes below.
    const Node parent = m_nodes[nodeIndex];
    for (int e = 0; e < parent.room->getExitCount(); ++e) {
        const auto* exit = static_cast<const X_LevelDBImportExit*>(parent.room->getExit(e));
        if (!X_LevelRuntimeRoom::isPassable(exit) || !exit->getRuntimeExit() || !exit->getRuntimeExit()->isEnabled()) {
            continue;
        }
        X_LevelRuntimeRoom* far = parent.room->getRuntimeRoomOf(exit->getDestinationRoom());
        if (!far) {
            continue;
        }
        // The portal runs clockwise seen from the side its normal points to, into the exit's own room, which is
        // the side the eye must be on to look through it.
        const std::vector<V3>& hull = exit->getHull();
        const V3 p0 = parent.roomToView.transformPoint(hull.front());
        V3 normal = parent.roomToView.rotateDirection(exit->getNormal());
        normal.normalize();
        if (!((V3() - p0).dot(normal) > 0.0f)) {
            continue;
        }
        m_polygon.clear();
        V3 last(FLT_MAX, 0.0f, 0.0f);
        for (const V3& vertex : hull) {
            const V3 p = parent.roomToView.transformPoint(vertex);
            if (p != last) {
                m_polygon.push_back(p);
                last = p;
            }
        }
        bool seen = true;
        for (int i = parent.firstPoint; seen && i < parent.endPoint; ++i) {
            const V3& c = m_portalPoints[i];
            const V3& d = m_portalPoints[i + 1 < parent.endPoint ? i + 1 : parent.firstPoint];
            const V3 n = c.cross(d);
            if (n == V3()) {
                // Two points in line with the eye: the portal's edge gives no plane to look past.
                seen = false;
                break;
            }
            clipPolygon(m_polygon, m_clipped, Plane(n, V3()));
            m_polygon.swap(m_clipped);
            seen = !m_polygon.empty();
        }
        if (seen && parent.depth > 0) {
            clipPolygon(m_polygon, m_clipped, parent.entryPlane);
            m_polygon.swap(m_clipped);
            seen = !m_polygon.empty();
        }
        if (!seen) {
            continue;
        }

        Node child;
        child.entryPlane = Plane(normal, p0);
        child.firstPoint = static_cast<int>(m_portalPoints.size());
        child.firstProjected = static_cast<int>(m_projectedPoints.size());
        child.firstCorner = static_cast<int>(m_screenRects.size());
        float minX = FLT_MAX;
        float minY = FLT_MAX;
        float maxX = -FLT_MAX;
        float maxY = -FLT_MAX;
        for (V3 v : m_polygon) {
            if (v == V3()) {
                // A point at the eye has no direction; this one projects to the left edge of the picture.
                v = V3(-0.1f, 0.0f, 0.1f);
            }
            m_portalPoints.push_back(v);
            const V2 projected(v.x / v.z, v.y / v.z);
            m_projectedPoints.push_back(projected);
            if (projected.x < minX) {
                minX = projected.x;
            }
            if (projected.x > maxX) {
                maxX = projected.x;
            }
            if (projected.y < minY) {
                minY = projected.y;
            }
            if (projected.y > maxY) {
                maxY = projected.y;
            }
        }
        m_screenRects.push_back(V2(minX, maxY));
        m_screenRects.push_back(V2(maxX, maxY));
        m_screenRects.push_back(V2(maxX, minY));
        m_screenRects.push_back(V2(minX, minY));
        child.endPoint = static_cast<int>(m_portalPoints.size());
        child.endProjected = static_cast<int>(m_projectedPoints.size());
        child.endCorner = static_cast<int>(m_screenRects.size());
        child.depth = parent.depth + 1;
        child.roomToView.multiply(exit->getInverseTransform(), parent.roomToView);
        child.room = far;
        m_nodes.push_back(child);
    }
}
