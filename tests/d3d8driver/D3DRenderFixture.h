#pragma once

// Scenes drawn through the engine's P_Scene::render, the plug-in and the GL stand-in, headless: a driver opened
// at a chosen acceleration level on a 640 x 480 window, small meshes, sprites and materials, and the front
// buffer read back through the engine after each frame. The stand-in records the draw calls.

#include "tests/d3d8driver/D3DDriverFixture.h"

#include "P_Camera.h"
#include "P_Map.h"
#include "P_Material.h"
#include "P_Primitive.h"
#include "P_PrimitiveInstance.h"
#include "P_Scene.h"
#include "P_Sprite.h"
#include "P_VirtualObject.h"

#include "G_Color.h"
#include "G_Image.h"

#include <memory>
#include <new>
#include <vector>

class D3DRenderTest : public D3DDriverTest
{
protected:
    using V3 = M_Vector3Template<float>;

    void TearDown() override
    {
        m_objects.clear();
        // The scene's own line object is the plug-in's: a fresh scene, before the plug-in is unloaded.
        m_scene.~P_Scene();
        new (&m_scene) P_Scene();
        m_materials.clear();
        m_maps.clear();
        D3DDriverTest::TearDown();
    }

    // The first driver at that level with a 640 x 480 window mode; the CPU driver initialised.
    P_D3D& open(int levelId = P_Driver::HWACCELERATION_HAL_TNL)
    {
        load();
        P_D3D* driver = firstDriver();
        EXPECT_NE(driver, nullptr);
        driver->init(level(*driver, levelId));
        m_window = D3D8_Test::createWindow(0, 0, 640, 480);
        driver->setWindowMode(m_window, 640, 480, nullptr, false, P_DisplayMode::MULTISAMPLE_NONE, true);
        P_CPUDriver::getD3DCPUDriver()->init();
        m_driver = driver;
        D3D8_Test::recordDrawCalls(driver->getD3DDevice(), true);
        return *driver;
    }

    IDirect3DDevice8* device() const { return m_driver->getD3DDevice(); }
    const D3D8_DeviceState& state() const { return D3D8_Test::state(device()); }
    const std::vector<D3D8_DrawCall>& draws() const { return D3D8_Test::drawCalls(device()); }

    static G_Image solid(int width, int height, G_Color colour)
    {
        G_Image image(width, height);
        for (int i = 0; i < width * height; ++i) {
            unsigned char* p = image.getPixels() + i * 4;
            p[0] = colour.b, p[1] = colour.g, p[2] = colour.r, p[3] = colour.a;
        }
        return image;
    }

    P_Map& map(const G_Image& image)
    {
        m_maps.push_back(std::make_unique<P_Map>(image, nullptr));
        return *m_maps.back();
    }

    // Vertex colour only, unlit, no culling.
    P_Material& colourMaterial()
    {
        m_materials.push_back(std::make_unique<P_Material>());
        P_Material& m = *m_materials.back();
        m.addShadingLayer(P_MaterialDefinitions::SHADING_DIFFUSE_COPY, false);
        m.enableLighting(false);
        m.enableFogging(false);
        m.setBackfaceCullingMode(0);
        return m;
    }

    // One texture, drawn as it is (point filter, clamped), unlit, no culling.
    P_Material& textureMaterial(P_Map* texture,
                                P_MaterialDefinitions::BLENDING_MODE blending = P_MaterialDefinitions::BLEND_OPAQUE)
    {
        m_materials.push_back(std::make_unique<P_Material>());
        P_Material& m = *m_materials.back();
        m.init(1, 1);
        m.addTextureLayer(0, 0, blending, P_MaterialDefinitions::FILTER_POINT_NONE,
                          P_MaterialDefinitions::ADDRESS_CLAMP);
        m.setTexture(0, texture);
        m.enableLighting(false);
        m.enableFogging(false);
        m.setBackfaceCullingMode(0);
        return m;
    }

    // A square of side 2 x half facing the default camera at depth z, two triangles, in the given format; every
    // vertex gets the colour and the corner's texture coordinates when the format has them.
    P_VirtualObject& addQuad(P_Material& material, float z, float half = 1.0f,
                             G_Color colour = G_Color(255, 255, 255, 255),
                             P_VertexFormat format = P_VertexFormat(0x10 | 0x40 | 1), const V3& at = V3(0, 0, 0))
    {
        auto object = std::make_unique<P_VirtualObject>(1);
        P_TriangleMeshBase* mesh = format.getBoneCount() > 0
                                       ? static_cast<P_TriangleMeshBase*>(object->createSkinMesh(0, &material, format))
                                       : object->createTriangleMesh(0, &material, format);
        mesh->allocate(2, 4, false);
        mesh->lock();
        const V3 corners[4] = {{-half, -half, z}, {half, -half, z}, {half, half, z}, {-half, half, z}};
        const M_Vector2Template<float> uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        for (int i = 0; i < 4; ++i) {
            mesh->setPosition(i, corners[i]);
            if (format.hasDiffuse()) {
                mesh->setDiffuseRGBA(i, colour);
            }
            if (format.getTextureSetCount() > 0) {
                mesh->setTextureCoordinate(i, 0, uv[i]);
            }
        }
        mesh->setTriangle(0, 0, 1, 2);
        mesh->setTriangle(1, 0, 2, 3);
        mesh->unlock();
        object->setPosition(at);
        object->calculateBoundingVolumes();
        object->addTo(&m_scene);
        m_objects.push_back(std::move(object));
        return *m_objects.back();
    }

    P_Sprite& addSprite(P_Material& material, float x, float y, float width, float height, const G_FColor& colour)
    {
        auto sprite = std::make_unique<P_Sprite>(&material, width, height, 2);
        P_Sprite& s = *sprite;
        s.setPosition(x, y);
        s.setColor(colour);
        s.addTo(&m_scene);
        m_objects.push_back(std::move(sprite));
        return s;
    }

    // One frame of the scene over a background, and what the front buffer shows afterwards.
    G_Image frame(G_Color background = G_Color(0, 0, 64, 255))
    {
        m_driver->beginScene();
        m_driver->clearScreen(P_Driver::CLEAR_COLOR_AND_DEPTH, background);
        m_scene.render(&m_camera);
        m_driver->endScene();
        m_driver->swapScreen();
        G_Image image;
        m_driver->getScreenShot(image);
        return image;
    }

    static G_Color pixel(const G_Image& image, int x, int y)
    {
        const unsigned char* p = image.getPixels() + (y * image.getWidth() + x) * 4;
        return G_Color(p[2], p[1], p[0], 255);
    }

    static ::testing::AssertionResult near(G_Color actual, G_Color expected, int tolerance = 2)
    {
        if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
            std::abs(actual.b - expected.b) <= tolerance) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "(" << int(actual.r) << "," << int(actual.g) << "," << int(actual.b) << ") instead of ("
               << int(expected.r) << "," << int(expected.g) << "," << int(expected.b) << ")";
    }

    // The output primitive of an object's first instance.
    static P_OutputPrimitive* output(P_VirtualObject& object)
    {
        return object.getPrimitiveInstance(0)->getOutputPrimitive();
    }

    P_D3D* m_driver = nullptr;
    P_Scene m_scene;
    P_Camera m_camera;
    std::vector<std::unique_ptr<P_Map>> m_maps;
    std::vector<std::unique_ptr<P_Material>> m_materials;
    std::vector<std::unique_ptr<P_VirtualObject>> m_objects;
};
