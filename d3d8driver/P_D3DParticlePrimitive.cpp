#include "P_D3DParticlePrimitive.h"

P_D3DParticlePrimitive::P_D3DParticlePrimitive(P_CPUDriver* driver) : P_ParticlePrimitive(driver)
{
}

P_D3DParticlePrimitive::~P_D3DParticlePrimitive() = default;

P_D3DParticlePrimitive::P_D3DParticlePrimitive(const P_D3DParticlePrimitive& other) : P_ParticlePrimitive(other.getCPUDriver())
{
}

P_D3DParticlePrimitive& P_D3DParticlePrimitive::operator=(const P_D3DParticlePrimitive&)
{
    return *this;
}

P_Primitive* P_D3DParticlePrimitive::createDuplicate()
{
    auto* copy = new P_D3DParticlePrimitive(getCPUDriver());
    copy->duplicate(*this);
    return copy;
}

void P_D3DParticlePrimitive::process(P_VirtualObject*, int, P_SortBuffer*)
{
}
