#include "P_D3DTriangleMesh.h"

P_D3DTriangleMesh::P_D3DTriangleMesh(P_CPUDriver* driver, P_VertexFormat format) : P_TriangleMesh(driver, format)
{
}

P_D3DTriangleMesh::~P_D3DTriangleMesh() = default;

P_D3DTriangleMesh::P_D3DTriangleMesh(const P_D3DTriangleMesh& other) : P_TriangleMesh(other.getCPUDriver(), P_VertexFormat())
{
}

P_D3DTriangleMesh& P_D3DTriangleMesh::operator=(const P_D3DTriangleMesh&)
{
    return *this;
}

P_Primitive* P_D3DTriangleMesh::createDuplicate()
{
    auto* copy = new P_D3DTriangleMesh(getCPUDriver(), getFormat());
    copy->duplicate(*this);
    return copy;
}

void P_D3DTriangleMesh::process(P_VirtualObject*, int, P_SortBuffer*)
{
}
