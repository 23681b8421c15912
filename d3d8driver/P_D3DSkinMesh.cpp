#include "P_D3DSkinMesh.h"

P_D3DSkinMesh::P_D3DSkinMesh(P_CPUDriver* driver, P_VertexFormat format) : P_SkinMesh(driver, format)
{
}

P_D3DSkinMesh::~P_D3DSkinMesh() = default;

P_D3DSkinMesh::P_D3DSkinMesh(const P_D3DSkinMesh& other) : P_SkinMesh(other.getCPUDriver(), P_VertexFormat())
{
}

P_D3DSkinMesh& P_D3DSkinMesh::operator=(const P_D3DSkinMesh&)
{
    return *this;
}

P_Primitive* P_D3DSkinMesh::createDuplicate()
{
    auto* copy = new P_D3DSkinMesh(getCPUDriver(), getFormat());
    copy->duplicate(*this);
    return copy;
}

void P_D3DSkinMesh::process(P_VirtualObject*, int, P_SortBuffer*)
{
}
