/*
 * A triangle mesh that hands processing and preloading to P_D3DMeshImplementation and can
 * duplicate itself.
 */
#include "P_D3DTriangleMesh.h"

#include "O_Exception.h"
#include "O_Memory.h"

#include <new>

P_D3DTriangleMesh::P_D3DTriangleMesh(P_CPUDriver* driver, P_VertexFormat format) : P_TriangleMesh(driver, format)
{}

P_D3DTriangleMesh::~P_D3DTriangleMesh() = default;

P_D3DTriangleMesh::P_D3DTriangleMesh(const P_D3DTriangleMesh& other)
    : P_TriangleMesh(other.getCPUDriver(), P_VertexFormat())
{}

P_D3DTriangleMesh& P_D3DTriangleMesh::operator=(const P_D3DTriangleMesh&)
{
    return *this;
}

// The new mesh gets this one's driver and format first, then duplicate takes the rest from this
// mesh. The caller receives the raw pointer.
P_Primitive* P_D3DTriangleMesh::createDuplicate()
{
    auto* copy = new (std::nothrow) P_D3DTriangleMesh(getCPUDriver(), getFormat());
    // The nothrow form yields null on failure, which must raise before duplicate is called through
    // it.
    if (!copy) {
        O_Exception::raise<O_MemoryException_Allocation>("P_D3DTriangleMesh::createDuplicate - out of memory");
    }
    copy->duplicate(*this);
    return copy;
}

void P_D3DTriangleMesh::process(P_VirtualObject* object, int instanceIndex, P_SortBuffer* sortBuffer)
{
    P_D3DMeshImplementation::processMesh(this, object, instanceIndex, sortBuffer, false);
}

void P_D3DTriangleMesh::preload()
{
    P_D3DMeshImplementation::preloadMesh(this);
}
