/*
 * Connects the skinned mesh primitive to the mesh code of the Direct3D 8 driver, which does the
 * actual processing, and makes duplicates that have their own device data.
 */
#include "P_D3DSkinMesh.h"

#include "O_Exception.h"
#include "O_Memory.h"

#include <new>

P_D3DSkinMesh::P_D3DSkinMesh(P_CPUDriver* driver, P_VertexFormat format) : P_SkinMesh(driver, format)
{}

P_D3DSkinMesh::~P_D3DSkinMesh() = default;

P_D3DSkinMesh::P_D3DSkinMesh(const P_D3DSkinMesh& other) : P_SkinMesh(other.getCPUDriver(), P_VertexFormat())
{}

P_D3DSkinMesh& P_D3DSkinMesh::operator=(const P_D3DSkinMesh&)
{
    return *this;
}

P_Primitive* P_D3DSkinMesh::createDuplicate()
{
    // The nothrow form returns null when memory runs out, which is then raised as the engine's own
    // exception instead of std::bad_alloc.
    auto* copy = new (std::nothrow) P_D3DSkinMesh(getCPUDriver(), getFormat());
    if (!copy) {
        O_Exception::raise<O_MemoryException_Allocation>("P_D3DSkinMesh::createDuplicate - out of memory");
    }
    copy->duplicate(*this);
    return copy;
}

void P_D3DSkinMesh::process(P_VirtualObject* object, int instanceIndex, P_SortBuffer* sortBuffer)
{
    P_D3DMeshImplementation::processMesh(this, object, instanceIndex, sortBuffer, true);
}
