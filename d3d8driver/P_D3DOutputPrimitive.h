#pragma once

// The driver's drawing record of one primitive instance for one frame. For now it holds no buffers and draws
// nothing: the engine's render uses whatever record it gets, so it must exist.

#include "P_OutputPrimitive.h"

class P_D3D;

class P_D3DOutputPrimitive final : public P_OutputPrimitive
{
public:
    explicit P_D3DOutputPrimitive(P_D3D* device) : m_device(device) {}

    void render(std::ov<int>* triangles) override;
    bool containsData() override { return false; }

    // Release the device buffers every output primitive shares, before the device goes.
    static void deleteVertexBuffers();
    static void deleteIndexBuffers();

    P_D3D* getDevice() const { return m_device; }

private:
    P_D3D* m_device;
};
