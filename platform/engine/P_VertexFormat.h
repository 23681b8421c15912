#pragma once

// The layout of a vertex, triangle, line, particle or index buffer as two 32-bit words shared by the engine and
// the render driver.
//
// format word: bits 0-3 texture-coordinate set count (0..8); 0x10 position; 0x20 normal; 0x40 diffuse;
//              0x80 specular (its alpha is the vertex fog); bits 8-10 bone count (0..4); bits 11+2i, 12+2i the
//              dimension code of set i (0 2D, 1 3D, 2 4D); 0x8000000 position transformed (screen space with
//              1/w), or for index buffers: dynamic.
// usage word:  0x1 dynamic; bits 1-5 vertex-shader vectors per vertex; bits 6-7 components per vector minus
//              one; 0x1000 N-patches; 0x2000 read access; 0x4000 system memory; 0x8000 software processing.

#include <cstdint>

class P_VertexFormat
{
public:
    static constexpr std::uint32_t VF_TEXTURE_SET_MASK = 0xF;
    static constexpr std::uint32_t VF_POSITION = 0x10;
    static constexpr std::uint32_t VF_NORMAL = 0x20;
    static constexpr std::uint32_t VF_DIFFUSE = 0x40;
    static constexpr std::uint32_t VF_SPECULAR = 0x80;
    static constexpr std::uint32_t VF_BONE_MASK = 0x700;
    static constexpr int VF_BONE_SHIFT = 8;
    static constexpr int VF_DIMENSION_SHIFT = 11;
    static constexpr std::uint32_t VF_TRANSFORMED = 0x8000000;

    static constexpr std::uint32_t VF_DYNAMIC = 0x1;
    static constexpr std::uint32_t VF_VSVECTOR_COUNT_MASK = 0x3E;
    static constexpr std::uint32_t VF_VSVECTOR_COMPONENT_MASK = 0xC0;
    static constexpr std::uint32_t VF_NPATCHES = 0x1000;
    static constexpr std::uint32_t VF_READ_ACCESS = 0x2000;
    static constexpr std::uint32_t VF_SYSTEM_MEMORY = 0x4000;
    static constexpr std::uint32_t VF_SOFTWARE = 0x8000;

    constexpr P_VertexFormat() = default;
    constexpr P_VertexFormat(std::uint32_t format) : m_format(format) {} // NOLINT: a format word converts
    constexpr P_VertexFormat(std::uint32_t format, std::uint32_t usage) : m_format(format), m_usage(usage) {}

    // The packed codes of older content: the low eleven bits are the format word's, 0x4000000 is the dynamic
    // usage bit; every texture set is 2D; other bits are ignored.
    static P_VertexFormat constructFromOldVertexFormat(std::uint32_t code);

    // A strict order on (format, usage), for maps keyed by format.
    static bool less(const P_VertexFormat& a, const P_VertexFormat& b)
    {
        return a.m_format != b.m_format ? a.m_format < b.m_format : a.m_usage < b.m_usage;
    }
    bool operator<(const P_VertexFormat& b) const { return less(*this, b); }
    bool operator==(const P_VertexFormat& b) const { return m_format == b.m_format && m_usage == b.m_usage; }
    bool operator!=(const P_VertexFormat& b) const { return !(*this == b); }

    P_VertexFormat& operator|=(const P_VertexFormat& b)
    {
        m_format |= b.m_format;
        m_usage |= b.m_usage;
        return *this;
    }
    P_VertexFormat operator&(const P_VertexFormat& mask) const
    {
        return {m_format & mask.m_format, m_usage & mask.m_usage};
    }

    std::uint32_t getFormat() const { return m_format; }
    std::uint32_t getUsage() const { return m_usage; }
    void setFormat(std::uint32_t format) { m_format = format; }
    void setUsage(std::uint32_t usage) { m_usage = usage; }

    int getTextureSetCount() const { return static_cast<int>(m_format & VF_TEXTURE_SET_MASK); }
    void setTextureSetCount(int count);
    // 2, 3 or 4 floats per coordinate of set i (a dimension code of 3 counts as 0 floats).
    int getTextureSetDimension(int set) const;
    void setTextureSetDimension(int set, int floats);
    int getBoneCount() const { return static_cast<int>((m_format & VF_BONE_MASK) >> VF_BONE_SHIFT); }
    void setBoneCount(int count);
    bool hasPosition() const { return (m_format & VF_POSITION) != 0; }
    bool hasNormal() const { return (m_format & VF_NORMAL) != 0; }
    bool hasDiffuse() const { return (m_format & VF_DIFFUSE) != 0; }
    bool hasSpecular() const { return (m_format & VF_SPECULAR) != 0; }
    bool isTransformed() const { return (m_format & VF_TRANSFORMED) != 0; }
    bool isDynamic() const { return (m_usage & VF_DYNAMIC) != 0; }
    int getVSVectorCount() const { return static_cast<int>((m_usage & VF_VSVECTOR_COUNT_MASK) >> 1); }
    int getVSVectorComponents() const { return static_cast<int>((m_usage & VF_VSVECTOR_COMPONENT_MASK) >> 6) + 1; }

private:
    std::uint32_t m_format = 0;
    std::uint32_t m_usage = 0;
};
