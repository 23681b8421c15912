#include "P_D3DOutputPrimitive.h"

void P_D3DOutputPrimitive::render(std::ov<int>*)
{
}

void P_D3DOutputPrimitive::deleteVertexBuffers()
{
}

void P_D3DOutputPrimitive::deleteIndexBuffers()
{
}
