#pragma once

// The pool of device vertex buffers of one adapter. It holds no buffers yet: the device deletes and counts it
// with its own life, and frames report its counts.

class P_D3D;

class P_D3DVertexBufferManager
{
public:
    explicit P_D3DVertexBufferManager(P_D3D* device) : m_device(device) {}
    virtual ~P_D3DVertexBufferManager() = default;
    P_D3DVertexBufferManager(const P_D3DVertexBufferManager&) = delete;
    P_D3DVertexBufferManager& operator=(const P_D3DVertexBufferManager&) = delete;

    int getUsedBufferCount() const { return 0; }
    int getFreeBufferCount() const { return 0; }
    P_D3D* getDevice() const { return m_device; }

private:
    P_D3D* m_device;
};
