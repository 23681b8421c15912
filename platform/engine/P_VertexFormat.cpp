/*
 * Packs and unpacks fields of the format word; each setter clears its own bits before inserting
 * the new value, so neighbouring fields survive.
 */
#include "P_VertexFormat.h"

P_VertexFormat P_VertexFormat::constructFromOldVertexFormat(std::uint32_t code)
{
    return {code & 0x7FFu, (code & 0x4000000u) ? VF_DYNAMIC : 0u};
}

void P_VertexFormat::setTextureSetCount(int count)
{
    m_format = (m_format & ~VF_TEXTURE_SET_MASK) | (static_cast<std::uint32_t>(count) & VF_TEXTURE_SET_MASK);
}

int P_VertexFormat::getTextureSetDimension(int set) const
{
    // Set 1 sits at shift 11 + 2 * 1 = 13, so its code is bits 13 and 14.
    switch ((m_format >> (VF_DIMENSION_SHIFT + 2 * set)) & 3) {
    case 0:
        return 2;
    case 1:
        return 3;
    case 2:
        return 4;
    default:
        return 0;
    }
}

void P_VertexFormat::setTextureSetDimension(int set, int floats)
{
    const int shift = VF_DIMENSION_SHIFT + 2 * set;
    // Anything but 3 or 4 floats is stored as code 0 and reads back as 2.
    const std::uint32_t code = floats == 3 ? 1u : (floats == 4 ? 2u : 0u);
    m_format = (m_format & ~(3u << shift)) | (code << shift);
}

void P_VertexFormat::setBoneCount(int count)
{
    // The mask drops excess bits: a count of 9 is stored as 1.
    m_format = (m_format & ~VF_BONE_MASK) | ((static_cast<std::uint32_t>(count) << VF_BONE_SHIFT) & VF_BONE_MASK);
}
