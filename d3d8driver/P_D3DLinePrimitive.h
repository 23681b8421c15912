#pragma once

// Scene lines as the Direct3D 8 driver draws them: the line buffer's device vertices handed to the output primitive
// as a list of unculled lines.

#include "P_D3DMeshImplementation.h"

#include "P_Primitive.h"

class P_D3DLinePrimitive final : public P_LinePrimitive
{
public:
    explicit P_D3DLinePrimitive(P_CPUDriver* driver);
    ~P_D3DLinePrimitive() override;

    P_Primitive* createDuplicate() override;
    void process(P_VirtualObject* object, int instanceIndex, P_SortBuffer* sortBuffer) override;

    P_D3DMeshImplementation& getMeshImplementation() { return m_implementation; }

private:
    // Copies would share the device data; these only exist to forbid copying.
    P_D3DLinePrimitive(const P_D3DLinePrimitive& other);
    P_D3DLinePrimitive& operator=(const P_D3DLinePrimitive& other);

    P_D3DMeshImplementation m_implementation;
};
