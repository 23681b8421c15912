/*
 * Holds one grid of movement nodes together with its room, its dimensions, the transforms into
 * other rooms and the area sets that name exit grids by array ID. Reading registers the array
 * under the next free ID, then loads the nodes and the data they depend on, and undoes everything
 * if a value is refused. Searches use the marks and the nearest-node lookup, while the drawing
 * methods bring positions into the room they draw in. The array owns its nodes, so resetting it
 * also takes them out of the node registry.
 */
#include "ai/network/X_MovementNodeArray.h"

#include "ai/network/X_GlobalAIObjectException.h"
#include "ai/network/X_MovementNode.h"
#include "level/Duskfall_Level.h"
#include "messages/X_SavedNumbers.h"
#include "runtime/X_LevelRuntimeRoom.h"

#include "O_MemoryFile.h"

#include <cmath>
#include <initializer_list>
#include <map>

namespace {
using V3 = M_Vector3Template<float>;

// The smallest size of one stored entry, used to bound its count: a room index of 4 bytes and a
// transform of twelve 4-byte floats.
constexpr unsigned kTransformEntryBytes = 4 + 48;
// An empty set still stores its own count, so 4 bytes is the least a set can take.
constexpr unsigned kAreaSetBytes = 4;
} // namespace

struct X_MovementNodeArray::ArrayRegistry
{
    std::map<int, X_MovementNodeArray*> arrays;
    int next = 0;
};

X_MovementNodeArray::ArrayRegistry& X_MovementNodeArray::arrayRegistry()
{
    static ArrayRegistry r;
    return r;
}

// At full saturation and value, hue 0 gives red, 120 falls in sector 2 with f 0 and gives green,
// and 240 gives blue.
G_Color hsvToColor(float hue, float saturation, float value)
{
    // The sector is found in floats and bounded before it becomes an integer: a hue from a damaged file may be
    // anything.
    float sector = std::floor(hue / 60.0f);
    float f = hue / 60.0f - sector;
    // Written as a negated test so that not-a-number ends up in sector 0 along with negative hues.
    if (!(sector >= 0.0f)) {
        sector = 0.0f;
    }
    if (!(f >= 0.0f && f < 1.0f)) {
        f = 0.0f;
    }
    const float p = value * (1.0f - saturation);
    const float q = value * (1.0f - saturation * f);
    const float t = value * (1.0f - saturation * (1.0f - f));
    const float rows[6][3] = {{value, t, p}, {q, value, p}, {p, value, t}, {p, q, value}, {t, p, value}, {value, p, q}};
    // The upper bound is applied while the sector is still a float, because converting a float too
    // large for an int is undefined.
    const float* rgb = rows[sector >= 5.0f ? 5 : static_cast<int>(sector)];
    return G_Color(G_Color::toByte(rgb[0] * 255.0f), G_Color::toByte(rgb[1] * 255.0f), G_Color::toByte(rgb[2] * 255.0f),
                   255);
}

X_MovementNodeArray::X_MovementNodeArray() = default;

X_MovementNodeArray::~X_MovementNodeArray()
{
    reset();
}

// Does nothing on an array that was never set up or is already reset, so read's failure path and
// the destructor may both call it.
void X_MovementNodeArray::reset()
{
    if (!m_initialised) {
        return;
    }
    // Destroying the nodes releases each of them from the node registry.
    m_nodes.clear();
    m_cells.clear();
    m_rows = m_columns = 0;
    m_exitGrid = false;
    // After clearRegistry the same ID may belong to a newer array, whose entry must stay. The
    // lookup needs m_id, so the ID is cleared only afterwards.
    if (const auto it = arrayRegistry().arrays.find(m_id); it != arrayRegistry().arrays.end() && it->second == this) {
        arrayRegistry().arrays.erase(it);
    }
    m_id = -1;
    m_level = nullptr;
    m_room = nullptr;
    m_initialised = false;
    m_spacing = m_probeStep = m_maximumRise = m_opennessRange = 0.0f;
    m_gravity = m_boxMin = m_boxMax = m_exitNormal = m_exitCentre = V3();
    m_capsuleTop = m_capsuleBottom = m_capsuleRadius = 0.0f;
    m_roomTransforms.clear();
    m_areaSets.clear();
}

X_MovementNodeArray* X_MovementNodeArray::findByID(int id)
{
    const auto it = arrayRegistry().arrays.find(id);
    return it == arrayRegistry().arrays.end() ? nullptr : it->second;
}

void X_MovementNodeArray::clearRegistry()
{
    arrayRegistry().arrays.clear();
    arrayRegistry().next = 0;
}

// Keeps one entry per room: a second transform for the same room replaces the first.
void X_MovementNodeArray::setRoomTransform(X_LevelRuntimeRoom* room, const M_Matrix4x3Template<float>& transform)
{
    for (auto& [key, stored] : m_roomTransforms) {
        if (key == room) {
            stored = transform;
            return;
        }
    }
    m_roomTransforms.emplace_back(room, transform);
}

// A room without an entry gets the identity, so positions taken through it come back unchanged.
const M_Matrix4x3Template<float>& X_MovementNodeArray::getRoomTransform(X_LevelRuntimeRoom* room) const
{
    for (const auto& [key, stored] : m_roomTransforms) {
        if (key == room) {
            return stored;
        }
    }
    return M_Matrix4x3Template<float>::identity();
}

// The stored transforms lead from the array's own room into the given one, so a node already in
// that room needs none.
V3 X_MovementNodeArray::positionIn(const X_MovementNode& node, X_LevelRuntimeRoom* room)
{
    if (node.getRoom() == room || !node.getArray()) {
        return node.getPosition();
    }
    return node.getArray()->getRoomTransform(room).transformPoint(node.getPosition());
}

void X_MovementNodeArray::setAllMarked(bool marked)
{
    for (const auto& node : m_nodes) {
        node->setMarked(marked);
    }
}

// The position must be in the frame of the array's room. Marked nodes are passed over, which is
// how the high-level search keeps out of a grid it has already entered: with every node marked,
// the result is null. Of two nodes equally near, the earlier one wins.
X_MovementNode* X_MovementNodeArray::findNearestNode(const V3& position) const
{
    X_MovementNode* nearest = nullptr;
    float best = 0.0f;
    for (const auto& node : m_nodes) {
        if (node->isMarked()) {
            continue;
        }
        const float distance = (node->getPosition() - position).length();
        if (!nearest || distance < best) {
            nearest = node.get();
            best = distance;
        }
    }
    return nearest;
}

const std::vector<int>& X_MovementNodeArray::getAreaSet(int index) const
{
    // A negative index turns into one far past the end and is refused the same way.
    return m_areaSets.at(static_cast<std::size_t>(index));
}

// IDs count up from 0 in the order arrays are set up and are not stored with the array. Since area
// sets name exit grids by these IDs, arrays must be set up in the same order on loading as when
// the network was calculated.
void X_MovementNodeArray::setUp(Duskfall_Level* level)
{
    reset();
    m_initialised = true;
    m_id = arrayRegistry().next++;
    arrayRegistry().arrays[m_id] = this;
    m_level = level;
}

void X_MovementNodeArray::read(O_MemoryFile& file, Duskfall_Level* level)
{
    setUp(level);
    try {
        readFields(file);
    } catch (...) {
        reset();
        throw;
    }
}

void X_MovementNodeArray::readFields(O_MemoryFile& file)
{
    const int roomCount = m_level->getRoomCount();
    // Reads a room index and turns it into the level's room, refusing an index the level does not
    // have; the text names the entry in the error.
    const auto roomAt = [this, &file, roomCount](const char* what) {
        const unsigned at = file.getPosition();
        int index = 0;
        file >> index;
        if (index < 0 || index >= roomCount) {
            X_refuseNetworkFile(file, "%s names room %d at byte %u, the level has %d rooms", what, index, at,
                                roomCount);
        }
        return m_level->getRoom(index);
    };

    const int nodeCount = X_readNetworkCount(file, X_MovementNode::kRecordBytes, "nodes");
    m_nodes.reserve(static_cast<std::size_t>(nodeCount));
    for (int i = 0; i < nodeCount; ++i) {
        // The node joins the list before it is read, so the array owns it even when its record is
        // refused.
        m_nodes.push_back(std::make_unique<X_MovementNode>());
        m_nodes.back()->read(file, this);
    }
    m_room = roomAt("the node array");
    const auto check = [this, &file](unsigned at, std::initializer_list<float> values) {
        if (const auto bad = X_SavedNumbers::firstInsane(values)) {
            X_refuseNetworkFile(file, "node array %d holds %g from byte %u on, expected at most %g either way",
                                m_id, static_cast<double>(*bad), at, static_cast<double>(X_SavedNumbers::kLargest));
        }
    };
    const unsigned valuesAt = file.getPosition();
    file >> m_spacing >> m_probeStep >> m_maximumRise >> m_opennessRange >> m_gravity >> m_capsuleTop >>
        m_capsuleBottom >> m_capsuleRadius;
    // The offset is the start of the whole group, so an error points to where the group begins and
    // not to the bad value itself.
    check(valuesAt, {m_spacing, m_probeStep, m_maximumRise, m_opennessRange, m_gravity.x, m_gravity.y, m_gravity.z,
                     m_capsuleTop, m_capsuleBottom, m_capsuleRadius});
    const int transformCount = X_readNetworkCount(file, kTransformEntryBytes, "room transforms");
    for (int i = 0; i < transformCount; ++i) {
        X_LevelRuntimeRoom* room = roomAt("a room transform");
        M_Matrix4x3Template<float> transform;
        const unsigned transformAt = file.getPosition();
        file >> transform;
        const M_Matrix3Template<float>& r = transform.R;
        check(transformAt, {transform.t.x, transform.t.y, transform.t.z, r.row[0].x, r.row[0].y, r.row[0].z, r.row[1].x,
                            r.row[1].y, r.row[1].z, r.row[2].x, r.row[2].y, r.row[2].z});
        setRoomTransform(room, transform);
    }
    const unsigned boxAt = file.getPosition();
    file >> m_boxMin >> m_boxMax;
    check(boxAt, {m_boxMin.x, m_boxMin.y, m_boxMin.z, m_boxMax.x, m_boxMax.y, m_boxMax.z});
    const int setCount = X_readNetworkCount(file, kAreaSetBytes, "area sets");
    m_areaSets.resize(static_cast<std::size_t>(setCount));
    for (std::vector<int>& set : m_areaSets) {
        // Every set has its own count, checked against the bytes left at that point.
        set.resize(static_cast<std::size_t>(X_readNetworkCount(file, 4, "exit IDs of an area set")));
        for (int& id : set) {
            file >> id;
        }
    }
    // The area sets follow the nodes in the file, so the nodes' indices can be checked only now.
    // Without this, getAreaSet would throw in the middle of a search. With no sets at all, even
    // area 0 is refused.
    for (const auto& node : m_nodes) {
        if (node->getArea() < 0 || node->getArea() >= setCount) {
            X_refuseNetworkFile(file, "node %d names area set %d, its array %d has %d", node->getID(), node->getArea(),
                                m_id, setCount);
        }
    }
}

// Must keep the order readFields expects. An array without a room writes -1, which readFields
// refuses.
void X_MovementNodeArray::write(O_MemoryFile& file) const
{
    file << getNodeCount();
    for (const auto& node : m_nodes) {
        node->write(file);
    }
    file << (m_room ? m_room->getIndex() : -1) << m_spacing << m_probeStep << m_maximumRise << m_opennessRange
         << m_gravity << m_capsuleTop << m_capsuleBottom << m_capsuleRadius;
    file << getRoomTransformCount();
    for (const auto& [room, transform] : m_roomTransforms) {
        file << room->getIndex() << transform;
    }
    file << m_boxMin << m_boxMax << getAreaSetCount();
    for (const std::vector<int>& set : m_areaSets) {
        file << static_cast<int>(set.size());
        for (const int id : set) {
            file << id;
        }
    }
}

// Each link is drawn only as far as its midpoint, darkening to a fifth of the colour there (200
// becomes 40). The link back draws the other half, so a one-way link shows as half a line.
void X_MovementNodeArray::drawLinks(X_LevelRuntimeRoom* room, G_Color colour, bool ownRoomOnly) const
{
    const auto dark = [](unsigned char channel) { return static_cast<int>(static_cast<float>(channel) * 0.2f); };
    const G_Color middle(dark(colour.r), dark(colour.g), dark(colour.b), 255);
    for (const auto& node : m_nodes) {
        for (int slot = 0; slot < X_MovementNode::kLinkSlots; ++slot) {
            const X_MovementNode* target = node->getLink(slot);
            if (!target || (ownRoomOnly && target->getRoom() != room)) {
                continue;
            }
            const V3 start = positionIn(*node, room);
            const V3 end = positionIn(*target, room);
            room->addDebugGradientLine(start, (start + end) * 0.5f, colour, middle);
        }
    }
}

void X_MovementNodeArray::drawNodes(X_LevelRuntimeRoom* room) const
{
    const V3 axes[] = {{0.1f, 0, 0}, {0, 0.1f, 0}, {0, 0, 0.1f}};
    for (const auto& node : m_nodes) {
        const V3 p = positionIn(*node, room);
        // Openness 0 shows red, 0.5 green and 1 blue.
        const G_Color colour = hsvToColor(node->getOpenness() * 240.0f, 1.0f, 1.0f);
        for (const V3& axis : axes) {
            room->addDebugLine(p + axis, p - axis, colour);
        }
    }
}
