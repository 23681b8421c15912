// Materials with shaders drawn through P_Scene::render, the plug-in and the stand-in: the output primitive hands
// the vertex shader world x view x projection in c0 to c3 and the instance's own constants after them, on the
// hardware and on the software handle, and falls back to the vertex format when the handle it wants is 0.

#include "tests/d3d8driver/D3DRenderFixture.h"

#include "P_D3DShader.h"

#include "P_Scene.h"

#include <cstring>

namespace {

// The transform the fixed-function pipeline would do, and the vertex colour times c4.
constexpr const char* kTransformAndTint = "vs.1.1\n"
                                          "m4x4 oPos, v0, c0\n"
                                          "mul oD0, v1, c4\n";

class D3DShaderRenderTest : public D3DRenderTest
{
protected:
    P_Material& shaded(const char* vertexSource, const char* pixelSource = nullptr)
    {
        P_Material& m = colourMaterial();
        m.setVertexShaderSource(vertexSource, kFormat);
        if (pixelSource) {
            m.setPixelShaderSource(pixelSource);
        }
        return m;
    }

    // A quad whose instance carries c4.
    P_VirtualObject& tintedQuad(P_Material& material, const float (&tint)[4])
    {
        P_VirtualObject& object = addQuad(material, 10.0f, 1.0f, G_Color(255, 255, 255, 255), kFormat);
        P_PrimitiveInstance* instance = object.getPrimitiveInstance(0);
        instance->setVertexShaderConstantCount(5);
        std::memcpy(instance->accessVertexShaderConstants() + 16, tint, sizeof tint);
        return object;
    }

    // The pixels that are not the background, as a mask.
    static std::vector<bool> drawn(const G_Image& image)
    {
        std::vector<bool> mask;
        for (int y = 0; y < image.getHeight(); ++y) {
            for (int x = 0; x < image.getWidth(); ++x) {
                mask.push_back(pixel(image, x, y) != G_Color(0, 0, 64, 255));
            }
        }
        return mask;
    }

    static constexpr std::uint32_t kFormat = 0x10 | 0x40 | 1; // position, diffuse, one set
};

class D3DShaderLevelTest : public D3DShaderRenderTest, public ::testing::WithParamInterface<int>
{
};

// The shader's quad covers exactly the pixels of the same quad drawn without it, in c4's colour, with hardware
// vertex processing (level 4, the hardware handle) and with software vertex processing (level 3).
TEST_P(D3DShaderLevelTest, aMaterialsVertexShaderDrawsTheMeshWhereTheFixedPipelineWould)
{
    open(GetParam());
    addQuad(colourMaterial(), 10.0f);
    const std::vector<bool> fixed = drawn(frame());
    m_objects.clear();
    const float tint[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    P_VirtualObject& quad = tintedQuad(shaded(kTransformAndTint), tint);
    const G_Image image = frame();
    EXPECT_EQ(drawn(image), fixed) << "the same pixels";
    EXPECT_TRUE(near(pixel(image, 320, 240), G_Color(51, 102, 153, 255), 0));
    ASSERT_FALSE(draws().empty());
    EXPECT_EQ(draws().back().vertexShader & 1, 1u) << "drawn through the shader's handle";
    EXPECT_EQ(quad.getPrimitiveInstance(0)->getVertexShaderConstantCount(), 5) << "c4 kept";
}

INSTANTIATE_TEST_SUITE_P(Levels, D3DShaderLevelTest,
                         ::testing::Values(int(P_Driver::HWACCELERATION_HAL_TNL), int(P_Driver::HWACCELERATION_HAL)));

TEST_F(D3DShaderRenderTest, aPixelShaderColoursTheMaterialsPixels)
{
    open();
    const float tint[4] = {1, 1, 1, 1};
    tintedQuad(shaded(kTransformAndTint, "ps.1.1\ndef c0, 1, 0.5, 0, 1\nmul r0, v0, c0\n"), tint);
    EXPECT_TRUE(near(pixel(frame(), 320, 240), G_Color(255, 128, 0, 255), 1));
}

// Under software processing the output primitive wants the software handle; without one it draws by the vertex
// buffer's format through the fixed pipeline (the vertex colour, white, untinted).
TEST_F(D3DShaderRenderTest, aZeroSoftwareHandleFallsBackToTheVertexFormat)
{
    open(P_Driver::HWACCELERATION_HAL);
    const float tint[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    P_Material& material = shaded(kTransformAndTint);
    tintedQuad(material, tint);
    material.validate();
    auto* shader = static_cast<P_D3DVertexShader*>(material.getDeviceVertexShader());
    ASSERT_NE(shader, nullptr);
    const DWORD handle = shader->m_softwareHandle;
    shader->m_softwareHandle = 0;
    const G_Image image = frame();
    shader->m_softwareHandle = handle;
    EXPECT_TRUE(near(pixel(image, 320, 240), G_Color(255, 255, 255, 255), 0));
    ASSERT_FALSE(draws().empty());
    EXPECT_EQ(draws().back().vertexShader & 1, 0u) << "a vertex format";
}

// A source that does not assemble fails the material's validation with the assembler's line.
TEST_F(D3DShaderRenderTest, aMaterialWithABrokenShaderFailsItsValidation)
{
    open();
    P_Material& material = shaded("vs.1.1\nm4x4 oPos, v0, c0\nmov oD0, v9\nmov oT0, v8x\n");
    EXPECT_EQ(messageOf<P_DriverException_Failed>([&] { material.validate(); }),
              "Vertex shader error: line 4: bad register 'v8x'");
    EXPECT_EQ(material.getDeviceVertexShader(), nullptr);
}
} // namespace
