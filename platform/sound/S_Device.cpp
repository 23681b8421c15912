#include "S_Device.h"

S_Device::S_Device(const char* name, bool nullDevice) : m_name(name ? name : ""), m_nullDevice(nullDevice)
{
    // A stable identifier from the name (FNV-1a), so one output keeps its GUID from run to run.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : m_name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    m_guid.data1 = static_cast<std::uint32_t>(hash >> 32);
    m_guid.data2 = static_cast<std::uint16_t>(hash >> 16);
    m_guid.data3 = static_cast<std::uint16_t>(hash);
    for (int i = 0; i < 8; ++i)
        m_guid.data4[i] = static_cast<std::uint8_t>(hash >> (8 * i));
}

const S_GUID* S_Device::getNullDeviceGUID()
{
    static const S_GUID nullGuid{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
    return &nullGuid;
}
