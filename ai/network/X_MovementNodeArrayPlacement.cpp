// The calculation of a grid: nodes placed by dropping the walking character's capsule down columns, room grids
// linked by walking it from node to node, and exit grids joined to the room grids on both sides of the opening.

#include "ai/navigation/X_GlobalAIObject.h"
#include "ai/network/X_MovementNode.h"
#include "ai/network/X_MovementNodeArray.h"
#include "level/Duskfall_Level.h"
#include "messages/X_Dump.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "runtime/X_LevelRuntimeShapes.h"
#include "shareddb/X_SharedDBLevel.h"

#include "M_Plane3Template.h"
#include "O_String.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {
using V3 = M_Vector3Template<float>;
using M3 = M_Matrix3Template<float>;

// A floor the capsule lands on within this of where it was let go is the one it was let go on.
constexpr float kPlacementMinimumDrop = 0.1f;
// A walk has arrived within this of its target.
constexpr float kWalkArrival = 0.1f;
constexpr float kWalkStep = 0.2f;
constexpr float kWalkFall = 10.0f;
// Walk tests per unit of distance.
constexpr float kWalkStepsPerUnit = 5.0f;
constexpr int kWalkWithinRoom = 2;
constexpr int kWalkThroughExit = 1;
// The exit-node search looks at least this far around the node, however fine the room's grid.
constexpr float kExitSearchMinimum = 0.5f;
constexpr float kExitFrontOffset = 0.2f;
constexpr float kExitBackOffset = 0.1f;

// The part of v along the gravity axis; none without gravity.
V3 alongGravity(const V3& v, const V3& gravity)
{
    // Dividing by the squared length lets gravity have any magnitude: with gravity (0, -10, 0) and
    // v (3, 2, 0) the factor is -20 / 100, which gives (0, 2, 0).
    const float gg = gravity.dot(gravity);
    return gg == 0.0f ? V3() : gravity * (v.dot(gravity) / gg);
}

// Returns kLinkSlots when every slot is taken, so callers must compare before they store. A
// direction slot that linkGrid left empty counts as free, so an exit link can stand in it.
int firstEmptySlot(const X_MovementNode& node)
{
    int slot = 0;
    while (slot < X_MovementNode::kLinkSlots && node.getLink(slot)) {
        ++slot;
    }
    return slot;
}

std::os roomNameOf(const X_LevelRuntimeRoom* room)
{
    // Both a null room and a room without a name are handled, so a warning can be printed for
    // either.
    const std::os* name = room ? room->getName() : nullptr;
    return o_printable(name ? *name : "");
}
} // namespace

void X_MovementNodeArray::makeProbe(X_LevelRuntimeCapsuleObjectBase& probe) const
{
    // Half the height less the cap radius: top 1.8, bottom 0 and radius 0.3 give 0.6. The probe's
    // position is therefore the capsule's centre, and so are the node positions taken from it.
    const float halfAxis = (m_capsuleTop - m_capsuleBottom) * 0.5f - m_capsuleRadius;
    probe.reinitialise(m_capsuleRadius, V3(0.0f, halfAxis, 0.0f), 0);
    probe.setCollisionMask(X_CollisionMask(true, false, false, false, false, true));
    // The probe goes where no character could; every place it is refused is an answer, not a problem.
    probe.setWarnOutsideRoom(false);
}

void X_MovementNodeArray::generate(X_LevelRuntimeRoom* room, Duskfall_Level* level, const V3& gravity, float capsuleTop,
                                   float capsuleBottom, float capsuleRadius, float spacing, float maximumRise,
                                   float opennessRange, float probeStep, const V3& boxMin, const V3& boxMax, bool exit)
{
    setUp(level);
    try {
        m_room = room;
        m_exitGrid = exit;
        m_gravity = gravity;
        m_capsuleTop = capsuleTop;
        m_capsuleBottom = capsuleBottom;
        m_capsuleRadius = capsuleRadius;
        m_spacing = spacing;
        m_maximumRise = maximumRise;
        m_opennessRange = opennessRange;
        m_probeStep = probeStep;
        // Entry 0 has to be the empty set before any area is stored, because 0 stands for "leads
        // to no exit". It is added ahead of the early returns, so an array without a grid has it
        // too.
        m_areaSets.emplace_back();
        m_boxMin = boxMin;
        m_boxMax = boxMax;

        // The largest float is how a room says it wants no grid; any other spacing that gives none is a fault of
        // the level worth a line.
        if (spacing == FLT_MAX) {
            return;
        }
        // Written as a negation so that a NaN spacing is caught along with zero and negative ones.
        if (!(spacing > 0.0f) || !std::isfinite(spacing)) {
            X_Dump::printf("WARNING: no AI nodes in room \"%s\": node spacing %g\n", roomNameOf(room).c_str(),
                           static_cast<double>(spacing));
            return;
        }
        const V3 u(boxMax.x - boxMin.x, 0.0f, 0.0f);
        const V3 v(0.0f, 0.0f, boxMin.z - boxMax.z);
        // Whole spacings that fit along each side, at least one: a width of 10.5 at spacing 2
        // gives 5 columns. The counts stay doubles until the limit is checked, so a huge or
        // infinite one is refused instead of overflowing an int.
        const double columns = std::max(1.0, std::trunc(static_cast<double>(u.length() / spacing)));
        const double rows = std::max(1.0, std::trunc(static_cast<double>(v.length() / spacing)));
        if (!(columns * rows <= static_cast<double>(kMaxGridCells))) {
            X_Dump::printf("WARNING: no AI nodes in room \"%s\": %.0f x %.0f cells at node spacing %g, at most %lld\n",
                           roomNameOf(room).c_str(), rows, columns, static_cast<double>(spacing), kMaxGridCells);
            return;
        }
        m_columns = static_cast<int>(columns);
        m_rows = static_cast<int>(rows);
        m_cells.resize(static_cast<std::size_t>(m_rows) * static_cast<std::size_t>(m_columns));

        const X_SharedDBLevel* record = level ? level->getSharedLevel() : nullptr;
        const float castHeight = record ? record->getAINodeCastHeight() : 0.0f;
        // Without a positive cast height in the level record, the drop is the box height plus 20.
        // For a box from 0 to 4 that is 24, so placeColumn searches down to -20.
        const float dropHeight = castHeight > 0.0f ? castHeight : (boxMax.y - boxMin.y) + 20.0f;
        X_LevelRuntimeCapsuleObjectBase probe;
        makeProbe(probe);
        for (int i = 0; i < m_rows; ++i) {
            for (int j = 0; j < m_columns; ++j) {
                placeColumn(probe, i, j, dropHeight);
            }
        }
    } catch (...) {
        // The reset also takes the half-built array out of the registry, so its ID no longer finds
        // it when the caller sees the exception.
        reset();
        throw;
    }
}

void X_MovementNodeArray::placeColumn(X_LevelRuntimeCapsuleObjectBase& probe, int row, int column, float dropHeight)
{
    // Columns advance toward larger x and rows toward smaller z, starting from this top corner;
    // linkGrid's four directions follow from that.
    const V3 corner(m_boxMin.x, m_boxMax.y, m_boxMax.z);
    const V3 u(m_boxMax.x - m_boxMin.x, 0.0f, 0.0f);
    const V3 v(0.0f, 0.0f, m_boxMin.z - m_boxMax.z);
    // The fractions stay strictly between 0 and 1, so no column stands on the box's edge: 3
    // columns in a width of 10 stand at 2, 4 and 6. The start lies 10 above the box so that floors
    // at its very top are met from above.
    V3 s = corner + V3(0.0f, 10.0f, 0.0f) + u * (static_cast<float>(column + 1) / static_cast<float>(m_columns + 2)) +
           v * (static_cast<float>(row + 1) / static_cast<float>(m_rows + 2));
    const float lowest = m_boxMax.y - dropHeight;
    std::vector<std::unique_ptr<X_MovementNode>>& cell =
        m_cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(m_columns) + static_cast<std::size_t>(column)];
    const M3 identity = M3::identity();
    // Each turn finds a height where the capsule fits, drops it, and goes on below the landing.
    // That is how one column yields several stacked floors, in order from the top.
    while (s.y > lowest) {
        // Lowered step by step until the capsule fits; a column it never fits in ends at its lower limit, and far
        // from the origin, where a step no longer changes the height, at once.
        while (!probe.isValidPlace(m_room, s, identity)) {
            const float lowered = s.y - m_probeStep;
            if (!(lowered < s.y) || !(lowered > lowest)) {
                return;
            }
            s.y = lowered;
        }
        probe.setInitialPosition(m_room, s, identity);
        X_LevelRuntimeCollisionInfo record;
        if (!probe.moveToward(s - V3(0.0f, dropHeight, 0.0f), record)) {
            // No landing, so no node. From the first height, 10 above the box, this still leaves
            // the capsule 10 above the lower limit, and the search goes on from there.
            s.y -= dropHeight;
            continue;
        }
        const V3 landed = record.startFramePosition;
        // The landing position is kept in the frame of m_room even when the capsule came to rest
        // in another room, which is what lets an exit grid store floors beyond its opening. A
        // record without a room counts as this room.
        const X_LevelRuntimeRoom* landedIn = record.room ? m_room->getRuntimeRoomOf(record.room) : m_room;
        if ((landedIn == m_room || m_exitGrid) && probe.isValidPlace(m_room, landed, identity) &&
            (s - landed).length() > kPlacementMinimumDrop) {
            cell.push_back(std::make_unique<X_MovementNode>());
            cell.back()->init(landed, this);
        }
        // The minimum keeps a landing that is not lower than the release from raising the search
        // height again.
        s.y = std::min(s.y, landed.y) - m_probeStep;
    }
}

// Both nodes' positions must be in the frame of the given room. The capsule is only a working
// object: it is placed anew here and left wherever the walk ended, so callers cannot rely on its
// position afterwards.
bool X_MovementNodeArray::testWalk(X_LevelRuntimeRoom* room, X_LevelRuntimeCapsuleObjectBase& capsule,
                                   const X_MovementNode& target, const X_MovementNode& source, int mode) const
{
    const V3 d = target.getPosition() - source.getPosition();
    // A length has no sign, so a descent of more than the maximum fails just like a climb.
    if (alongGravity(d, m_gravity).length() > m_maximumRise) {
        return false;
    }
    try {
        capsule.setInitialPosition(room, source.getPosition(), M3::identity());
    } catch (X_LevelRuntimeObjectBase_Exception_InitialPositionCollides*) {
        // A start the capsule cannot stand at walks nowhere.
        return false;
    }
    // Twenty steps per unit of straight distance: nodes 1 apart get 20 steps of up to 0.2, a path
    // of 4 units, which leaves room to slide around obstacles. Nodes at the same position get none
    // and fail below.
    const float steps = std::ceil(kWalkStepsPerUnit * (d * 4.0f).length());
    if (!(steps > 0.0f)) {
        return false;
    }
    V3 goal = target.getPosition();
    bool leftRoom = false;
    // Must run after every single move with the room held before it, since the sideways step and
    // the fall can each change rooms. Missing one would leave the goal in the old room's frame.
    // leftRoom stays set even if the capsule comes back.
    const auto follow = [&](X_LevelRuntimeRoom* before, const X_LevelRuntimeCollisionInfo& record) {
        if (capsule.getRoom() != room) {
            leftRoom = true;
        }
        // The goal stays in the frame of the room the capsule is in.
        if (capsule.getRoom() != before) {
            goal = record.startToResult.transformPoint(goal);
        }
    };
    for (float step = 0.0f; step < steps; step += 1.0f) {
        V3 w = goal - capsule.getPosition();
        w.normalize();
        // Removing the part along gravity after normalizing, without normalizing again, shortens
        // the step when the goal is higher or lower: at 45 degrees it covers about 0.14 instead of
        // 0.2.
        w -= alongGravity(w, m_gravity);
        X_LevelRuntimeCollisionInfo record;
        X_LevelRuntimeRoom* before = capsule.getRoom();
        capsule.slideTo(capsule.getPosition() + w * kWalkStep, record, false);
        follow(before, record);
        before = capsule.getRoom();
        // The push down after each step settles the capsule on the floor again, so that it follows
        // slopes and stairs downward.
        capsule.move(capsule.getPosition() - V3(0.0f, kWalkFall, 0.0f), record, false);
        follow(before, record);
        // Checked before arrival, so a target reached by way of an exit does not count as reached
        // within the room.
        if (mode == kWalkWithinRoom && (leftRoom || capsule.crossesAnyExit(goal))) {
            return false;
        }
        if (mode == kWalkThroughExit && !leftRoom) {
            continue;
        }
        if ((goal - capsule.getPosition()).length() < kWalkArrival) {
            return true;
        }
    }
    return false;
}

void X_MovementNodeArray::linkToCell(X_LevelRuntimeRoom* room, X_LevelRuntimeCapsuleObjectBase& capsule, int cell,
                                     X_MovementNode& node)
{
    // Candidates are in placement order, highest floor first, so the upper of two floors within
    // walking reach wins.
    for (const auto& candidate : m_cells[static_cast<std::size_t>(cell)]) {
        if (testWalk(room, capsule, *candidate, node, kWalkWithinRoom)) {
            node.addLink(candidate.get());
            return;
        }
    }
    // The empty link still uses up the slot, so that the directions after it keep their places.
    node.addLink(nullptr);
}

// Every link is tested from its own source only. The way back is tested when the loop comes to the
// other node, so a link may exist in one direction alone.
void X_MovementNodeArray::linkGrid()
{
    X_LevelRuntimeCapsuleObjectBase probe;
    makeProbe(probe);
    for (int i = 0; i < m_rows; ++i) {
        X_GlobalAIObject::checkAbort();
        for (int j = 0; j < m_columns; ++j) {
            const int cell = i * m_columns + j;
            for (const auto& node : m_cells[static_cast<std::size_t>(cell)]) {
                try {
                    probe.setInitialPosition(m_room, node->getPosition(), M3::identity());
                } catch (X_LevelRuntimeObjectBase_Exception_InitialPositionCollides*) {
                    // A node the capsule cannot stand at gets no links of its own, though
                    // neighbours may still be tested against it.
                    continue;
                }
                // Slot k always leads in direction k, a missing neighbour as an empty slot.
                const auto link = [&](bool exists, int neighbour) {
                    if (exists) {
                        linkToCell(m_room, probe, neighbour, *node);
                    } else {
                        node->addLink(nullptr);
                    }
                };
                // In a grid of 4 columns, cell 5 links to cells 1, 6, 9 and 4, in that order. The
                // column tests keep the first and last cells of a row from linking into the rows
                // beside it.
                link(i > 0, cell - m_columns);
                link(j + 1 < m_columns, cell + 1);
                link(i + 1 < m_rows, cell + m_columns);
                link(j > 0, cell - 1);
            }
        }
    }
}

void X_MovementNodeArray::connectExit(X_MovementNodeArray& firstSide, X_MovementNodeArray& secondSide)
{
    X_MovementNodeArray* sides[2] = {&firstSide, &secondSide};
    // The side that shares this grid's room is walked within the room, the other through the exit.
    // The first side is taken to be the own room unless the second one is.
    int modes[2] = {kWalkWithinRoom, kWalkThroughExit};
    if (secondSide.m_room == m_room) {
        std::swap(modes[0], modes[1]);
    }
    X_LevelRuntimeCapsuleObjectBase probe;
    makeProbe(probe);
    // The walk tests take nodes; these two carry the positions and hold node IDs of their own while they live.
    X_MovementNode from;
    X_MovementNode to;
    from.init(V3(), this);
    to.init(V3(), this);
    V3 normal = m_exitNormal;
    normal.normalize();
    // Own-room candidates must lie more than 0.2 from the exit centre along the normal, those of
    // the other room more than 0.1 against it. Normal, centre and candidates are all compared in
    // this grid's room frame.
    const M_Plane3Template<float> front(normal, m_exitCentre + normal * kExitFrontOffset);
    const M_Plane3Template<float> back(normal * -1.0f, m_exitCentre - normal * kExitBackOffset);

    for (const auto& cell : m_cells) {
        for (const auto& exitNode : cell) {
            X_MovementNode* chosen[2] = {nullptr, nullptr};
            for (int side = 0; side < 2; ++side) {
                const X_MovementNodeArray& grid = *sides[side];
                const V3 k = positionIn(*exitNode, grid.m_room);
                try {
                    probe.setInitialPosition(grid.m_room, k, M3::identity());
                } catch (X_LevelRuntimeObjectBase_Exception_InitialPositionCollides*) {
                    // Leaves this side without a choice, so the exit node is passed over below
                    // with no links at all.
                    break;
                }
                const M_Plane3Template<float>& plane = grid.m_room == m_room ? front : back;
                // Starts as the search radius and shrinks to the distance of each accepted
                // candidate: spacing 0.2 searches within 0.5, spacing 1 within 2. Since it is
                // compared before the walks, farther candidates cost no walk test.
                float best = std::max(2.0f * grid.m_spacing, kExitSearchMinimum);
                for (const auto& candidates : grid.m_cells) {
                    for (const auto& candidate : candidates) {
                        if (firstEmptySlot(*candidate) == X_MovementNode::kLinkSlots) {
                            continue;
                        }
                        const float distance = (k - candidate->getPosition()).length();
                        if (!(distance < best)) {
                            continue;
                        }
                        const V3 r = positionIn(*candidate, m_room);
                        if (!((r - plane.getPoint()).dot(plane.getNormal()) > 0.0f)) {
                            continue;
                        }
                        // The way out is walked in this grid's frame and the way back in the side
                        // grid's frame, so both positions are set again in between. A candidate
                        // counts only if both walks succeed.
                        from.setPosition(exitNode->getPosition());
                        to.setPosition(r);
                        if (!testWalk(m_room, probe, to, from, modes[side])) {
                            continue;
                        }
                        from.setPosition(candidate->getPosition());
                        to.setPosition(k);
                        if (!testWalk(grid.m_room, probe, to, from, modes[side])) {
                            continue;
                        }
                        chosen[side] = candidate.get();
                        best = distance;
                    }
                }
                if (!chosen[side]) {
                    break;
                }
            }
            if (!chosen[0] || !chosen[1]) {
                continue;
            }
            // Both slots are looked up before any link is written, so an exit node is joined to
            // both sides or to neither.
            const int lowSlot = firstEmptySlot(*chosen[0]);
            const int highSlot = firstEmptySlot(*chosen[1]);
            if (lowSlot == X_MovementNode::kLinkSlots || highSlot == X_MovementNode::kLinkSlots) {
                continue;
            }
            // Each joined exit node uses up a slot in both room nodes. Once a room node is full,
            // later exit nodes must settle for another one, so the cell order affects the result.
            exitNode->addLink(chosen[0]);
            chosen[0]->setLink(lowSlot, exitNode.get());
            exitNode->addLink(chosen[1]);
            chosen[1]->setLink(highSlot, exitNode.get());
        }
    }
}
