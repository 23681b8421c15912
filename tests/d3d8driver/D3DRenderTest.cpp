// Small scenes drawn through P_Scene::render on the plug-in and the GL stand-in, read back as pixels: meshes,
// sprites, materials over one or two passes, blending and alpha test, lights, fog, depth, clip planes, skins on
// the device and on the CPU, sorted transparency.

#include "tests/d3d8driver/D3DRenderFixture.h"

#include "P_Font.h"
#include "P_Light.h"
#include "P_Statistics.h"
#include "P_Text.h"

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

// A line of text in the sample font: glyph quads in screen space, one texel to a pixel at 640 x 480, drawn
// inside the text's measured box and nowhere else.
TEST_F(D3DRenderTest, aLineOfTextInTheSampleFontLandsInsideItsBox)
{
    open();
    P_Font font(DF_CONTENT_DIR "/data/Fonts/Font.tga");
    P_Text text(&font, 2);
    text.setPosition(100.0f, 60.0f);
    text.setColor(255, 255, 255, 255);
    text.print("Hello");
    text.addTo(&m_scene);
    const M_Vector2Template<float> size = text.getViewportSize();
    const G_Image image = frame(G_Color(0, 0, 0, 255));
    text.remove();
    int inside = 0, outside = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 400; ++x) {
            if (pixel(image, x, y) == G_Color(0, 0, 0, 255)) {
                continue;
            }
            const bool in = x >= 100 && x < 100 + int(size.x) && y >= 60 && y < 60 + int(size.y);
            (in ? inside : outside)++;
        }
    }
    EXPECT_GT(inside, 20) << "the glyphs are drawn";
    EXPECT_EQ(outside, 0) << "and nothing beside them";
    EXPECT_EQ(pixel(image, 99, 60), G_Color(0, 0, 0, 255));
}

// The text's colour multiplies the glyphs' white in the one pass their blending allows: every pixel of a coloured
// text is its colour scaled by the glyph's coverage, never whiter, and the brightest is the colour times the
// brightest pixel of the same text in white.
TEST_F(D3DRenderTest, aTextReadsBackInItsColour)
{
    open();
    P_Font font(DF_CONTENT_DIR "/data/Fonts/Font.tga");
    const G_Color colours[] = {G_Color(255, 255, 255, 255), G_Color(255, 128, 0, 255), G_Color(64, 200, 255, 255)};
    std::vector<std::unique_ptr<P_Text>> texts;
    for (int i = 0; i < 3; ++i) {
        texts.push_back(std::make_unique<P_Text>(&font, 2));
        texts[i]->setPosition(100.0f, 60.0f + 40.0f * float(i));
        texts[i]->setColor(colours[i].r, colours[i].g, colours[i].b, 255);
        texts[i]->print("Hello");
        texts[i]->addTo(&m_scene);
    }
    const G_Image image = frame(G_Color(0, 0, 0, 255));
    int white = 0;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        texts[i]->remove();
        const G_Color want = colours[i];
        const int wantStrongest = std::max({int(want.r), int(want.g), int(want.b)});
        int lit = 0, offHue = 0, brightest = 0;
        G_Color brightestPixel(0, 0, 0, 255);
        for (int y = 60 + 40 * i; y < 90 + 40 * i; ++y) {
            for (int x = 100; x < 300; ++x) {
                const G_Color p = pixel(image, x, y);
                const int strongest = std::max({int(p.r), int(p.g), int(p.b)});
                if (strongest == 0) {
                    continue;
                }
                ++lit;
                const int got[3] = {p.r, p.g, p.b}, wanted[3] = {want.r, want.g, want.b};
                for (int c = 0; c < 3; ++c) {
                    offHue += std::abs(got[c] * wantStrongest - wanted[c] * strongest) > 2 * wantStrongest;
                }
                if (strongest > brightest) {
                    brightest = strongest;
                    brightestPixel = p;
                }
            }
        }
        EXPECT_GT(lit, 20) << "the glyphs are drawn";
        EXPECT_EQ(offHue, 0) << "every pixel is the colour, dimmed";
        if (i == 0) {
            white = brightest;
            EXPECT_GT(white, 127) << "solid glyphs";
        } else {
            const G_Color scaled(want.r * white / 255, want.g * white / 255, want.b * white / 255, 255);
            EXPECT_TRUE(near(brightestPixel, scaled, 2)) << "as bright as the white text";
        }
    }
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
        object.setBoneMatrices(
            {const_cast<M_Matrix4x3Template<float>*>(&still), const_cast<M_Matrix4x3Template<float>*>(&raised)});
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

// Red times grey: in one pass with two stages, or in two passes blended with the frame buffer.
class D3DTwoLayerTest : public D3DRenderTest
{
public:
    G_Color twoLayers(bool oneStage)
    {
        if (oneStage) {
            D3D8_Test::setCapsAdjuster([](D3DCAPS8& caps, UINT) {
                caps.MaxTextureBlendStages = 1;
                caps.MaxSimultaneousTextures = 1;
            });
        }
        open();
        m_materials.push_back(std::make_unique<P_Material>());
        P_Material& material = *m_materials.back();
        material.init(2, 1);
        material.addTextureLayer(0, 0, P_MaterialDefinitions::BLEND_OPAQUE, P_MaterialDefinitions::FILTER_POINT_NONE,
                                 P_MaterialDefinitions::ADDRESS_CLAMP);
        material.addTextureLayer(1, 0, P_MaterialDefinitions::BLEND_MULTIPLICATIVE,
                                 P_MaterialDefinitions::FILTER_POINT_NONE, P_MaterialDefinitions::ADDRESS_CLAMP);
        material.setTexture(0, &map(solid(8, 8, G_Color(255, 255, 0, 255))));
        material.setTexture(1, &map(solid(8, 8, G_Color(255, 0, 255, 255))));
        material.enableLighting(false);
        material.setBackfaceCullingMode(0);
        addQuad(material, 10.0f);
        const G_Image image = frame();
        EXPECT_EQ(material.getMaterialInfo()->m_passCount, oneStage ? 2 : 1);
        return pixel(image, 320, 240);
    }
};

TEST_F(D3DTwoLayerTest, oneAndTwoPassesGiveTheSameColour)
{
    const G_Color onePass = twoLayers(false);
    TearDown();
    SetUp();
    const G_Color twoPasses = twoLayers(true);
    EXPECT_TRUE(near(onePass, G_Color(255, 0, 0, 255), 0));
    EXPECT_TRUE(near(twoPasses, onePass, 0));
}

// A white lit quad facing the camera, with the scene's ambient black: only the light shows it.
struct LightCase
{
    const char* name;
    int kind; // 0 directional, 1 point, 2 spot
    bool zeroDirection;
    int minimum, maximum; // of the red channel in the middle
};

class D3DLitRenderTest : public D3DRenderTest, public ::testing::WithParamInterface<LightCase>
{
};

TEST_P(D3DLitRenderTest, aLightShowsTheMesh)
{
    const LightCase& c = GetParam();
    open();
    P_Material& material = colourMaterial();
    material.enableLighting(true);
    addQuad(material, 10.0f, 1.0f, G_Color(255, 255, 255, 255), P_VertexFormat(0x10 | 0x20));
    auto* mesh = static_cast<P_TriangleMeshBase*>(m_objects.back()->getPrimitive(0));
    mesh->lock();
    for (int v = 0; v < 4; ++v) {
        mesh->setVertexNormal(v, {0, 0, -1});
    }
    mesh->unlock();
    std::unique_ptr<P_VirtualLight> light;
    if (c.kind == 0) {
        light = std::make_unique<P_DirectionalLight>();
        if (c.zeroDirection) {
            light->setRotation(M_Matrix3Template<float>(1, 0, 0, 0, 1, 0, 0, 0, 0));
        }
    } else if (c.kind == 1) {
        auto point = std::make_unique<P_PointLight>();
        point->setFalloffRange(100.0f);
        light = std::move(point);
    } else {
        auto spot = std::make_unique<P_SpotLight>();
        spot->setFalloffRange(100.0f);
        spot->setHotspotAngle(0.5f);
        spot->setFalloffAngle(1.0f);
        light = std::move(spot);
    }
    light->setPosition(V3(0, 0, 5));
    light->setColor(255, 255, 255, 255);
    light->addTo(&m_scene);
    const G_Image image = frame(G_Color(0, 0, 0, 255));
    const G_Color middle = pixel(image, 320, 240);
    EXPECT_GE(middle.r, c.minimum);
    EXPECT_LE(middle.r, c.maximum);
    m_objects.clear();
}

INSTANTIATE_TEST_SUITE_P(Lights, D3DLitRenderTest,
                         ::testing::Values(LightCase{"directional", 0, false, 250, 255},
                                           LightCase{"zeroDirection", 0, true, 0, 0},
                                           LightCase{"point", 1, false, 200, 255},
                                           LightCase{"spot", 2, false, 200, 255}),
                         [](const ::testing::TestParamInfo<LightCase>& info) { return std::string(info.param.name); });

TEST_F(D3DRenderTest, linearVertexFogMixesHalfWayAtTheMiddleOfItsRange)
{
    open();
    P_Material::setDefaultFogSource(P_MaterialDefinitions::FOG_LINEAR);
    P_Material& material = colourMaterial();
    P_Material::setDefaultFogSource(P_MaterialDefinitions::FOG_NONE);
    material.enableFogging(true);
    material.setFogColor(G_FColor(255, 0, 0, 255));
    m_scene.setFogStart(5.0f);
    m_scene.setFogEnd(15.0f);
    addQuad(material, 10.0f);
    const G_Image image = frame();
    const G_Color middle = pixel(image, 320, 240);
    EXPECT_EQ(state().renderStates[D3DRS_FOGVERTEXMODE], DWORD(D3DFOG_LINEAR));
    EXPECT_NEAR(middle.r, 255, 2);
    EXPECT_NEAR(middle.g, 128, 8);
    EXPECT_NEAR(middle.b, 128, 8);
}

// The near quad comes first in the tree. Tested but not written (mode 1), it lets the far quad cover it; tested
// and written (mode 3), it hides the far one.
TEST_F(D3DRenderTest, depthModesOneAndThree)
{
    open();
    P_Material& nearMaterial = colourMaterial();
    P_Material& farMaterial = colourMaterial();
    addQuad(nearMaterial, 10.0f, 1.0f, G_Color(255, 0, 0, 255));
    addQuad(farMaterial, 20.0f, 4.0f, G_Color(0, 255, 0, 255));
    nearMaterial.setDepthBufferMode(1);
    EXPECT_TRUE(near(pixel(frame(), 320, 240), G_Color(0, 255, 0, 255), 0));
    nearMaterial.setDepthBufferMode(3);
    EXPECT_TRUE(near(pixel(frame(), 320, 240), G_Color(255, 0, 0, 255), 0));
}

} // namespace
