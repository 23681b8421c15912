#pragma once

// What every device child shares: the device that made it, its pool and usage, and the video memory it takes
// from the device's budget. Default-pool resources hold their bytes from creation on; managed ones only while
// resident (after PreLoad or a draw that uses them) and the resource manager may evict them; system-memory
// resources never count. When the device goes away first, the resource is orphaned: it keeps its memory copy
// and can still be locked and released, but draws nowhere.

#include "d3d8.h"

#include <cstdint>

class D3D8_Device;

class D3D8_Resource
{
public:
    D3D8_Resource(const D3D8_Resource&) = delete;
    D3D8_Resource& operator=(const D3D8_Resource&) = delete;

    D3D8_Device* device() const { return m_device; } // null once orphaned
    D3DPOOL pool() const { return m_pool; }
    DWORD usage() const { return m_usage; }
    std::uint64_t videoBytes() const { return m_videoBytes; }
    bool resident() const { return m_resident; }
    std::uint64_t lastUse() const { return m_lastUse; }
    // A number no other resource of the process has had, and how often the content has changed: together they
    // tell a frame whether what it reads is what the frame before read.
    std::uint64_t serial() const { return m_serial; }
    std::uint64_t contentVersion() const { return m_contentVersion; }
    // The content is about to change (a writing lock) or has changed (its unlock).
    void contentChanging();
    void contentChanged() { ++m_contentVersion; }

    // Called by the device: a managed resource comes into video memory, or leaves it (its video copy is dropped
    // and rebuilt from the memory copy on the next use).
    void makeResident(std::uint64_t frame);
    void evict();
    void orphan();

protected:
    // `track` registers the resource with the device (for Reset's check, the budget and eviction); level
    // surfaces of a texture are covered by their texture and pass false.
    D3D8_Resource(D3D8_Device* device, D3DPOOL pool, DWORD usage, std::uint64_t videoBytes, bool track);
    virtual ~D3D8_Resource();

    virtual void dropVideoCopy() {}

private:
    D3D8_Device* m_device;
    D3DPOOL m_pool;
    DWORD m_usage;
    std::uint64_t m_videoBytes;
    std::uint64_t m_lastUse = 0;
    std::uint64_t m_serial;
    std::uint64_t m_contentVersion = 0;
    bool m_tracked;
    bool m_resident = false;
};
