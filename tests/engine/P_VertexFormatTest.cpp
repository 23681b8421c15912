/*
 * Pins down the bit layout of a vertex format: how an old one-word code splits into a format word
 * and a usage word, how the accessors pack fields, and how formats are ordered.
 */
#include "P_VertexFormat.h"

#include <gtest/gtest.h>

namespace {

struct OldCode
{
    const char* name;
    std::uint32_t code;
    std::uint32_t format;
    std::uint32_t usage;
};

// In 0x4000051 the bit 0x4000000 leaves the format word and turns into VF_DYNAMIC; 0x10000312
// keeps 0x312 and loses the rest.
constexpr OldCode kOldCodes[] = {
    {"position and normal", 0x30, 0x30, 0},
    {"position, normal, diffuse and two sets", 0x72, 0x72, 0},
    {"dynamic position, diffuse and one set", 0x4000051, 0x51, P_VertexFormat::VF_DYNAMIC},
    {"one set (index buffers)", 1, 1, 0},
    {"bones kept, other high bits dropped", 0x10000312, 0x312, 0},
};

TEST(PVertexFormatTest, oldCodesMapToTheTwoWords)
{
    for (const OldCode& row : kOldCodes) {
        SCOPED_TRACE(row.name);
        const P_VertexFormat f = P_VertexFormat::constructFromOldVertexFormat(row.code);
        EXPECT_EQ(f.getFormat(), row.format);
        EXPECT_EQ(f.getUsage(), row.usage);
    }
}

TEST(PVertexFormatTest, fieldsReadAndWriteTheirBits)
{
    P_VertexFormat f(0x70 | 2);
    f.setBoneCount(3);
    f.setTextureSetDimension(1, 3);
    EXPECT_EQ(f.getTextureSetCount(), 2);
    EXPECT_EQ(f.getBoneCount(), 3);
    EXPECT_EQ(f.getTextureSetDimension(0), 2);
    EXPECT_EQ(f.getTextureSetDimension(1), 3);
    // Dimension 2 is stored as zero bits, so only set 1 with dimension 3 adds bit 13; the word is
    // 0x2372.
    EXPECT_EQ(f.getFormat(), 0x70u | 2u | 0x300u | (1u << 13));
    EXPECT_TRUE(f.hasPosition() && f.hasNormal() && f.hasDiffuse());
    EXPECT_FALSE(f.hasSpecular());

    // The component count is stored less one: 2 reads back as 3.
    P_VertexFormat shader(0x10, 0x1 | (4 << 1) | (2 << 6));
    EXPECT_TRUE(shader.isDynamic());
    EXPECT_EQ(shader.getVSVectorCount(), 4);
    EXPECT_EQ(shader.getVSVectorComponents(), 3);

    f |= P_VertexFormat(0x80, P_VertexFormat::VF_READ_ACCESS);
    EXPECT_TRUE(f.hasSpecular());
    EXPECT_EQ(f.getUsage(), P_VertexFormat::VF_READ_ACCESS);
}

TEST(PVertexFormatTest, lessOrdersByFormatThenUsage)
{
    const P_VertexFormat a(0x10, 5), b(0x10, 6), c(0x11, 0);
    EXPECT_TRUE(P_VertexFormat::less(a, b));
    // Format decides first: 0x10 sorts before 0x11 although usage 6 exceeds 0.
    EXPECT_TRUE(P_VertexFormat::less(b, c));
    EXPECT_FALSE(P_VertexFormat::less(b, a));
    EXPECT_FALSE(P_VertexFormat::less(a, a));
    EXPECT_EQ(a, P_VertexFormat(0x10, 5));
}

} // namespace
