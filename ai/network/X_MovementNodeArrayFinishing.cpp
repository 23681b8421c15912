// The passes that finish a calculated network once every grid is placed and linked: the areas the room-level
// search plans with, the pruning of what no character can reach, the incoming lists of the node-level search,
// and the openness it prefers.

#include "ai/network/X_MovementNode.h"
#include "ai/network/X_MovementNodeArray.h"

#include <algorithm>
#include <unordered_set>

namespace {
using V3 = M_Vector3Template<float>;

void appendOnce(std::vector<int>& set, int id)
{
    if (std::find(set.begin(), set.end(), id) == set.end()) {
        set.push_back(id);
    }
}
} // namespace

int X_MovementNodeArray::findAreaSet(const std::vector<int>& set) const
{
    for (std::size_t i = 0; i < m_areaSets.size(); ++i) {
        const std::vector<int>& stored = m_areaSets[i];
        std::size_t equal = 0;
        for (const int id : set) {
            equal += static_cast<std::size_t>(std::count(stored.begin(), stored.end(), id));
        }
        if (equal == set.size()) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int X_MovementNodeArray::storeAreaSet(const std::vector<int>& set)
{
    // A part next to fewer exits than a stored set shares that set's entry: planning through it stays correct,
    // only a little hopeful.
    const int found = findAreaSet(set);
    if (found >= 0) {
        return found;
    }
    m_areaSets.push_back(set);
    return getAreaSetCount() - 1;
}

void X_MovementNodeArray::computeRoomAreas()
{
    std::vector<X_MovementNode*> frontier;
    std::vector<X_MovementNode*> next;
    std::vector<X_MovementNode*> part;
    for (const auto& cell : m_cells) {
        for (const auto& start : cell) {
            if (start->isMarked()) {
                continue;
            }
            start->setMarked(true);
            part.clear();
            std::vector<int> exits;
            frontier.assign(1, start.get());
            while (!frontier.empty()) {
                next.clear();
                for (X_MovementNode* node : frontier) {
                    part.push_back(node);
                    for (int slot = 0; slot < X_MovementNode::kLinkSlots; ++slot) {
                        X_MovementNode* linked = node->getLink(slot);
                        if (!linked || linked->isMarked()) {
                            continue;
                        }
                        if (linked->getArray() == this) {
                            linked->setMarked(true);
                            next.push_back(linked);
                        } else {
                            appendOnce(exits, linked->getArray()->getID());
                        }
                    }
                }
                frontier.swap(next);
            }
            if (!exits.empty()) {
                const int area = storeAreaSet(exits);
                for (X_MovementNode* node : part) {
                    node->setArea(area);
                }
            }
        }
    }
}

void X_MovementNodeArray::computeExitAreas()
{
    for (const auto& cell : m_cells) {
        for (const auto& node : cell) {
            std::vector<int> exits;
            for (int slot = 0; slot < X_MovementNode::kLinkSlots; ++slot) {
                const X_MovementNode* linked = node->getLink(slot);
                if (!linked) {
                    continue;
                }
                for (const int id : linked->getAreaExits()) {
                    if (id != m_id) {
                        appendOnce(exits, id);
                    }
                }
            }
            if (!exits.empty()) {
                node->setArea(storeAreaSet(exits));
            }
        }
    }
}

void X_MovementNodeArray::markReachableFrom(const V3& position)
{
    // Where a character stands is its feet; nodes lie where the capsule's centre rests.
    const float halfAxis = (m_capsuleTop - m_capsuleBottom) * 0.5f - m_capsuleRadius;
    const V3 centre(position.x, position.y + (halfAxis < 0.0f ? -halfAxis : halfAxis), position.z);
    X_MovementNode* nearest = nullptr;
    float best = 0.0f;
    for (const auto& cell : m_cells) {
        for (const auto& node : cell) {
            const float distance = (node->getPosition() - centre).length();
            if (!nearest || distance < best) {
                nearest = node.get();
                best = distance;
            }
        }
    }
    if (nearest && 2.0f * m_spacing > best) {
        markReachable(*nearest);
    }
}

void X_MovementNodeArray::markReachable(X_MovementNode& node)
{
    // A stack of its own rather than recursion: a large open floor is one part of tens of thousands of nodes.
    std::vector<X_MovementNode*> pending{&node};
    node.setReachable(true);
    while (!pending.empty()) {
        X_MovementNode* current = pending.back();
        pending.pop_back();
        for (int slot = 0; slot < X_MovementNode::kLinkSlots; ++slot) {
            X_MovementNode* linked = current->getLink(slot);
            if (linked && !linked->isReachable()) {
                linked->setReachable(true);
                pending.push_back(linked);
            }
        }
    }
}

void X_MovementNodeArray::pruneUnreachable()
{
    std::size_t kept = 0;
    std::unordered_set<int> dropped;
    for (const auto& cell : m_cells) {
        for (const auto& node : cell) {
            if (node->isReachable()) {
                ++kept;
            } else {
                dropped.insert(node->getID());
            }
        }
    }
    // By ID: an unreachable node of another array pruned before this one may be gone already, and only an
    // unreachable node can link to one.
    for (const auto& cell : m_cells) {
        for (const auto& node : cell) {
            for (int slot = 0; slot < X_MovementNode::kLinkSlots; ++slot) {
                if (dropped.count(node->getLinkID(slot))) {
                    node->setLink(slot, nullptr);
                }
            }
        }
    }
    m_nodes.clear();
    m_nodes.reserve(kept);
    for (auto& cell : m_cells) {
        for (auto& node : cell) {
            if (node->isReachable()) {
                m_nodes.push_back(std::move(node));
            }
        }
    }
    std::vector<std::vector<std::unique_ptr<X_MovementNode>>>().swap(m_cells);
}

void X_MovementNodeArray::collectIncoming()
{
    for (const auto& node : m_nodes) {
        for (int slot = 0; slot < X_MovementNode::kLinkSlots; ++slot) {
            if (X_MovementNode* linked = node->getLink(slot)) {
                linked->addIncoming(node.get());
            }
        }
    }
}

void X_MovementNodeArray::freezeIncoming()
{
    for (const auto& node : m_nodes) {
        node->freezeIncoming();
    }
}

void X_MovementNodeArray::computeOpenness()
{
    for (const auto& node : m_nodes) {
        node->computeOpenness(m_opennessRange);
    }
}
