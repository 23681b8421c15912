#pragma once

// The small value types that blending works with: a bone reference names one node of a keyframe object by
// index and name, a bone set restricts an operation to some nodes (one half of a body, say), and a pose keeps
// one local transform per node with a flag per node that says whether it was stored. Wherever an operation
// takes a bone set, a null set means every node.

#include "M_Matrix4x3Template.h"
#include "O_String.h"

#include <set>

class P_BaseObject;

namespace KF2 {

class KF_VirtualObject;

class KF_BoneReference
{
public:
    KF_BoneReference() = default;
    KF_BoneReference(const KF_BoneReference& other) { *this = other; }
    // Copies every field; the copy is valid.
    KF_BoneReference& operator=(const KF_BoneReference& other);

    void reset();
    // An unbound, valid reference.
    void set(const char* name, int index);
    // Binds by index, not by name, so a reference taken from one object binds to the node at the same
    // position of any object with the same node order. An index the object does not have binds no node.
    void bind(KF_VirtualObject* object);
    void unbind();

    bool isValid() const { return m_valid; }
    P_BaseObject* getNode() const { return m_node; }
    KF_VirtualObject* getObject() const { return m_object; }
    int getIndex() const { return m_index; }
    const std::os& getName() const { return m_name; }

private:
    bool m_valid = false;
    P_BaseObject* m_node = nullptr;
    KF_VirtualObject* m_object = nullptr;
    int m_index = 0;
    std::os m_name;
};

class KF_BoneSet
{
public:
    KF_BoneSet() = default;
    KF_BoneSet(int count, const KF_BoneReference* references) { init(count, references); }

    // Clears, then keeps copies of the references in order. A failing initialisation leaves the set cleared.
    void init(int count, const KF_BoneReference* references);
    void clear();
    // Binds every reference in order and collects the nodes they found (each node once).
    void bind(KF_VirtualObject* object);
    void unbind();

    bool isInUse() const { return m_inUse; }
    int count() const { return static_cast<int>(m_references.size()); }
    const KF_BoneReference& reference(int i) const { return m_references[i]; }
    bool contains(const P_BaseObject* node) const { return m_nodes.count(node) != 0; }
    int getNodeCount() const { return static_cast<int>(m_nodes.size()); }

private:
    bool m_inUse = false;
    std::ov<KF_BoneReference> m_references;
    std::set<const P_BaseObject*> m_nodes;
};

class KF_Pose
{
public:
    KF_Pose() = default;
    explicit KF_Pose(int count) { init(count); }

    // Sized to count nodes, every transform the identity and no node stored. A failing initialisation leaves
    // the pose cleared.
    void init(int count);
    void clear();

    bool isInUse() const { return m_inUse; }
    int getCount() const { return static_cast<int>(m_transforms.size()); }
    const M_Matrix4x3Template<float>& transform(int i) const { return m_transforms[i]; }
    M_Matrix4x3Template<float>& accessTransform(int i) { return m_transforms[i]; }
    bool isStored(int i) const { return m_stored[i]; }
    void setStored(int i, bool stored) { m_stored[i] = stored; }

    // Stores the local transform of every node in the set (all without one) and marks it; the pose's other
    // nodes are marked not stored. Nodes beyond the object's count are marked not stored.
    void store(KF_VirtualObject& object, const KF_BoneSet* set);
    // Writes weight x each stored transform (added to the node's current transform when additive) into the
    // nodes the set holds (all without one). Visits at most the object's node count.
    void apply(KF_VirtualObject& object, const KF_BoneSet* set, float weight, bool additive) const;

private:
    bool m_inUse = false;
    std::ov<M_Matrix4x3Template<float>> m_transforms;
    std::ov<bool> m_stored;
};

} // namespace KF2
