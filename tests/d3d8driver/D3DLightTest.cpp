// The scene's lights as the engine hands them over in P_Scene::render: the device's light records, and each
// drawn object's light list with its strength keys, its flags, and the camera in the object's own space.

#include "tests/d3d8driver/D3DDriverFixture.h"

#include "P_D3DVirtualObject.h"

#include "P_Camera.h"
#include "P_Light.h"
#include "P_Primitive.h"
#include "P_Scene.h"
#include "P_Statistics.h"
#include "P_VirtualObject.h"

#include "M_FastInverseSqrt.h"
#include "M_Plane3Template.h"

#include <bit>
#include <cmath>

namespace {

using V3 = M_Vector3Template<float>;

// A test fills the scene with addObject and addLight, calls render() once its settings are final,
// and then reads two results: the light records kept by the test device, and the light list on
// each object's device-side companion. The two are joined by the light's device index, which keyOf
// and the record lookup in the first test use.
class D3DLightTest : public D3DDriverTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because openWindow() and the CPU driver belong to the driver
        // plug-in it prepares.
        D3DDriverTest::SetUp();
        m_driver = &openWindow();
        P_CPUDriver::getD3DCPUDriver()->init();
    }

    void TearDown() override
    {
        // Objects and lights go before the base fixture's own teardown. Left to the member
        // destructors they would live until after TearDown had run, when the driver side has
        // already been taken down.
        m_objects.clear();
        m_lights.clear();
        D3DDriverTest::TearDown();
    }

    // A small drawable object (no material: it is lit and prepared, never drawn).
    P_VirtualObject& addObject(const V3& position)
    {
        // The vector holds pointers, so the reference returned at the end stays good when later
        // calls make the vector grow.
        auto object = std::make_unique<P_VirtualObject>(1);
        P_TriangleMesh* mesh = object->createTriangleMesh(0, nullptr, P_VertexFormat(0x10));
        // Room for one triangle and three vertices, which is what the writes between lock and
        // unlock fill in.
        mesh->allocate(1, 3, false);
        mesh->lock();
        mesh->setPosition(0, {-1, -1, 0});
        mesh->setPosition(1, {1, -1, 0});
        mesh->setPosition(2, {0, 1, 0});
        mesh->setTriangle(0, 0, 1, 2);
        mesh->unlock();
        object->setPosition(position);
        // The bounds are taken after the mesh is unlocked, so they see the finished triangle. It
        // lies in the plane z = 0 around the local origin, so the light distances in these tests
        // can be counted from the object's position.
        object->calculateBoundingVolumes();
        object->addTo(&m_scene);
        m_objects.push_back(std::move(object));
        return *m_objects.back();
    }

    // Colours are given on a scale to 255 and may be fractional or larger. The light is owned by
    // m_lights through its base class. The cast back is valid because the element just pushed was
    // created as Light.
    template <class Light> Light& addLight(const V3& position, const G_FColor& color)
    {
        auto light = std::make_unique<Light>();
        light->setPosition(position);
        light->setColor(color.r, color.g, color.b, color.a);
        light->addTo(&m_scene);
        m_lights.push_back(std::move(light));
        return static_cast<Light&>(*m_lights.back());
    }

    void render()
    {
        m_driver->beginScene();
        m_scene.render(&m_camera);
        m_driver->endScene();
    }

    // The pointer is followed unchecked, so the object must have been through render() first. The
    // test of the unlit object asserts that the companion exists before using it.
    static const P_D3DVirtualObject& companion(const P_VirtualObject& object)
    {
        return *static_cast<const P_D3DVirtualObject*>(object.getDeviceDependentVirtualObject());
    }

    // The key of the light with that device index in the object's list.
    static float keyOf(const P_VirtualObject& object, const P_VirtualLight& light)
    {
        // The list is sorted by strength, so a light's place in it says nothing about when it was
        // added. The device index is what identifies it.
        for (const auto& entry : companion(object).getLights()) {
            if (entry.lightIndex == light.getDeviceLightIndex()) {
                return entry.key;
            }
        }
        // ADD_FAILURE does not stop the test, so a value must still be returned. The strengths
        // expected in these tests are zero or more, which makes -1 stand out.
        ADD_FAILURE() << "the light is not in the list";
        return -1.0f;
    }

    // The length of a colour over 255 the way the driver computes it: the table estimate and one Newton step.
    static float tableStrength(const G_FColor& c)
    {
        const float c2 = c.r * c.r + c.g * c.g + c.b * c.b;
        // Black returns before the table is consulted, because zero has no inverse square root.
        if (c2 == 0.0f) {
            return 0.0f;
        }
        // For colour (30, 40, 0), c2 is 2500 and b is 0x451C4000. The subtraction, shift and mask
        // leave 0x3C800000, which is 1/64, the power of two just below 1/50. Table entry 0x1C then
        // supplies the upper eight mantissa bits.
        const std::uint32_t b = std::bit_cast<std::uint32_t>(c2);
        const float y = std::bit_cast<float>((((0xBE7FFFFFu - b) >> 1) & 0xFF800000u) |
                                             (std::uint32_t(M_LUTInverseSqrt[(b >> 16) & 0xFF]) << 15));
        // The bracket is the Newton step towards 1/sqrt(c2), and multiplying by c2 turns it into
        // the length: 50 for the example, so 50/255 or about 0.196. Keep the grouping of the
        // products, since regrouping can change the last bit and the tests compare this result
        // with EXPECT_EQ.
        return c2 * (y * (1.5f - 0.5f * c2 * (y * y))) * (1.0f / 255.0f);
    }

    // Works in double and rounds to float once at the end, so it can serve as the reference that
    // the table estimate is measured against.
    static float exactStrength(const G_FColor& c)
    {
        return float(std::sqrt(double(c.r) * c.r + double(c.g) * c.g + double(c.b) * c.b) / 255.0);
    }

    // Not owned: it is the address of the driver that openWindow() returned.
    P_D3D* m_driver = nullptr;
    P_Scene m_scene;
    P_Camera m_camera;
    std::vector<std::unique_ptr<P_VirtualObject>> m_objects;
    std::vector<std::unique_ptr<P_VirtualLight>> m_lights;
};

// Four lights cover the three device types and the degenerate direction. The object has no
// material and so draws nothing, which is why the records must be present and still disabled after
// the frame.
TEST_F(D3DLightTest, sceneLightsReachTheDeviceSwitchedOff)
{
    addObject({0, 0, 10});
    auto& sun = addLight<P_DirectionalLight>({7, 7, 7}, G_FColor(255, 127.5f, 0, 255));
    sun.setSpecularColor(G_FColor(51, 0, 255, 255));
    // The last three matrix arguments are the axis a light shines along. Here (0, 2, 0) has length
    // 2, so the record must show (0, 1, 0).
    sun.setRotation(M_Matrix3Template<float>(1, 0, 0, 0, 0, -2, 0, 2, 0)); // shines along +y, scaled
    auto& lamp = addLight<P_PointLight>({1, 2, 3}, G_FColor(0, 255, 0, 255));
    lamp.setFalloffRange(50.0f);
    lamp.setFalloffCurve(0.5f, 0.25f, 0.125f);
    auto& spot = addLight<P_SpotLight>({-4, 5, -6}, G_FColor(255, 255, 255, 255));
    spot.setFalloffRange(80.0f);
    spot.setFalloffCurve(1.0f, 0.0f, 0.01f);
    spot.setHotspotAngle(0.4f);
    spot.setFalloffAngle(0.8f);
    spot.setRotation(M_Matrix3Template<float>(0, 0, 1, 0, 1, 0, -3, 0, 0)); // shines along -x
    auto& dark = addLight<P_DirectionalLight>({0, 0, 0}, G_FColor(10, 20, 30, 255));
    // Normalising (0, 0, 0) by dividing by its length would be 0/0, so this light checks that
    // case.
    dark.setRotation(M_Matrix3Template<float>(1, 0, 0, 0, 1, 0, 0, 0, 0)); // no direction at all
    render();

    const auto& lights = deviceState(*m_driver).lights;
    auto record = [&](const P_VirtualLight& light) -> const D3D8_LightState& {
        return lights.at(DWORD(light.getDeviceLightIndex()));
    };
    // The casts give the braced list a single element type, since the lights are of different
    // classes.
    for (const P_VirtualLight* light :
         {static_cast<const P_VirtualLight*>(&sun), static_cast<const P_VirtualLight*>(&lamp),
          static_cast<const P_VirtualLight*>(&spot), static_cast<const P_VirtualLight*>(&dark)}) {
        SCOPED_TRACE(light->getDeviceLightIndex());
        const D3DLIGHT8& l = record(*light).light;
        EXPECT_FALSE(record(*light).enabled) << "switched off until an object draws with it";
        EXPECT_EQ(l.Ambient.r + l.Ambient.g + l.Ambient.b, 0.0f);
        EXPECT_EQ(l.Ambient.a, 1.0f);
        EXPECT_EQ(l.Diffuse.a, 1.0f);
        EXPECT_EQ(l.Specular.a, 1.0f);
    }

    // Colours are divided by 255: 127.5 becomes 0.5 and the specular 51 becomes 0.2.
    const D3DLIGHT8& s = record(sun).light;
    EXPECT_EQ(s.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_FLOAT_EQ(s.Diffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(s.Diffuse.g, 0.5f);
    EXPECT_FLOAT_EQ(s.Specular.r, 0.2f);
    EXPECT_FLOAT_EQ(s.Specular.b, 1.0f);
    // This is the square root of the largest float, the greatest range Direct3D 8 accepts. A
    // directional light was given no range or curve here, so it gets this range and attenuation
    // (1, 0, 0).
    EXPECT_FLOAT_EQ(s.Range, 1.8446743e19f);
    EXPECT_EQ(s.Attenuation0, 1.0f);
    EXPECT_EQ(s.Attenuation1 + s.Attenuation2, 0.0f);
    EXPECT_FLOAT_EQ(s.Direction.y, 1.0f) << "normalised";
    EXPECT_EQ(s.Direction.x + s.Direction.z, 0.0f);

    const D3DLIGHT8& p = record(lamp).light;
    EXPECT_EQ(p.Type, D3DLIGHT_POINT);
    EXPECT_EQ(p.Position.x, 1.0f);
    EXPECT_EQ(p.Position.y, 2.0f);
    EXPECT_EQ(p.Position.z, 3.0f);
    EXPECT_EQ(p.Range, 50.0f);
    EXPECT_EQ(p.Attenuation0, 0.5f);
    EXPECT_EQ(p.Attenuation1, 0.25f);
    EXPECT_EQ(p.Attenuation2, 0.125f);
    EXPECT_EQ(p.Diffuse.g, 1.0f);

    const D3DLIGHT8& t = record(spot).light;
    EXPECT_EQ(t.Type, D3DLIGHT_SPOT);
    EXPECT_EQ(t.Position.z, -6.0f);
    EXPECT_FLOAT_EQ(t.Direction.x, -1.0f);
    EXPECT_EQ(t.Falloff, 1.0f);
    // Theta and Phi are full cone angles, passed on as set. The key calculation compares against
    // half of them, as the penumbra test shows.
    EXPECT_EQ(t.Theta, 0.4f);
    EXPECT_EQ(t.Phi, 0.8f);
    EXPECT_EQ(t.Attenuation2, 0.01f);
    EXPECT_EQ(t.Range, 80.0f);

    const D3DLIGHT8& d = record(dark).light;
    EXPECT_EQ(d.Direction.x, 0.0f);
    EXPECT_EQ(d.Direction.y, 0.0f);
    EXPECT_EQ(d.Direction.z, 0.0f) << "a zero direction stays zero, not NaN";
}

TEST_F(D3DLightTest, anUnlitObjectHasAnEmptyListAndNoFlags)
{
    P_VirtualObject& object = addObject({0, 0, 10});
    render();
    ASSERT_NE(object.getDeviceDependentVirtualObject(), nullptr);
    EXPECT_TRUE(companion(object).getLights().empty());
    EXPECT_FALSE(companion(object).hasDirectionalLight());
    EXPECT_FALSE(companion(object).hasPointOrSpotLight());
}

// Six lights around one object give keys of about 1.732 (steady), 0.392 (aimed), 0.196 (sun),
// 0.077 (fading) and 0 for both miss and black. Lights with key 0 stay in the list, so its size is
// still six.
TEST_F(D3DLightTest, keysFollowColourAttenuationAndConeAndSortStrongestFirst)
{
    P_VirtualObject& object = addObject({0, 0, 10});
    // Doubles the distance that goes into the attenuation curve, so a key computed from the
    // unscaled distance fails the check on fading.
    object.setDistanceScale(2.0f);
    const G_FColor white(255, 255, 255, 255);
    auto& sun = addLight<P_DirectionalLight>({0, 0, 0}, G_FColor(30, 40, 0, 255));
    auto& steady = addLight<P_PointLight>({0, 0, -490}, white); // 500 away, constant attenuation
    steady.setFalloffRange(1000.0f);
    auto& fading = addLight<P_PointLight>({0, 3, 10}, G_FColor(0, 0, 255, 255));
    fading.setFalloffRange(100.0f);
    fading.setFalloffCurve(1.0f, 0.5f, 0.25f);
    auto& miss = addLight<P_SpotLight>({0, 0, 0}, white); // shines along +z at the object, turned away below
    miss.setFalloffRange(100.0f);
    miss.setRotation(M_Matrix3Template<float>(1, 0, 0, 0, 0, 1, 0, -1, 0)); // shines along -y
    // Stands 5 in front of the object and keeps its default rotation along +z, so the object is on
    // the axis and inside the hotspot.
    auto& aimed = addLight<P_SpotLight>({0, 0, 5}, G_FColor(100, 0, 0, 255));
    aimed.setFalloffRange(100.0f);
    aimed.setHotspotAngle(0.2f);
    aimed.setFalloffAngle(0.6f);
    auto& black = addLight<P_PointLight>({0, 0, 12}, G_FColor(0, 0, 0, 255));
    black.setFalloffRange(100.0f);
    // With every term zero the attenuation divides by zero, and the colour is zero as well. The
    // plain quotient would be 0/0.
    black.setFalloffCurve(0.0f, 0.0f, 0.0f);
    render();

    const P_D3DVirtualObject& lit = companion(object);
    ASSERT_EQ(lit.getLights().size(), 6u);
    EXPECT_TRUE(lit.hasDirectionalLight());
    EXPECT_TRUE(lit.hasPointOrSpotLight());
    for (std::size_t i = 1; i < lit.getLights().size(); ++i) {
        EXPECT_GE(lit.getLights()[i - 1].key, lit.getLights()[i].key) << "sorted strongest first at " << i;
    }

    EXPECT_EQ(keyOf(object, sun), tableStrength(sun.getDiffuseColor())) << "the table formula, bit for bit";
    EXPECT_NEAR(keyOf(object, sun), 50.0f / 255.0f, 1e-4f);
    // NaN differs from itself, so this comparison fails for it.
    EXPECT_EQ(keyOf(object, steady), keyOf(object, steady)) << "not NaN";
    EXPECT_NEAR(keyOf(object, steady), exactStrength(white), 1e-3f) << "attenuation (1, 0, 0) at any distance";
    const float s = 2.0f * 3.0f; // distance 3 times the distance scale
    // With s = 6 the divisor is 1 + 3 + 9 = 13, so full blue gives 1/13, about 0.077.
    EXPECT_NEAR(keyOf(object, fading), 1.0f / (1.0f + 0.5f * s + 0.25f * s * s), 1e-4f);
    EXPECT_EQ(keyOf(object, miss), 0.0f) << "the cone does not reach the object";
    EXPECT_NEAR(keyOf(object, aimed), exactStrength(G_FColor(100, 0, 0, 255)), 1e-4f) << "inside the hotspot";
    const float blackKey = keyOf(object, black);
    EXPECT_EQ(blackKey, 0.0f) << "a black light with no attenuation terms is 0, not NaN";
    EXPECT_EQ(lit.getLights().front().lightIndex, steady.getDeviceLightIndex());
    // Two lights share key 0 and their order is not fixed, so the last entry is checked by key and
    // not by index.
    EXPECT_EQ(lit.getLights().back().key, 0.0f);
}

// Pure red at 255 has strength 1 and the default attenuation is constant, so the key is the cone
// factor alone.
TEST_F(D3DLightTest, aSpotLightFadesAcrossItsPenumbra)
{
    P_VirtualObject& object = addObject({0, 0, 10});
    auto& spot = addLight<P_SpotLight>({0, 0, 0}, G_FColor(255, 0, 0, 255));
    spot.setFalloffRange(100.0f);
    spot.setHotspotAngle(0.2f);
    spot.setFalloffAngle(1.0f);
    const float angle = 0.3f; // between the half angles 0.1 and 0.5
    spot.setRotation(
        M_Matrix3Template<float>(std::cos(angle), 0, -std::sin(angle), 0, 1, 0, std::sin(angle), 0, std::cos(angle)));
    render();
    const float c = std::cos(angle), outer = std::cos(0.5f), inner = std::cos(0.1f);
    // The fade is linear in the cosine, not in the angle: (0.9553 - 0.8776) / (0.9950 - 0.8776) is
    // about 0.662, where interpolating the angles would give 0.5.
    EXPECT_NEAR(keyOf(object, spot), (c - outer) / (inner - outer), 1e-4f);
}

TEST_F(D3DLightTest, strengthKeysAgreeWithExactLengths)
{
    // The colours run from 0.001 to 3000. The last but one has length 3741.7 and key 14.67, so
    // strengths above 1 must not be clamped.
    const G_FColor colours[] = {{255, 255, 255, 0}, {1, 0, 0, 0},          {0.001f, 0, 0, 0},
                                {3, 4, 0, 0},       {1000, 2000, 3000, 0}, {17, 91, 203, 0}};
    for (const G_FColor& colour : colours) {
        SCOPED_TRACE(colour.r);
        auto& light = addLight<P_DirectionalLight>({0, 0, 0}, colour);
        P_VirtualObject& object = addObject({0, 0, 10});
        render();
        const float key = keyOf(object, light);
        EXPECT_EQ(key, tableStrength(colour));
        // The tolerance grows with the value, which holds the tiny colour to the same relative
        // accuracy as the large one.
        EXPECT_NEAR(key, exactStrength(colour), exactStrength(colour) * 2e-5f);
        // Taken out of the scene but still owned by the vectors, so the next round draws one
        // object with one light.
        m_lights.back()->remove();
        m_objects.back()->remove();
    }
}

TEST_F(D3DLightTest, theCameraIsSeenFromTheObjectsOwnSpace)
{
    P_VirtualObject& object = addObject({0, 0, 10});
    // The object's local x points along world -z.
    object.setRotation(M_Matrix3Template<float>(0, 0, -1, 0, 1, 0, 1, 0, 0));
    m_camera.setBackPlane(500.0f);
    // Slots 0 and 2 of the user planes are set and slot 1 is left out. The expected count of 2
    // therefore means planes in use, not slots up to the highest.
    m_camera.setUserPlane(P_Camera::kFirstUserPlane, M_Plane3Template<float>(V3(0, 0, 1), V3(0, 0, -100)));
    m_camera.setUserPlane(P_Camera::kFirstUserPlane + 2, M_Plane3Template<float>(V3(0, 1, 0), V3(0, -100, 0)));
    // The counter is static and would otherwise carry over what earlier frames added.
    P_Statistics::reset();
    render();
    const P_D3DVirtualObject& viewer = companion(object);
    // Seen from the object the camera lies at world (0, 0, -10). Local x points along world -z, so
    // this becomes +10 on local x, and the forward direction along +z becomes -x.
    EXPECT_NEAR(viewer.getCameraPosition().x, 10.0f, 1e-4f);
    EXPECT_NEAR(viewer.getCameraPosition().y, 0.0f, 1e-4f);
    EXPECT_NEAR(viewer.getCameraPosition().z, 0.0f, 1e-4f);
    // With the back plane at 500 the length is about 1,431,641, so the tolerance below is
    // relative, roughly 1.4 units.
    const float scale = 715820736.0f / 500.0f;
    EXPECT_NEAR(viewer.getViewDirection().x, -scale, scale * 1e-6f) << "forward, over the depth range, scaled";
    EXPECT_NEAR(viewer.getViewDirection().y, 0.0f, 1e-2f);
    EXPECT_NEAR(viewer.getViewDirection().z, 0.0f, 1e-2f);
    EXPECT_EQ(P_Statistics::m_clippedPlanesObject, 2) << "the camera's user planes, once per drawn object";
}

} // namespace
