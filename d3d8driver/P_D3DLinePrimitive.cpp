#include "P_D3DLinePrimitive.h"

P_D3DLinePrimitive::P_D3DLinePrimitive(P_CPUDriver* driver) : P_LinePrimitive(driver)
{
}

P_D3DLinePrimitive::~P_D3DLinePrimitive() = default;

P_D3DLinePrimitive::P_D3DLinePrimitive(const P_D3DLinePrimitive& other) : P_LinePrimitive(other.getCPUDriver())
{
}

P_D3DLinePrimitive& P_D3DLinePrimitive::operator=(const P_D3DLinePrimitive&)
{
    return *this;
}

P_Primitive* P_D3DLinePrimitive::createDuplicate()
{
    auto* copy = new P_D3DLinePrimitive(getCPUDriver());
    copy->duplicate(*this);
    return copy;
}

void P_D3DLinePrimitive::process(P_VirtualObject*, int, P_SortBuffer*)
{
}
