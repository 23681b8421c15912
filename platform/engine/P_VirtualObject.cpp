/*
 * Manages the primitive slots of a drawable object and the driver-side data that hangs on them.
 * Slots are sized first and then filled through setPrimitive, which the mesh creators also use
 * once the initialised CPU driver has made the mesh. Code that replaces or removes a primitive
 * first deletes the output primitive of its slot. Each constructor appends the object to a doubly
 * linked list, the destructor takes it out, and deleteDeviceDependentAll walks that list to drop
 * the driver data of every object.
 */
#include "P_VirtualObject.h"

#include "P_CPUDriver.h"
#include "P_DeviceDependentVirtualObject.h"
#include "P_DriverException.h"
#include "P_Primitive.h"
#include "P_PrimitiveInstance.h"
#include "P_Statistics.h"

#include "O_String.h"
#include "O_System.h"

#include <algorithm>

// Slots are held by unique_ptr, so the instance address handed out by getPrimitiveInstance
// survives growth of the vector and ends only when its slot is removed.
struct P_VirtualObject::Slot
{
    std::unique_ptr<P_Primitive> primitive;
    P_PrimitiveInstance instance;
};

namespace {
// Both ends are constant-initialised, so objects with static storage elsewhere can link themselves
// before any dynamic initialisation of this unit.
P_VirtualObject* s_firstObject = nullptr;
P_VirtualObject* s_lastObject = nullptr;

// Callers use the result unchecked, because a missing driver raises an exception that names the
// operation.
P_CPUDriver* cpuDriverFor(const char* operation)
{
    P_CPUDriver* driver = P_CPUDriver::getInitializedCPUDriver();
    if (!driver) {
        O_Exception::raise<P_DriverException_Failed>("P_VirtualObject::%s - no CPU driver is initialised", operation);
    }
    return driver;
}
} // namespace

P_VirtualObject::P_VirtualObject()
{
    link();
}

P_VirtualObject::P_VirtualObject(int primitiveCount)
{
    link();
    setPrimitiveCount(primitiveCount);
}

P_VirtualObject::P_VirtualObject(const P_VirtualObject& other) : P_BaseObject(other)
{
    link();
    // Called from a constructor, this runs the duplicate of this class even when a derived object
    // is being copied.
    duplicate(other);
}

P_VirtualObject::~P_VirtualObject()
{
    // The companion and the drawing records go before the primitives they were made for.
    m_companion.reset();
    for (auto& slot : m_slots) {
        slot->instance.deleteOutputPrimitive();
    }
    m_slots.clear();
    (m_previousObject ? m_previousObject->m_nextObject : s_firstObject) = m_nextObject;
    (m_nextObject ? m_nextObject->m_previousObject : s_lastObject) = m_previousObject;
}

// Appends at the tail, so a walk from the first object follows construction order.
void P_VirtualObject::link()
{
    m_previousObject = s_lastObject;
    (s_lastObject ? s_lastObject->m_nextObject : s_firstObject) = this;
    s_lastObject = this;
}

void P_VirtualObject::duplicate(const P_VirtualObject& source)
{
    // Without this return the clear below would empty the source before it is read.
    if (&source == this) {
        return;
    }
    P_BaseObject::duplicate(source);
    for (auto& slot : m_slots) {
        slot->instance.deleteOutputPrimitive();
    }
    m_slots.clear();
    for (const auto& from : source.m_slots) {
        // An empty source slot still gets a slot here, so indices mean the same in both objects.
        std::unique_ptr<Slot> slot(new Slot{nullptr, from->instance});
        if (from->primitive) {
            slot->primitive.reset(from->primitive->createDuplicate());
        }
        m_slots.push_back(std::move(slot));
    }
    // Matrices and user data are copied as pointers, so both objects then refer to the same
    // skeleton and data. The companion and the changed mark are not taken from the source.
    m_boneMatrices = source.m_boneMatrices;
    m_userData = source.m_userData;
    m_byteOptions[0] = source.m_byteOptions[0];
    m_byteOptions[1] = source.m_byteOptions[1];
    m_distanceScale = source.m_distanceScale;
    m_clipPlaneMask = source.m_clipPlaneMask;
    m_boundsComputed = source.m_boundsComputed;
}

void P_VirtualObject::calculateBoundingVolumes()
{
    // The first box is taken as it is, so the start values of the corners never enter the union: x
    // ranges 2 to 3 and 5 to 8 give 2 to 8. If no primitive reports bounds, the default corners
    // are stored.
    bool any = false;
    M_Vector3Template<float> boxMin, boxMax;
    for (const auto& slot : m_slots) {
        M_Vector3Template<float> lo, hi;
        if (slot->primitive && slot->primitive->calculateBoundingVolumes(lo, hi)) {
            if (!any) {
                boxMin = lo;
                boxMax = hi;
                any = true;
            } else {
                boxMin = {std::min(boxMin.x, lo.x), std::min(boxMin.y, lo.y), std::min(boxMin.z, lo.z)};
                boxMax = {std::max(boxMax.x, hi.x), std::max(boxMax.y, hi.y), std::max(boxMax.z, hi.z)};
            }
        }
    }
    setComputedBounds(boxMin, boxMax);
    m_boundsComputed = true;
}

void P_VirtualObject::calculateVertexNormals()
{
    for (const auto& slot : m_slots) {
        auto* mesh = dynamic_cast<P_TriangleMeshBase*>(slot->primitive.get());
        // Face normals are computed from positions, so a mesh without them is passed over, as are
        // empty slots and other primitives.
        if (!mesh || !mesh->getFormat().hasNormal() || !mesh->getFormat().hasPosition()) {
            continue;
        }
        const int vertices = mesh->getVertexCount(), triangles = mesh->getTriangleCount();
        std::vector<M_Vector3Template<float>> normals(static_cast<std::size_t>(vertices));
        mesh->lock();
        for (int t = 0; t < triangles; ++t) {
            const int a = mesh->getTriangleVertex(t, 0), b = mesh->getTriangleVertex(t, 1),
                      c = mesh->getTriangleVertex(t, 2);
            // A triangle naming a vertex at or past the count is left out, since it would index
            // past the end of normals.
            if (a >= vertices || b >= vertices || c >= vertices) {
                continue;
            }
            const M_Vector3Template<float> pa = mesh->getPosition(a);
            // The cross product is as long as twice the triangle's area, so large triangles weigh
            // more in the sum: perpendicular edges of 2 and 3 add a vector of length 6.
            const M_Vector3Template<float> face = (mesh->getPosition(b) - pa).cross(mesh->getPosition(c) - pa);
            normals[std::size_t(a)] += face;
            normals[std::size_t(b)] += face;
            normals[std::size_t(c)] += face;
        }
        for (int v = 0; v < vertices; ++v) {
            mesh->setVertexNormal(v, normals[std::size_t(v)].normalize());
        }
        mesh->unlock();
        mesh->setNormalsValid();
        ++P_Statistics::m_vertexNormalUpdates;
    }
}

void P_VirtualObject::dump(bool recursive) const
{
    // The base prints without recursion; the children are walked here, after the counts, so the
    // lines of one object stay together.
    P_BaseObject::dump(false);
    Sys.verbose("  %d primitives, %d triangle meshes\n", getPrimitiveCount(), getTriangleMeshCount());
    if (recursive) {
        for (const P_BaseObject* c = getFirstChild(); c; c = getNextChild(c)) {
            c->dump(true);
        }
    }
}

// Shrinking from 5 to 3 removes slots 4 and 3 and leaves 0 to 2 untouched; growing adds slots
// without a primitive. A negative count acts as 0.
void P_VirtualObject::setPrimitiveCount(int count)
{
    count = std::max(count, 0);
    while (static_cast<int>(m_slots.size()) > count) {
        m_slots.back()->instance.deleteOutputPrimitive();
        m_slots.pop_back();
    }
    while (static_cast<int>(m_slots.size()) < count) {
        m_slots.push_back(std::make_unique<Slot>());
    }
}

// The checked access for changes: a bad index raises here, whereas getPrimitive and
// getPrimitiveInstance answer it with null.
P_VirtualObject::Slot& P_VirtualObject::slot(int index, const char* operation)
{
    if (index < 0 || index >= getPrimitiveCount()) {
        O_Exception::raise<P_DriverException_Failed>("P_VirtualObject::%s - slot %d outside the %d of %s", operation,
                                                     index, getPrimitiveCount(), o_printable(getName()).c_str());
    }
    return *m_slots[index];
}

P_TriangleMesh* P_VirtualObject::createTriangleMesh(int index, P_Material* material, P_VertexFormat format)
{
    // Called for its range check alone, so a bad index raises before a mesh is made.
    slot(index, "createTriangleMesh");
    P_TriangleMesh* mesh = cpuDriverFor("createTriangleMesh")->createTriangleMesh(format);
    setPrimitive(index, mesh, material);
    return mesh;
}

P_SkinMesh* P_VirtualObject::createSkinMesh(int index, P_Material* material, P_VertexFormat format)
{
    slot(index, "createSkinMesh");
    P_SkinMesh* mesh = cpuDriverFor("createSkinMesh")->createSkinMesh(format);
    // Ownership of the mesh passes to the slot here; the pointer returned below is only a view of
    // it.
    setPrimitive(index, mesh, material);
    return mesh;
}

void P_VirtualObject::setPrimitive(int index, P_Primitive* primitive, P_Material* material)
{
    // Ownership is taken before the index check, so the primitive is freed if slot raises. It must
    // not already sit in a slot, as two owners would delete it twice; null empties the slot.
    std::unique_ptr<P_Primitive> owned(primitive);
    Slot& s = slot(index, "setPrimitive");
    s.instance.deleteOutputPrimitive();
    s.primitive = std::move(owned);
    s.instance.setMaterial(material);
    // Bounds that covered the old primitive no longer hold, so areBoundsComputed must report false
    // until they are set anew.
    m_boundsComputed = false;
}

P_Primitive* P_VirtualObject::getPrimitive(int index) const
{
    return (index >= 0 && index < getPrimitiveCount()) ? m_slots[index]->primitive.get() : nullptr;
}

P_PrimitiveInstance* P_VirtualObject::getPrimitiveInstance(int index) const
{
    return (index >= 0 && index < getPrimitiveCount()) ? &m_slots[index]->instance : nullptr;
}

int P_VirtualObject::getTriangleMeshCount() const
{
    int count = 0;
    for (const auto& s : m_slots) {
        // The cast of a null pointer is null, so empty slots count as 0.
        count += dynamic_cast<P_TriangleMeshBase*>(s->primitive.get()) ? 1 : 0;
    }
    return count;
}

// k counts meshes, not slots: with a line primitive, mesh A, an empty slot and mesh B, k = 1 drops
// to 0 at A and returns B. A negative k, or one at or past the mesh count, gives null.
P_TriangleMeshBase* P_VirtualObject::getTriangleMesh(int k) const
{
    for (const auto& s : m_slots) {
        if (auto* mesh = dynamic_cast<P_TriangleMeshBase*>(s->primitive.get())) {
            if (k-- == 0) {
                return mesh;
            }
        }
    }
    return nullptr;
}

P_DeviceDependentVirtualObject* P_VirtualObject::prepareDeviceDependentVirtualObject()
{
    // Later calls return the same companion until deleteDeviceDependent drops it; the next call
    // then makes a new one.
    if (!m_companion) {
        m_companion.reset(
            cpuDriverFor("prepareDeviceDependentVirtualObject")->createDeviceDependentVirtualObject(this));
    }
    return m_companion.get();
}

void P_VirtualObject::deleteDeviceDependent()
{
    m_companion.reset();
    for (auto& s : m_slots) {
        s->instance.deleteOutputPrimitive();
    }
}

void P_VirtualObject::deleteDeviceDependentAll()
{
    // The next link is read after the call, so dropping driver data must not destroy the object
    // itself.
    for (P_VirtualObject* o = s_firstObject; o; o = o->m_nextObject) {
        o->deleteDeviceDependent();
    }
}

P_VirtualObject* P_VirtualObject::getFirstVirtualObject()
{
    return s_firstObject;
}

// A caller that deletes objects while walking must fetch the next one first, since the link lives
// in the object.
P_VirtualObject* P_VirtualObject::getNextVirtualObject(const P_VirtualObject* object)
{
    return object ? object->m_nextObject : nullptr;
}
