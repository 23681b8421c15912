/*
 * Keeps the nodes of the movement network and joins them through a shared map from ID to node. A
 * node enters the map when it is calculated (init) or read from a file, and its links and incoming
 * entries can name nodes that do not exist yet. Once all nodes are there, resolveAllLinks turns
 * the IDs into pointers, which the searches then follow. Incoming entries must be frozen or read
 * before that step, since resolving passes over a list that is still growing.
 */
#include "ai/network/X_MovementNode.h"

#include "ai/network/X_GlobalAIObjectException.h"
#include "ai/network/X_MovementNodeArray.h"
#include "messages/X_SavedNumbers.h"

#include "O_MemoryFile.h"

#include <initializer_list>
#include <map>

struct X_MovementNode::NodeRegistry
{
    std::map<int, X_MovementNode*> nodes; // ID 0 maps to no node once the first node registered
    int next = 0;
};

X_MovementNode::NodeRegistry& X_MovementNode::nodeRegistry()
{
    static NodeRegistry r;
    return r;
}

X_MovementNode::X_MovementNode()
{
    m_linkNodes.fill(nullptr);
}

X_MovementNode::~X_MovementNode()
{
    release();
}

// Takes over the map entry without looking for an earlier holder, so a caller with an ID from
// outside must check it first, as read does. Storing ID 7 moves the next ID to 8, and storing 3
// after that leaves it at 8.
void X_MovementNode::registerAs(int id)
{
    NodeRegistry& r = nodeRegistry();
    if (r.next == 0) {
        r.nodes[0] = nullptr;
        r.next = 1;
    }
    r.nodes[id] = this;
    // IDs are never handed out twice until the registry is cleared, even when a file stored them out of order.
    if (id >= r.next) {
        r.next = id + 1;
    }
    m_id = id;
}

void X_MovementNode::init(const M_Vector3Template<float>& position, X_MovementNodeArray* array)
{
    release();
    // A next ID of 0 means that nothing has registered since the start or the last clear;
    // registerAs then reserves 0 for no node, so the first node gets 1.
    registerAs(nodeRegistry().next == 0 ? 1 : nodeRegistry().next);
    m_position = position;
    m_array = array;
}

void X_MovementNode::release()
{
    // After a clear the ID may already name another node.
    std::map<int, X_MovementNode*>& nodes = nodeRegistry().nodes;
    if (const auto it = nodes.find(m_id); m_id != 0 && it != nodes.end() && it->second == this) {
        nodes.erase(it);
    }
    m_id = 0;
    m_reachable = false;
    m_linkCount = 0;
    m_position = M_Vector3Template<float>();
    m_linkIDs.fill(0);
    m_linkNodes.fill(nullptr);
    m_linkResolved.fill(false);
    m_freeRuns.fill(0.0f);
    m_openness = 0.0f;
    m_array = nullptr;
    m_searchParent = nullptr;
    m_searchCost = 0.0f;
    m_area = 0;
    m_marked = false;
    std::vector<int>().swap(m_growingIncoming);
    std::vector<Incoming>().swap(m_incoming);
    m_incomingCount = -1;
}

// The link count doubles as the next free slot. A null node uses up a slot too, so the links after
// it keep their slot numbers.
int X_MovementNode::addLink(X_MovementNode* node)
{
    setLink(m_linkCount, node);
    return ++m_linkCount;
}

void X_MovementNode::setLink(int slot, X_MovementNode* node)
{
    const auto i = static_cast<unsigned>(slot);
    m_linkIDs[i] = node ? node->getID() : 0;
    m_linkNodes[i] = node;
    m_linkResolved[i] = true;
}

// Works before and after resolving: a slot filled by setLink answers from its pointer at once,
// while one filled from a file goes through the map until resolveAllLinks has run.
X_MovementNode* X_MovementNode::getLink(int slot) const
{
    const auto i = static_cast<unsigned>(slot);
    return m_linkResolved[i] ? m_linkNodes[i] : findByID(m_linkIDs[i]);
}

X_LevelRuntimeRoom* X_MovementNode::getRoom() const
{
    return m_array ? m_array->getRoom() : nullptr;
}

const std::vector<int>& X_MovementNode::getAreaExits() const
{
    return m_array->getAreaSet(m_area);
}

void X_MovementNode::addIncoming(X_MovementNode* node)
{
    m_growingIncoming.push_back(node->getID());
}

// Replaces the frozen list with the grown one and ends the -1 state of the count. The entries hold
// no node pointers until resolveAllLinks runs, so getIncoming returns null until then.
void X_MovementNode::freezeIncoming()
{
    m_incoming.clear();
    for (const int id : m_growingIncoming) {
        m_incoming.push_back({id, nullptr});
    }
    m_incoming.shrink_to_fit();
    std::vector<int>().swap(m_growingIncoming);
    m_incomingCount = static_cast<int>(m_incoming.size());
}

X_MovementNode* X_MovementNode::getIncoming(int i) const
{
    return m_incoming[static_cast<std::size_t>(i)].node;
}

int X_MovementNode::getIncomingID(int i) const
{
    return m_incoming[static_cast<std::size_t>(i)].id;
}

void X_MovementNode::resolveAllLinks()
{
    for (const auto& [id, node] : nodeRegistry().nodes) {
        // The reserved entry of ID 0 has no node behind it.
        if (!node) {
            continue;
        }
        for (int slot = 0; slot < kLinkSlots; ++slot) {
            const auto i = static_cast<unsigned>(slot);
            node->m_linkNodes[i] = findByID(node->m_linkIDs[i]);
            node->m_linkResolved[i] = true;
        }
        for (Incoming& entry : node->m_incoming) {
            entry.node = findByID(entry.id);
        }
    }
}

void X_MovementNode::clearRegistry()
{
    nodeRegistry().nodes.clear();
    nodeRegistry().next = 0;
}

int X_MovementNode::getRegistrySize()
{
    const NodeRegistry& r = nodeRegistry();
    return static_cast<int>(r.nodes.size()) - (r.nodes.count(0) ? 1 : 0);
}

X_MovementNode* X_MovementNode::findByID(int id)
{
    const NodeRegistry& r = nodeRegistry();
    const auto it = r.nodes.find(id);
    return it == r.nodes.end() ? nullptr : it->second;
}

void X_MovementNode::read(O_MemoryFile& file, X_MovementNodeArray* array)
{
    release();
    const unsigned at = file.getPosition();
    // This one test covers all fields of fixed size, incoming count included; only the list of
    // incoming IDs behind them needs a check of its own.
    if (file.getBytesLeft() < kRecordBytes) {
        X_refuseNetworkFile(file, "a node record cut short");
    }
    int id = 0;
    file >> id;
    if (id <= 0) {
        X_refuseNetworkFile(file, "node ID %d (IDs start at 1) in the node at byte %u", id, at);
    }
    // Must come before registerAs, which would overwrite the other node's entry in the map.
    if (findByID(id)) {
        X_refuseNetworkFile(file, "node ID %d stored twice, again at byte %u", id, at);
    }
    registerAs(id);
    m_reachable = true;
    m_array = array;
    // The node is already registered here, so a failure in its fields has to take it out of the
    // map again before the error goes on.
    try {
        readFields(file);
    } catch (...) {
        release();
        throw;
    }
}

void X_MovementNode::readFields(O_MemoryFile& file)
{
    const unsigned at = file.getPosition();
    file >> m_linkCount;
    if (m_linkCount < 0 || m_linkCount > kLinkSlots) {
        X_refuseNetworkFile(file, "link count %d of node %d at byte %u, 0 to 4 expected", m_linkCount, m_id, at);
    }
    const unsigned positionAt = file.getPosition();
    file >> m_position;
    for (unsigned i = 0; i < kLinkSlots; ++i) {
        file >> m_linkIDs[i] >> m_freeRuns[i];
    }
    file >> m_openness >> m_area;
    // Paths are found and walked through these: one not-a-number sends every enemy that plans across the node
    // astray.
    if (const auto bad = X_SavedNumbers::firstInsane({m_position.x, m_position.y, m_position.z, m_freeRuns[0],
                                                      m_freeRuns[1], m_freeRuns[2], m_freeRuns[3], m_openness})) {
        X_refuseNetworkFile(file, "node %d holds %g from byte %u on, expected at most %g either way", m_id,
                            static_cast<double>(*bad), positionAt, static_cast<double>(X_SavedNumbers::kLargest));
    }
    // Each incoming ID takes 4 bytes. The list is stored frozen, so it skips the growing list and
    // gets its count directly.
    const int count = X_readNetworkCount(file, 4, "incoming links");
    m_incoming.resize(static_cast<std::size_t>(count));
    for (Incoming& entry : m_incoming) {
        file >> entry.id;
    }
    m_incomingCount = count;
}

// The order of the fields must match read and readFields. The reachable flag is not stored; read
// sets it for every node it loads.
void X_MovementNode::write(O_MemoryFile& file) const
{
    file << m_id << m_linkCount << m_position;
    for (unsigned i = 0; i < kLinkSlots; ++i) {
        file << m_linkIDs[i] << m_freeRuns[i];
    }
    file << m_openness << m_area;
    // A list still growing is written as it stands: the file keeps IDs, never pointers.
    if (m_incomingCount < 0) {
        file << static_cast<int>(m_growingIncoming.size());
        for (const int id : m_growingIncoming) {
            file << id;
        }
        return;
    }
    file << m_incomingCount;
    for (const Incoming& entry : m_incoming) {
        file << entry.id;
    }
}

// Follows each slot in a straight line from node to node. With a spacing of 0.5 and a range of 2,
// the run grows to 1.5 and stops, because 2.0 is not below the range; four such runs give 6 / 8 =
// 0.75.
void X_MovementNode::computeOpenness(float range)
{
    float sum = 0.0f;
    for (int slot = 0; slot < kLinkSlots; ++slot) {
        float run = 0.0f;
        const X_MovementNode* from = this;
        const X_MovementNode* next = getLink(slot);
        while (next) {
            bool linksBack = false;
            for (int back = 0; back < kLinkSlots && !linksBack; ++back) {
                linksBack = next->getLink(back) == from;
            }
            // A link that is not returned ends the run before its spacing is counted.
            if (!linksBack) {
                break;
            }
            const float spacing = next->getArray()->getFloatValue();
            // A spacing that does not move the run on would loop forever round a ring of nodes.
            if (!(spacing > 0.0f) || !(spacing + run < range)) {
                break;
            }
            run += spacing;
            from = next;
            next = next->getLink(slot);
        }
        m_freeRuns[static_cast<unsigned>(slot)] = run;
        sum += run;
    }
    const float openness = sum / (4.0f * range);
    // The negated test also catches not-a-number: a range of 0 gives 0 / 0, which becomes 0 here.
    m_openness = !(openness >= 0.0f) ? 0.0f : (openness > 1.0f ? 1.0f : openness);
}
