#pragma once

// The render driver's part of a texture map (its device texture), created by the driver at the map's first
// validation and deleted with the map.

#include "P_DisplayMode.h"

class P_DriverMap
{
public:
    P_DriverMap() = default;
    virtual ~P_DriverMap() = default;
    P_DriverMap(const P_DriverMap&) = delete;
    P_DriverMap& operator=(const P_DriverMap&) = delete;

    // The format the engine chose for the device texture (the driver may replace it, for compressed images).
    const P_TextureFormat& getTextureFormat() const { return m_textureFormat; }
    void setTextureFormat(const P_TextureFormat& format) { m_textureFormat = format; }

private:
    P_TextureFormat m_textureFormat;
};
