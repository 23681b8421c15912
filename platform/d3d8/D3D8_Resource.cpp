/*
 * Keeps the device's video memory count in step with what tracked resources hold: m_resident
 * records whether the bytes are charged, so eviction followed by destruction gives them back once.
 * Default-pool bytes are charged at construction, managed ones on first use. Orphaning clears the
 * device pointer, after which neither residency calls nor the destructor touch the device.
 */
#include "D3D8_Resource.h"

#include "D3D8_Device.h"

#include <atomic>

namespace {
std::uint64_t nextSerial()
{
    static std::atomic<std::uint64_t> serial{0};
    // Incremented before returning, so the first serial is 1.
    return ++serial;
}
} // namespace

D3D8_Resource::D3D8_Resource(D3D8_Device* device, D3DPOOL pool, DWORD usage, std::uint64_t videoBytes, bool track)
    : m_device(device), m_pool(pool), m_usage(usage), m_videoBytes(videoBytes), m_serial(nextSerial()),
      m_tracked(track && device)
{
    if (!m_tracked)
        return;
    m_device->registerResource(*this);
    if (m_pool == D3DPOOL_DEFAULT) {
        m_resident = true;
        m_device->accountVideoMemory(std::int64_t(m_videoBytes));
    }
}

D3D8_Resource::~D3D8_Resource()
{
    if (!m_tracked || !m_device)
        return;
    if (m_resident)
        m_device->accountVideoMemory(-std::int64_t(m_videoBytes));
    m_device->unregisterResource(*this);
}

void D3D8_Resource::makeResident(std::uint64_t frame)
{
    m_lastUse = frame;
    if (!m_tracked || !m_device || m_resident || m_pool != D3DPOOL_MANAGED)
        return;
    // Room is made before these bytes are charged and before m_resident is set.
    m_device->makeRoomFor(m_videoBytes, this);
    m_device->accountVideoMemory(std::int64_t(m_videoBytes));
    m_resident = true;
}

void D3D8_Resource::evict()
{
    if (!m_tracked || !m_device || !m_resident || m_pool != D3DPOOL_MANAGED)
        return;
    dropVideoCopy();
    m_device->accountVideoMemory(-std::int64_t(m_videoBytes));
    m_resident = false;
}

void D3D8_Resource::orphan()
{
    dropVideoCopy();
    m_device = nullptr;
    m_resident = false;
}

void D3D8_Resource::contentChanging()
{
    ++m_contentVersion;
    if (m_device)
        m_device->resourceChanging();
}
