#pragma once

// The small records that the room and movement code share: the link of an object into a room's object list,
// one touching object found by the contact gathering, one result of the sphere gathering, one contact plane,
// and one room visited by a sweep.

#include "M_Matrix4x3Template.h"
#include "M_Plane3Template.h"

#include <functional>

class X_LevelDBImportBSP;
class X_LevelPolygon;
class X_LevelRuntimeObjectBase;
class X_LevelRuntimeRoom;

// Whether the transform is the identity bit for bit (positive zeros). The product of two such is the identity bit
// for bit as well, each entry a sum of ones and positive zeros, so the gatherings need not compute it.
bool isExactIdentity(const M_Matrix4x3Template<float>& transform);

// One entry of an object's room memberships and at the same time a node of the room's intrusive doubly linked
// object list. Move-only: a moved entry takes the link over (the list keeps its length, the source is left
// unlinked), so the memberships vector can grow without a list ever pointing at a dead entry.
class X_LevelRuntimeRoomMembership
{
public:
    X_LevelRuntimeRoomMembership() = default;
    X_LevelRuntimeRoomMembership(X_LevelRuntimeRoom* room, X_LevelRuntimeObjectBase* object,
                                 const M_Matrix4x3Template<float>& transform);
    X_LevelRuntimeRoomMembership(X_LevelRuntimeRoomMembership&& other) noexcept;
    X_LevelRuntimeRoomMembership& operator=(X_LevelRuntimeRoomMembership&& other) noexcept;
    X_LevelRuntimeRoomMembership(const X_LevelRuntimeRoomMembership&) = delete;
    X_LevelRuntimeRoomMembership& operator=(const X_LevelRuntimeRoomMembership&) = delete;
    ~X_LevelRuntimeRoomMembership();

    // Unlinks first, then enters the entry at the head of the room's list.
    void link(X_LevelRuntimeRoom* room, X_LevelRuntimeObjectBase* object, const M_Matrix4x3Template<float>& transform);
    void unlink() noexcept;

    bool isLinked() const { return m_object != nullptr; }
    // Copies the transform out when asked. Inline: the contact gatherings ask every object of a room.
    X_LevelRuntimeObjectBase* getObject(M_Matrix4x3Template<float>* transform = nullptr) const
    {
        if (transform) {
            *transform = m_transform;
        }
        return m_object;
    }
    const M_Matrix4x3Template<float>& getTransform() const { return m_transform; }
    // isExactIdentity of the transform, found when the entry was linked: most objects lie in their own room.
    bool hasIdentityTransform() const { return m_identity; }
    X_LevelRuntimeRoom* getRoom() const { return m_room; }
    X_LevelRuntimeRoomMembership* getNext() const { return m_next; }
    X_LevelRuntimeRoomMembership* getPrev() const { return m_prev; }

private:
    void takeOver(X_LevelRuntimeRoomMembership& other) noexcept;

    X_LevelRuntimeRoomMembership* m_next = nullptr;
    X_LevelRuntimeRoomMembership* m_prev = nullptr;
    X_LevelRuntimeObjectBase* m_object = nullptr;
    X_LevelRuntimeRoom* m_room = nullptr;
    M_Matrix4x3Template<float> m_transform{};
    bool m_identity = true;
};

// An object found touching, with its transform into the gatherer's frame and a sort key.
class X_LevelRuntimeContact
{
public:
    X_LevelRuntimeContact() = default;
    X_LevelRuntimeContact(X_LevelRuntimeObjectBase* object, const M_Matrix4x3Template<float>& transform, float key)
        : m_object(object), m_transform(transform), m_key(key)
    {}

    void set(X_LevelRuntimeObjectBase* object, const M_Matrix4x3Template<float>& transform, float key)
    {
        m_object = object;
        m_transform = transform;
        m_key = key;
    }
    X_LevelRuntimeObjectBase* getObject() const { return m_object; }
    const M_Matrix4x3Template<float>& getTransform() const { return m_transform; }
    float getSortKey() const { return m_key; }

    // Contacts are the same when they name the same object.
    bool operator==(const X_LevelRuntimeContact& other) const { return m_object == other.m_object; }
    // By key; equal keys list the higher object address first. Inline: every gathering sorts its list.
    bool operator<(const X_LevelRuntimeContact& other) const
    {
        if (m_key != other.m_key) {
            return m_key < other.m_key;
        }
        return std::less<const X_LevelRuntimeObjectBase*>()(other.m_object, m_object);
    }

private:
    X_LevelRuntimeObjectBase* m_object = nullptr;
    M_Matrix4x3Template<float> m_transform{};
    float m_key = 0.0f;
};

// One result of the sphere gathering: a room's tree (object null) or an object's collision geometry (room
// null), with the transform from the query's frame into the geometry's own frame.
struct X_LevelRuntimeGeometryEntry
{
    X_LevelDBImportBSP* geometry = nullptr;
    M_Matrix4x3Template<float> transform{};
    X_LevelRuntimeObjectBase* object = nullptr;
    X_LevelRuntimeRoom* room = nullptr;
};

// A collision plane touching an object: the plane, the shape's signed distance from it (negative: the shape
// penetrates), the polygon it came from (null for planes of a shape test) and the object whose geometry it
// belongs to (null for room geometry).
struct X_LevelRuntimeContactPlane
{
    M_Plane3Template<float> plane{};
    float distance = 0.0f;
    const X_LevelPolygon* polygon = nullptr;
    X_LevelRuntimeObjectBase* object = nullptr;
};

// A room visited by a sweep, with the transform from its frame into the frame of the room the sweep started
// in, and the inverse.
struct X_LevelRuntimeSweptRoom
{
    X_LevelRuntimeRoom* room = nullptr;
    M_Matrix4x3Template<float> transform{};
    M_Matrix4x3Template<float> inverse{};
};
