// The walk of a movement order: planning the way (start and goal nodes, the rooms' high-level path and its first
// leg), cutting needless corners, following the nodes with a smoothed direction of travel, the next leg at each
// entry node, arrival and the final turn, and the next point of a patrol.

#include "ai/navigation/Duskfall_AIMovementTarget.h"

#include "ai/network/X_MovementNode.h"
#include "ai/network/X_MovementNodeArray.h"
#include "characters/X_Character.h"
#include "messages/X_Dump.h"
#include "runtime/X_LevelRuntimeRoom.h"

#include "O_String.h"

#include <algorithm>
#include <cmath>

namespace {

// Reach radii: tight on the last nodes and in narrow places, loose on open ground.
constexpr float kPathTightReach = 0.35f;
// A node counts as reached once the horizontal distance to it drops below the radius in force,
// which is chosen each time a new next node is taken.
constexpr float kPathLooseReach = 2.0f;
constexpr float kPathNarrowOpenness = 0.75f;
// Facing within a tenth of a degree ends the final turn.
constexpr float kPathFacingTolerance = 0.0017453294f;

// Height is left out, so a node above or below the character on a slope can still count as
// reached.
float pathHorizontalLength(const M_Vector3Template<float>& v)
{
    return std::sqrt(v.x * v.x + v.z * v.z);
}

std::os pathRoomName(const X_LevelRuntimeRoom* room)
{
    const std::os* name = room ? room->getName() : nullptr;
    return o_printable(name ? *name : "");
}

} // namespace

// A chase stays silent here. Other orders log the failure, with the character's name when there is
// one.
void Duskfall_AIMovementTarget::logNoPath(const char* what, X_LevelRuntimeRoom* room, const V3& position) const
{
    if (m_targetingCharacter) {
        return; // a chase asks again soon enough
    }
    const double x = position.x;
    const double y = position.y;
    const double z = position.z;
    if (m_character) {
        X_Dump::printf("No %s found for %s -- target \"%s\" (%.4f, %.4f, %.4f)\n", what,
                       o_printable(m_character->getName()).c_str(), pathRoomName(room).c_str(), x, y, z);
    } else {
        X_Dump::printf("No %s found -- target room \"%s\" (%.4f, %.4f, %.4f)\n", what, pathRoomName(room).c_str(), x, y,
                       z);
    }
}

// The move vector keeps the full length to the node, while the movement direction is a unit
// vector. With no character or no way between the rooms both stay as they were.
void Duskfall_AIMovementTarget::steerTowards(const X_MovementNode* node)
{
    V3 v;
    if (!m_character || !getVectorToNode(m_character->getRoom(), m_character->getPosition(), node, v)) {
        return;
    }
    m_moveVector = v;
    // Standing on the node leaves no direction to take: the last one stays rather than turning into NaN.
    if (v.dot(v) > 0.0f) {
        m_movementDirection = v;
        m_movementDirection.normalize();
    }
}

// Plans the whole order but walks nothing. It leaves either a low-level path to follow, or empty
// paths with the final turn pending when the character is already at the goal node or has no start
// node. The orientation and the last argument play no part here.
void Duskfall_AIMovementTarget::requestPath(X_LevelRuntimeRoom* room, const V3& position, const M3&, float)
{
    m_orienting = false;
    if (!m_globalAI) {
        return;
    }
    X_MovementNode* goal = m_globalAI->findNode(room, position);
    X_MovementNode* start = nullptr;
    if (m_character && m_character->getRoom()) {
        start = m_globalAI->findNode(m_character->getRoom(), m_character->getPosition());
    }
    // Both paths are emptied before any early return, so nodes of an earlier order can't be
    // followed under the new one.
    m_highLevelPath.clear();
    m_lowLevelPath.clear();
    if (!start || start == goal) {
        if (goal) {
            m_orienting = true;
            m_movementTargetSet = true;
            steerTowards(goal);
        }
        return;
    }
    if (!goal) {
        return;
    }
    // In one room the leg runs straight to the goal. Across rooms it ends at the first high-level
    // node left after the pop: from A, B, C the list becomes B, C and the first leg ends at B,
    // which stays at the front because followPath starts the next leg from it.
    X_MovementNode* legEnd = goal;
    if (start->getRoom() != goal->getRoom()) {
        m_globalAI->findHighLevelPath(start, goal, m_highLevelPath);
        if (m_highLevelPath.empty()) {
            logNoPath("hi-path", room, position);
            return;
        }
        m_highLevelPath.pop_front();
        if (!m_highLevelPath.empty()) {
            legEnd = m_highLevelPath.front();
        }
    }
    m_globalAI->findLowLevelPath(start, legEnd, m_lowLevelPath, false, false);
    if (!m_lowLevelPath.empty()) {
        smoothPath();
        steerTowards(m_lowLevelPath.front());
        // The second node is the one to walk to, since the first is where the walk begins. A path
        // of a single node has to serve as both.
        m_nextNode = m_lowLevelPath.size() > 1 ? m_lowLevelPath[1] : m_lowLevelPath.front();
        m_movementTargetSet = true;
        m_reachRadius = kLargest; // the first step drops the node the character stands on
    } else {
        m_moveVector = zeroVector();
        m_movementDirection = zeroVector();
        m_nextNode = nullptr;
        m_movementTargetSet = false;
        m_reachRadius = kLargest;
        logNoPath("path", room, position);
    }
}

// The path's first and last nodes are never removed. With a staircase a, b, c, d, e the first step
// cuts b, the window moves on to c, d, e and cuts d, leaving a, c, e.
void Duskfall_AIMovementTarget::smoothPath()
{
    std::size_t i = 0;
    while (i + 2 < m_lowLevelPath.size()) {
        if (canSkipCorner(m_lowLevelPath[i], m_lowLevelPath[i + 1], m_lowLevelPath[i + 2])) {
            m_lowLevelPath.erase(m_lowLevelPath.begin() + static_cast<std::ptrdiff_t>(i + 1));
        }
        // After a cut the window starts at the node after the cut one, so one pass takes at most every second
        // corner of a staircase.
        ++i;
    }
}

// Tells whether b is the corner of a single grid square with a and c at opposite ends. Straight
// runs, and nodes that are not direct neighbours, give false and keep their middle node.
bool Duskfall_AIMovementTarget::canSkipCorner(X_MovementNode* a, X_MovementNode* b, X_MovementNode* c) const
{
    if (!a || !b || !c) {
        return false;
    }
    // Each pair names two links that form a turn; 0 with 2 and 1 with 3 are absent. Both orders of
    // a pair are tested below, so four entries cover eight turns. For links 0 then 1, the square
    // needs both a-0-1 and a-1-0 to exist.
    static constexpr int kPairs[4][2] = {{0, 3}, {0, 1}, {1, 2}, {3, 2}};
    for (const auto& pair : kPairs) {
        const int s = pair[0];
        const int t = pair[1];
        const bool turns = (a->getLink(s) == b && b->getLink(t) == c) || (a->getLink(t) == b && b->getLink(s) == c);
        // The square's other two corners exist: the diagonal from a to c runs over walkable ground.
        if (turns && a->getLink(s) && a->getLink(s)->getLink(t) && a->getLink(t) && a->getLink(t)->getLink(s)) {
            return true;
        }
    }
    return false;
}

// One step of the walk: measure, drop a reached node or open the next leg, bend the direction,
// then deal with arrival. It dereferences the character unchecked, so the caller must have tested
// it, as updateMovement does.
void Duskfall_AIMovementTarget::followPath()
{
    X_LevelRuntimeRoom* room = m_character->getRoom();
    const V3& position = m_character->getPosition();
    V3 v;
    // Without a next node this stays zero, which is below every radius used, so the step counts as
    // reached and moves on to the next leg or to arrival.
    float d1 = 0.0f;
    if (m_nextNode) {
        if (!getVectorToNode(room, position, m_nextNode, v)) {
            // The rooms were parted under the walk: the leg has failed, and so has the order.
            m_highLevelPath.clear();
            m_lowLevelPath.clear();
            m_nextNode = nullptr;
            m_reachRadius = kLargest;
            m_targetRoom = nullptr;
            m_targetPosition = zeroVector();
            m_movementTargetSet = false;
            return;
        }
        d1 = pathHorizontalLength(v);
    }
    // Zero stands for no second node, hence the test against it below. When the second node is
    // already nearer than the next one, the next one is dropped even outside its radius, so the
    // character doesn't turn back for a node it has passed.
    float d2 = 0.0f;
    if (m_lowLevelPath.size() > 1 && getVectorToNode(room, position, m_lowLevelPath[1], v)) {
        d2 = pathHorizontalLength(v);
    }
    bool arrived = false;
    if (d1 < m_reachRadius || (d2 != 0.0f && d2 < d1)) {
        if (m_lowLevelPath.empty()) {
            if (m_highLevelPath.empty()) {
                m_movementTargetSet = false;
                arrived = true;
            } else {
                // The entry node just reached starts the new leg and the one after it ends it.
                // From B, C, D the leg is B to C and C, D remain; then the leg is C to D, and D is
                // popped as well because nothing follows it. A lone entry has no leg left to walk.
                X_MovementNode* legStart = m_highLevelPath.front();
                m_highLevelPath.pop_front();
                X_MovementNode* legEnd = m_highLevelPath.empty() ? nullptr : m_highLevelPath.front();
                if (m_highLevelPath.size() == 1) {
                    m_highLevelPath.pop_front();
                }
                if (legEnd) {
                    m_globalAI->findLowLevelPath(legStart, legEnd, m_lowLevelPath, false, false);
                    smoothPath();
                }
            }
        }
        if (m_lowLevelPath.empty()) {
            m_nextNode = nullptr;
            m_reachRadius = kLargest;
            m_targetRoom = nullptr;
            m_targetPosition = zeroVector();
        } else {
            // On a fresh leg this drops its starting node, where the character already is. When
            // the last node of a leg goes, the next node and radius are kept on purpose: the
            // following call finds that node still in reach and opens the next leg.
            m_lowLevelPath.pop_front();
            if (!m_lowLevelPath.empty()) {
                m_nextNode = m_lowLevelPath.front();
                const bool tight = m_lowLevelPath.size() <= 2 || m_nextNode->getOpenness() < kPathNarrowOpenness;
                m_reachRadius = tight ? kPathTightReach : kPathLooseReach;
            }
        }
    }
    if (!m_lowLevelPath.empty() && getVectorToNode(room, position, m_lowLevelPath.front(), v)) {
        // The new direction leans towards the next node by at most half: gently, and gentler still near it.
        const float spacing = m_lowLevelPath.front()->getArray()->getFloatValue();
        const float r = spacing > 0.0f ? std::min(std::sqrt(v.dot(v)) / spacing, 1.0f) : 1.0f;
        V3 w(v.x, 0.0f, v.z);
        w.normalize();
        // The move vector has length 2 after the first step. With it at (0, 0, 2), a node to the
        // side at full pull gives (1, 0, 2), a turn of about 27 degrees; at a quarter pull it
        // gives (0.25, 0, 2), about 7 degrees.
        const V3 sum = m_moveVector + w * r;
        // A sum of zero fails this test, and so does NaN, so the last valid direction carries on.
        if (sum.dot(sum) > 0.0f) {
            m_movementDirection = sum;
            m_movementDirection.normalize();
        }
        m_moveVector = m_movementDirection * 2.0f;
    }
    if (getPathLength() == 0) {
        arrived = true;
    }
    if (!arrived) {
        return;
    }
    // The order must stay set for the final turn, because updateMovement returns at once without
    // it, and the arrival branch above may just have cleared it.
    if (!m_patrolling) {
        m_orienting = true;
        m_movementTargetSet = true;
        return;
    }
    // The points are tried in a circle, the current one last: from index 1 the order is 2, 0, 1.
    // Points without a room are passed over, as are those whose request leaves both paths empty.
    // If none gives a path, the patrol ends.
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_patrolIndex = (m_patrolIndex + 1) % 3;
        const PatrolPoint& point = m_patrol[m_patrolIndex];
        if (!point.room) {
            continue;
        }
        setMovementTarget(point.room, point.position, M3(), 1.0f);
        if (!m_highLevelPath.empty() || !m_lowLevelPath.empty()) {
            m_patrolling = true;
            return;
        }
    }
    m_patrolling = false;
}

// Only the third row, the forward axis, is given a direction; the other two are zeroed. Without a
// usable vector the third row keeps its former value.
void Duskfall_AIMovementTarget::faceTargetCharacter()
{
    V3 v;
    m_targetOrientation.row[0] = zeroVector();
    m_targetOrientation.row[1] = zeroVector();
    if (getVectorToTarget(v) && v.dot(v) > 0.0f) {
        v.normalize();
        m_targetOrientation.row[2] = v;
    }
}

// Walking comes before turning because followPath can switch to the final turn, which is then
// handled in the same call. An ordinary order ends once the facing is within tolerance; a chase
// keeps turning with its target and isn't ended here.
void Duskfall_AIMovementTarget::updateMovement()
{
    if (!m_movementTargetSet || !m_character) {
        return;
    }
    if (!m_orienting) {
        if (!m_targetingCharacter || !m_highLevelPath.empty() || m_lowLevelPath.size() > 2) {
            followPath();
        }
        if (m_targetingCharacter && m_lowLevelPath.size() <= 2 && m_highLevelPath.empty()) {
            // Close enough: the chase stops walking and keeps turning towards the target.
            m_lowLevelPath.clear();
            m_orienting = true;
            m_movementTargetSet = true;
            faceTargetCharacter();
        }
    }
    if (m_orienting) {
        if (m_targetingCharacter) {
            faceTargetCharacter();
        } else if (isFacingMovementDirection(kPathFacingTolerance, 0.0f)) {
            m_movementTargetSet = false;
            m_orienting = false;
        }
    }
}

// The difference is taken in the given room's space and then goes through that room's inverse
// transform, unlike getVectorToNextNode, which returns it as it is. A node without a room is
// treated as lying in the given one.
bool Duskfall_AIMovementTarget::getVectorToNode(X_LevelRuntimeRoom* room, const V3& position,
                                                const X_MovementNode* node, V3& out) const
{
    V3 p;
    if (!node || !positionInRoom(node->getRoom() ? node->getRoom() : room, node->getPosition(), room, p)) {
        return false;
    }
    out = (p - position) * *room->getInverseTransform();
    return true;
}

// A false result means out must not be used: it may hold the position still in the other room's
// coordinates.
bool Duskfall_AIMovementTarget::positionInRoom(X_LevelRuntimeRoom* from, const V3& position, X_LevelRuntimeRoom* into,
                                               V3& out)
{
    if (!from || !into) {
        return false;
    }
    out = position;
    if (from != into) {
        M43 path;
        if (!from->getRoomPath(into, path)) {
            return false;
        }
        out = path.transformPoint(position);
    }
    return true;
}

bool Duskfall_AIMovementTarget::getVectorToNextNode(V3& out) const
{
    V3 p;
    if (!m_nextNode || !m_character ||
        !positionInRoom(m_nextNode->getRoom(), m_nextNode->getPosition(), m_character->getRoom(), p)) {
        return false;
    }
    out = p - m_character->getPosition();
    return true;
}

// Without an order, a next node or a way between the rooms the distance is the largest value, so a
// test for being near fails.
float Duskfall_AIMovementTarget::getDistanceToNextNode() const
{
    V3 v;
    if (!m_movementTargetSet || !m_nextNode || !m_character ||
        !getVectorToNode(m_character->getRoom(), m_character->getPosition(), m_nextNode, v)) {
        return kLargest;
    }
    return std::sqrt(v.dot(v));
}

// A weight rather than a true length: three nodes and two remaining high-level nodes give 13. It
// is zero only when both paths are empty, which followPath takes as arrival.
int Duskfall_AIMovementTarget::getPathLength() const
{
    return static_cast<int>(m_lowLevelPath.size() + 5 * m_highLevelPath.size());
}
