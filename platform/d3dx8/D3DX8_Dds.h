#pragma once

// Reads a DDS file in memory: the magic "DDS ", a 124-byte surface description, then the pixel data from byte
// 128, face by face (cube maps) and level by level. Every level of the first face (or slice) is checked to lie
// inside the data, so a short or lying file is refused instead of read past its end.

#include <d3d8types.h>

#include <cstddef>
#include <optional>
#include <vector>

struct D3DX8_DdsLevel
{
    UINT width;
    UINT height;
    UINT pitch;       // bytes from one row of pixels (or of blocks) to the next
    const BYTE* bits; // inside the file data
};

struct D3DX8_DdsImage
{
    UINT width;
    UINT height;
    UINT depth;     // 1 unless a volume
    UINT mipLevels; // at least 1
    D3DFORMAT format;
    D3DRESOURCETYPE resourceType;       // texture, cube texture or volume texture
    std::vector<D3DX8_DdsLevel> levels; // of the first face, or the first slice of each level of a volume
};

class D3DX8_Dds final
{
public:
    D3DX8_Dds() = delete;

    static constexpr std::size_t kHeaderBytes = 128;

    // Null for anything that is not a complete DDS file of a format D3DX reads.
    static std::optional<D3DX8_DdsImage> parse(const void* data, std::size_t size);
};
