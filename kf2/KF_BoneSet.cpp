/*
 * Resolves bone references to nodes of an object and uses the resulting sets to filter how local
 * transforms are captured and written back. A set copies its references in init; bind then turns
 * them into the node pointers that contains looks up. Storing and applying a pose compare those
 * pointers, so a set must be bound to the same object before it is passed in, and an unbound set
 * matches no node. Poses are matched to nodes by index alone.
 */
#include "kf2/KF_BoneSet.h"

#include "kf2/KF_Transform.h"
#include "kf2/KF_VirtualObject.h"

#include "O_Memory.h"
#include "P_VirtualObject.h"

#include <algorithm>

namespace KF2 {

KF_BoneReference& KF_BoneReference::operator=(const KF_BoneReference& other)
{
    if (this != &other) {
        m_node = other.m_node;
        m_object = other.m_object;
        m_index = other.m_index;
        m_name = other.m_name;
        m_valid = true;
    }
    return *this;
}

void KF_BoneReference::reset()
{
    m_valid = false;
    m_node = nullptr;
    m_object = nullptr;
    m_index = 0;
    m_name.clear();
}

void KF_BoneReference::set(const char* name, int index)
{
    reset();
    m_valid = true;
    m_name = name ? name : "";
    m_index = index;
}

void KF_BoneReference::bind(KF_VirtualObject* object)
{
    m_object = object;
    m_node = nullptr;
    if (object && m_index >= 0 && m_index < object->getNodeCount()) {
        m_node = object->getNode(m_index);
    }
}

void KF_BoneReference::unbind()
{
    m_node = nullptr;
    m_object = nullptr;
}

void KF_BoneSet::init(int count, const KF_BoneReference* references)
{
    O_MemoryScope scope("KF Memory Container");
    clear();
    try {
        m_inUse = true;
        // A negative count cast to an unsigned size would ask for a huge reservation; clamped, it
        // gives an empty set that is still marked in use.
        m_references.reserve(static_cast<std::size_t>(std::max(count, 0)));
        for (int i = 0; i < count; ++i) {
            m_references.push_back(references[i]);
        }
    } catch (...) {
        clear();
        throw;
    }
}

void KF_BoneSet::clear()
{
    m_inUse = false;
    m_references.clear();
    m_nodes.clear();
}

void KF_BoneSet::bind(KF_VirtualObject* object)
{
    m_nodes.clear();
    for (KF_BoneReference& reference : m_references) {
        reference.bind(object);
        // A reference whose index the object lacks has a null node, which must stay out of the set
        // that contains searches.
        if (reference.getNode()) {
            m_nodes.insert(reference.getNode());
        }
    }
}

void KF_BoneSet::unbind()
{
    for (KF_BoneReference& reference : m_references) {
        reference.unbind();
    }
    m_nodes.clear();
}

void KF_Pose::init(int count)
{
    O_MemoryScope scope("KF Memory Container");
    clear();
    try {
        m_inUse = true;
        const std::size_t n = static_cast<std::size_t>(std::max(count, 0));
        m_transforms.assign(n, M_Matrix4x3Template<float>());
        m_stored.assign(n, false);
    } catch (...) {
        clear();
        throw;
    }
}

void KF_Pose::clear()
{
    m_inUse = false;
    m_transforms.clear();
    m_stored.clear();
}

void KF_Pose::store(KF_VirtualObject& object, const KF_BoneSet* set)
{
    const int nodes = object.getNodeCount();
    for (int i = 0; i < getCount(); ++i) {
        P_VirtualObject* node = i < nodes ? object.getNode(i) : nullptr;
        if (node && (!set || set->contains(node))) {
            m_transforms[i] = node->getLocalTransform();
            m_stored[i] = true;
        } else {
            m_stored[i] = false;
        }
    }
}

void KF_Pose::apply(KF_VirtualObject& object, const KF_BoneSet* set, float weight, bool additive) const
{
    const int n = std::min(getCount(), object.getNodeCount());
    for (int i = 0; i < n; ++i) {
        if (!m_stored[i]) {
            continue;
        }
        P_VirtualObject* node = object.getNode(i);
        if (set && !set->contains(node)) {
            continue;
        }
        // Scaling and adding work on a copy, so the pose can be applied again. Without additive
        // the result replaces the node's transform: applying pose A at 0.75 and then pose B
        // additively at 0.25 leaves 0.75 A + 0.25 B, so the first pose of a blend must not be
        // additive.
        M_Matrix4x3Template<float> m = m_transforms[i];
        if (additive || weight != 1.0f) {
            transform::scale(m, weight);
        }
        if (additive) {
            transform::add(m, node->getLocalTransform());
        }
        node->accessLocalTransform() = m;
        node->invalidateMatrices();
    }
}

} // namespace KF2
