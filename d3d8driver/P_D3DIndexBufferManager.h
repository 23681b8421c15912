#pragma once

// The pool of device index buffers of one adapter. It holds no buffers yet: the device deletes and counts it
// with its own life, and frames report its counts.

class P_D3D;

class P_D3DIndexBufferManager
{
public:
    explicit P_D3DIndexBufferManager(P_D3D* device) : m_device(device) {}
    virtual ~P_D3DIndexBufferManager() = default;
    P_D3DIndexBufferManager(const P_D3DIndexBufferManager&) = delete;
    P_D3DIndexBufferManager& operator=(const P_D3DIndexBufferManager&) = delete;

    int getUsedBufferCount() const { return 0; }
    int getFreeBufferCount() const { return 0; }
    P_D3D* getDevice() const { return m_device; }

private:
    P_D3D* m_device;
};
