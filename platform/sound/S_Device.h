#pragma once

// An output device of the sound library, found by walking S_Listener::getFirstDevice / getNextDevice. The
// first device of the walk is the null device: it accepts every call and plays nothing. Devices live as long
// as the library; the walk lists the system's outputs once, at its first call.

#include "O_String.h"

#include <cstdint>

struct S_GUID
{
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};

class S_Device final
{
public:
    // A system output of that name; nullDevice makes the null device instead.
    S_Device(const char* name, bool nullDevice);
    S_Device(const S_Device&) = delete;
    S_Device& operator=(const S_Device&) = delete;

    // The null device answers the very object getNullDeviceGUID answers; callers compare the addresses.
    const S_GUID* getGUID() const { return m_nullDevice ? getNullDeviceGUID() : &m_guid; }
    static const S_GUID* getNullDeviceGUID();

    // The system's name of the output ("" for the null device).
    const char* getName() const { return m_name.c_str(); }
    bool isNullDevice() const { return m_nullDevice; }

private:
    std::os m_name;
    bool m_nullDevice;
    S_GUID m_guid{};
};
