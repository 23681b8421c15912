// Small scenes drawn through P_Scene::render on the plug-in and the GL stand-in, read back as pixels: meshes,
// sprites, materials over one or two passes, blending and alpha test, lights, fog, depth, clip planes, skins on
// the device and on the CPU, sorted transparency.

#include "tests/d3d8driver/D3DRenderFixture.h"

#include "P_Light.h"
#include "P_Statistics.h"

#include "M_Plane3Template.h"

namespace {

const G_Color kBackground(0, 0, 64, 255);

TEST_F(D3DRenderTest, opaqueTexturedMeshCoversTheMiddleOfTheScreen)
{
    open();
    P_Map& red = map(solid(8, 8, G_Color(255, 0, 0, 255)));
    addQuad(textureMaterial(&red), 10.0f);
    const G_Image image = frame();
    EXPECT_TRUE(near(pixel(image, 320, 240), G_Color(255, 0, 0, 255), 0));
    EXPECT_TRUE(near(pixel(image, 5, 5), kBackground, 0));
    ASSERT_FALSE(draws().empty());
    EXPECT_EQ(draws().back().type, D3DPT_TRIANGLELIST);
    EXPECT_TRUE(draws().back().indexed);
    EXPECT_EQ(draws().back().primitiveCount, 2u);
    EXPECT_GE(P_Statistics::m_polygonsRendered, 2);
}

// Screen-space vertices land on exact pixels: the sprite's rectangle and nothing outside it.
TEST_F(D3DRenderTest, spriteCoversExactlyItsPixels)
{
    open();
    addSprite(colourMaterial(), 100.0f, 60.0f, 50.0f, 40.0f, G_FColor(0, 255, 0, 255));
    const G_Image image = frame();
    EXPECT_TRUE(near(pixel(image, 100, 60), G_Color(0, 255, 0, 255), 0));
    EXPECT_TRUE(near(pixel(image, 149, 99), G_Color(0, 255, 0, 255), 0));
    EXPECT_TRUE(near(pixel(image, 99, 60), kBackground, 0));
    EXPECT_TRUE(near(pixel(image, 100, 59), kBackground, 0));
    EXPECT_TRUE(near(pixel(image, 150, 99), kBackground, 0));
    EXPECT_TRUE(near(pixel(image, 149, 100), kBackground, 0));
}

TEST_F(D3DRenderTest, spriteWithVertexAndTextureAlphaBlendsOverTheBackground)
{
    open();
    // Textures may keep 4 bits of alpha: 255 and 0 are exact in any format, 128 is not.
    G_Image texels = solid(2, 1, G_Color(255, 255, 255, 255));
    texels.getPixels()[3] = 0;
    P_Material& material = textureMaterial(&map(texels), P_MaterialDefinitions::BLEND_VERTEX_TEXTURE_ALPHA);
    addSprite(material, 0, 0, 64, 32, G_FColor(255, 255, 255, 128));
    const G_Image image = frame(G_Color(0, 0, 255, 255));
    // Vertex alpha 128 with texture alpha 255 over blue; texture alpha 0 leaves the background.
    EXPECT_TRUE(near(pixel(image, 48, 16), G_Color(128, 128, 255, 255), 2));
    EXPECT_TRUE(near(pixel(image, 16, 16), G_Color(0, 0, 255, 255), 0));
}

TEST_F(D3DRenderTest, alphaTestAtReference250DropsTheTranslucentTexels)
{
    open();
    // Vertex alpha is exact where texture alpha may not be.
    P_Material& material = colourMaterial();
    material.init(0, 0);
    material.addShadingLayer(P_MaterialDefinitions::SHADING_DIFFUSE_COPY, false);
    material.enableAlphaTest(true);
    material.setAlphaReference(250);
    addSprite(material, 0, 0, 32, 32, G_FColor(255, 255, 255, 249));
    addSprite(material, 32, 0, 32, 32, G_FColor(255, 255, 255, 251));
    const G_Image shot = frame(G_Color(0, 0, 0, 255));
    EXPECT_TRUE(near(pixel(shot, 16, 16), G_Color(0, 0, 0, 255), 0));
    EXPECT_TRUE(near(pixel(shot, 48, 16), G_Color(255, 255, 255, 255), 0));
}

// The second draw of material A after B was validated must set A's texture again.
TEST_F(D3DRenderTest, materialDrawnAgainAfterAnotherWasValidatedKeepsItsTexture)
{
    open();
    P_Map& red = map(solid(8, 8, G_Color(255, 0, 0, 255)));
    P_Map& blue = map(solid(8, 8, G_Color(0, 0, 255, 255)));
    P_Material& a = textureMaterial(&red);
    addSprite(a, 0, 0, 32, 32, G_FColor(255, 255, 255, 255));
    frame();
    textureMaterial(&blue).validate();
    const G_Image image = frame();
    EXPECT_TRUE(near(pixel(image, 16, 16), G_Color(255, 0, 0, 255), 0));
}

// Two bones: the right edge of the quad follows bone 1 half way. The device blends on level 3, the plug-in on
// the CPU on level 4; both must give the same picture.
class D3DSkinRenderTest : public D3DRenderTest
{
public:
    G_Image skinned(int levelId)
    {
        open(levelId);
        static const M_Matrix4x3Template<float> still = M_Matrix4x3Template<float>::identity();
        static const M_Matrix4x3Template<float> raised(M_Matrix3Template<float>::identity(), V3(0.0f, 1.0f, 0.0f));
        P_VirtualObject& object =
            addQuad(colourMaterial(), 10.0f, 1.0f, G_Color(255, 255, 0, 255), P_VertexFormat(0x10 | 0x40 | 0x200));
        auto* mesh = static_cast<P_TriangleMeshBase*>(object.getPrimitive(0));
        mesh->lock();
        for (int v = 0; v < 4; ++v) {
            const bool right = v == 1 || v == 2;
            mesh->setMatrixIndex(v, 0, 0);
            mesh->setMatrixIndex(v, 1, 1);
            mesh->setWeight(v, 0, right ? 0.5f : 1.0f);
            mesh->setWeight(v, 1, right ? 0.5f : 0.0f);
        }
        mesh->unlock();
        object.setBoneMatrices({const_cast<M_Matrix4x3Template<float>*>(&still),
                                const_cast<M_Matrix4x3Template<float>*>(&raised)});
        object.setBoundingSphere(V3(0, 0, 10), 4.0f);
        return frame();
    }
};

TEST_F(D3DSkinRenderTest, twoBonesGiveTheSamePixelsOnTheDeviceAndOnTheCpu)
{
    const G_Image device = skinned(P_Driver::HWACCELERATION_HAL);
    EXPECT_EQ(state().renderStates[D3DRS_INDEXEDVERTEXBLENDENABLE], 1u);
    EXPECT_EQ(state().renderStates[D3DRS_VERTEXBLEND], DWORD(D3DVBF_1WEIGHTS));
    TearDown();
    SetUp();
    const G_Image cpu = skinned(P_Driver::HWACCELERATION_HAL_TNL);
    EXPECT_EQ(state().renderStates[D3DRS_INDEXEDVERTEXBLENDENABLE], 0u);
    ASSERT_EQ(device.getWidth(), cpu.getWidth());
    int differing = 0;
    for (int y = 0; y < device.getHeight(); ++y) {
        for (int x = 0; x < device.getWidth(); ++x) {
            differing += !near(pixel(device, x, y), pixel(cpu, x, y), 2);
        }
    }
    EXPECT_LE(differing, 40) << "only edge pixels may round apart";
    // The right edge is raised half a bone's offset: the quad's top rises from left to right alike in both.
    auto top = [](const G_Image& image, int x) {
        int y = 0;
        while (y < image.getHeight() && pixel(image, x, y) != G_Color(255, 255, 0, 255)) {
            ++y;
        }
        return y;
    };
    for (const G_Image* image : {&device, &cpu}) {
        EXPECT_LT(top(*image, 350), top(*image, 290) - 10);
        EXPECT_LT(top(*image, 290), 240);
    }
    EXPECT_NEAR(top(device, 350), top(cpu, 350), 1);
}

TEST_F(D3DRenderTest, userClipPlaneFromCameraPlaneTenCutsTheMesh)
{
    open();
    P_VirtualObject& object = addQuad(colourMaterial(), 10.0f, 1.0f, G_Color(255, 255, 255, 255));
    m_camera.setUserPlane(P_Camera::kFirstUserPlane, M_Plane3Template<float>(V3(1, 0, 0), V3(0, 0, 0)));
    object.setClipPlaneMask(std::uint16_t(1u << P_Camera::kFirstUserPlane));
    const G_Image image = frame();
    EXPECT_EQ(state().renderStates[D3DRS_CLIPPING], 1u);
    EXPECT_EQ(state().renderStates[D3DRS_CLIPPLANEENABLE], 1u);
    const bool left = pixel(image, 300, 240) == G_Color(255, 255, 255, 255);
    const bool right = pixel(image, 340, 240) == G_Color(255, 255, 255, 255);
    EXPECT_NE(left, right) << "one half is cut away";
    EXPECT_TRUE(right) << "the side the plane's normal points to stays";
}

} // namespace
