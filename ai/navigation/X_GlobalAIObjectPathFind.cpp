#include "ai/navigation/X_GlobalAIObject.h"

#include "ai/network/X_MovementNode.h"
#include "ai/network/X_MovementNodeArray.h"
#include "ai/network/X_RoomMovementNetwork.h"
#include "messages/X_Dump.h"
#include "runtime/X_LevelRuntimeRoom.h"

#include "G_Color.h"
#include "M_Matrix4x3Template.h"
#include "O_Profile.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <utility>

namespace {
using Wave = std::vector<X_MovementNode*>;

constexpr float kUnreached = std::numeric_limits<float>::max();

// The slot of from whose link leads to to; the last such slot, or previous when none does.
int slotTo(const X_MovementNode* from, const X_MovementNode* to, int previous)
{
    int slot = previous;
    for (int i = 0; i < X_MovementNode::kLinkSlots; ++i) {
        if (from->getLink(i) == to) {
            slot = i;
        }
    }
    return slot;
}

// The array that start's and goal's links lead into most directly: the first, in slot order of start's then
// goal's links, that is named twice; none when none is.
const X_MovementNodeArray* sharedArray(const X_MovementNode* start, const X_MovementNode* goal)
{
    // Every search between exits asks this: the owners are counted in place, nothing allocated.
    std::array<const X_MovementNodeArray*, 2 * X_MovementNode::kLinkSlots> owners{};
    std::size_t count = 0;
    for (const X_MovementNode* node : {start, goal}) {
        for (int i = 0; i < X_MovementNode::kLinkSlots; ++i) {
            if (const X_MovementNode* link = node->getLink(i)) {
                owners[count++] = link->getArray();
            }
        }
    }
    const auto end = owners.begin() + static_cast<std::ptrdiff_t>(count);
    for (auto it = owners.begin(); it != end; ++it) {
        if (std::count(owners.begin(), end, *it) >= 2) {
            return *it;
        }
    }
    return nullptr;
}
} // namespace

void X_GlobalAIObject::findLowLevelPath(X_MovementNode* start, X_MovementNode* goal, X_MovementPath& path, bool append,
                                        bool restrict)
{
    const O_Profile section("AI pathfind");
    Wave& wave = m_lowWave;
    Wave& next = m_lowNext;

    for (const auto& network : m_roomNetworks) {
        network->getRoomGrid()->setAllMarked(false);
    }
    // A restricted search leaves the exit grids as the search that called it marked them.
    const X_MovementNodeArray* restriction = restrict ? sharedArray(start, goal) : nullptr;
    if (!restrict) {
        for (const auto& grid : m_exitGrids) {
            grid->setAllMarked(false);
        }
    }

    wave.assign(1, start);
    next.clear();
    start->setFloatValue(0.0f);
    start->setMarked(true);
    float generation = 0.0f;
    bool found = false;
    while (!wave.empty() && !found) {
        generation += 1.0f;
        for (X_MovementNode* node : wave) {
            for (int i = 0; i < X_MovementNode::kLinkSlots && !found; ++i) {
                X_MovementNode* m = node->getLink(i);
                if (!m || m->isMarked()) {
                    continue;
                }
                m->setMarked(true);
                m->setFloatValue(kUnreached);
                if (!restriction || m->getArray() == restriction) {
                    m->setFloatValue((1.0f - m->getOpenness()) + generation);
                    next.push_back(m);
                }
                // The goal ends the search even outside the restriction.
                if (m == goal) {
                    goal->setFloatValue((1.0f - goal->getOpenness()) + generation);
                    found = true;
                }
            }
            if (found) {
                break;
            }
        }
        std::swap(wave, next);
        next.clear();
    }

    if (!append) {
        path.clear();
    }
    if (!found) {
        return;
    }

    // Back from the goal along the cheapest incoming nodes. The best, the second best and the directions carry
    // over from step to step: two ways of equal cost alternate, so a way over open ground runs diagonally rather
    // than along one edge of it.
    Wave& walked = m_lowWalked;
    walked.clear();
    int previousDirection = -1;
    int directionA = -1;
    int directionB = -1;
    X_MovementNode* best = nullptr;
    X_MovementNode* second = nullptr;
    float bestCost = kUnreached;
    X_MovementNode* current = goal;
    // Marks and costs left in the exit grids by an earlier search can make the walk go round; it never needs more
    // steps than there are nodes.
    const int stepLimit = X_MovementNode::getRegistrySize();
    for (int step = 0; current != start; ++step) {
        if (step < stepLimit) {
            for (int i = 0; i < current->getIncomingCount(); ++i) {
                X_MovementNode* k = current->getIncoming(i);
                if (k && k->isMarked() && k->getFloatValue() <= bestCost) {
                    second = best;
                    bestCost = k->getFloatValue();
                    best = k;
                }
            }
        }
        if (step >= stepLimit || !best || best == current) {
            X_Dump::printf("Path find deadlock - cost %f\n", static_cast<double>(current->getFloatValue()));
            break;
        }
        directionA = slotTo(best, current, directionA);
        if (second && second->getFloatValue() == bestCost) {
            directionB = slotTo(second, current, directionB);
            if (previousDirection == directionB) {
                current = best;
                previousDirection = directionA;
            } else {
                current = second;
                previousDirection = directionB;
            }
        } else {
            current = best;
            previousDirection = directionA;
        }
        walked.push_back(current);
    }
    // Appended at the back one by one: a range inserted into an empty deque grows it at the front, with new
    // blocks every search, where the back reuses the block the deque keeps.
    for (auto it = walked.rbegin(); it != walked.rend(); ++it) {
        path.push_back(*it);
    }
    if (!append) {
        path.push_back(goal);
    }
}

void X_GlobalAIObject::findHighLevelPath(X_MovementNode* start, X_MovementNode* goal, X_MovementPath& path)
{
    const O_Profile section("AI pathfind");
    Wave& wave = m_highWave;
    Wave& next = m_highNext;
    // Not kept between searches: a path alive at the program's end would hold the path blocks back. Its blocks come
    // from the ones paths let go of.
    X_MovementPath leg;

    for (const auto& network : m_roomNetworks) {
        network->setExitsMarked(false);
    }
    wave.assign(1, start);
    next.clear();
    bool found = false;
    while (!wave.empty() && !found) {
        for (X_MovementNode* q : wave) {
            for (const int id : q->getAreaExits()) {
                X_MovementNodeArray* grid = X_MovementNodeArray::findByID(id);
                if (!grid) {
                    continue;
                }
                M_Vector3Template<float> p = q->getPosition();
                if (grid->getRoom() != q->getRoom()) {
                    M_Matrix4x3Template<float> transform;
                    q->getRoom()->getRoomPath(grid->getRoom(), transform);
                    p = transform.transformPoint(p);
                }
                X_MovementNode* entry = grid->findNearestNode(p);
                if (!entry) {
                    continue;
                }
                entry->setSearchParent(q);
                bool keep = true;
                for (int i = 0; i < X_MovementNode::kLinkSlots && !found; ++i) {
                    const X_MovementNode* link = entry->getLink(i);
                    if (!link || link->getArray() != goal->getArray()) {
                        continue;
                    }
                    findLowLevelPath(entry, goal, leg, false, true);
                    found = !leg.empty();
                    keep = found;
                    leg.clear();
                }
                // Each exit grid is entered once per search, at the node nearest to where it was reached from.
                grid->setAllMarked(true);
                if (found) {
                    goal->setSearchParent(entry);
                    break;
                }
                if (keep) {
                    next.push_back(entry);
                }
            }
            if (found) {
                break;
            }
        }
        std::swap(wave, next);
        next.clear();
    }

    path.clear();
    if (!found) {
        return;
    }
    // Walked back from the goal, then appended in order at the back (see findLowLevelPath).
    Wave& backwards = m_highWalked;
    backwards.clear();
    X_MovementNode* node = goal;
    for (int guard = X_MovementNode::getRegistrySize(); node && guard >= 0; --guard) {
        backwards.push_back(node);
        if (node == start) {
            break;
        }
        node = node->getSearchParent();
    }
    for (auto it = backwards.rbegin(); it != backwards.rend(); ++it) {
        path.push_back(*it);
    }
}

void X_GlobalAIObject::drawPath(const X_MovementPath& path) const
{
    if (path.empty()) {
        return;
    }
    constexpr G_Color kCross(255, 255, 0, 255);
    constexpr G_Color kSegment(0, 0, 255, 255);
    const M_Vector3Template<float> axes[] = {{0.1f, 0, 0}, {0, 0.1f, 0}, {0, 0, 0.1f}};
    const X_MovementNode* previous = path.front();
    for (auto it = std::next(path.begin()); it != path.end(); ++it) {
        const X_MovementNode* node = *it;
        X_LevelRuntimeRoom* room = node->getRoom();
        const M_Vector3Template<float>& p = node->getPosition();
        for (const M_Vector3Template<float>& axis : axes) {
            room->addDebugLine(p + axis, p - axis, kCross);
        }
        X_LevelRuntimeRoom* previousRoom = previous->getRoom();
        if (previousRoom == room) {
            room->addDebugLine(previous->getPosition(), p, kSegment);
        } else {
            // Across an exit the segment is drawn in both rooms, each end brought into the room drawn in.
            room->addDebugLine(X_MovementNodeArray::positionIn(*previous, room), p, kSegment);
            previousRoom->addDebugLine(previous->getPosition(), X_MovementNodeArray::positionIn(*node, previousRoom),
                                       kSegment);
        }
        previous = node;
    }
}
