// Particles as camera-facing quads and lines as line lists, through the scene render, the plug-in and the
// stand-in: the device buffers' sizes, the shared quad indices, the vertices, and pixels.

#include "tests/d3d8driver/D3DRenderFixture.h"

#include "P_D3DDDVertexBuffer.h"
#include "P_D3DLineBuffer.h"
#include "P_D3DParticleBuffer.h"
#include "P_D3DParticlePrimitive.h"

#include "P_Buffer.h"
#include "P_OutputPrimitive.h"
#include "P_SortBuffer.h"

#include <cmath>

namespace {

// Checks particle and line drawing from the buffer size formulas up to the pixels on screen. Most
// tests open a driver, fill an engine-side buffer between lock and unlock, and call frame(), which
// makes the plug-in write its device buffer. They then look at the front buffer, the recorded draw
// calls, or the device vertices read back under a second lock. Two tests also call one processing
// step by hand after a frame, to reach sorting and the freeing of device data. The driver must be
// open before any buffer is created.
TEST(D3DParticleSizesTest, verticesAndIndicesComeInStepsOfSixteenAndSixtyFourParticles)
{
    // An exact multiple already moves to the next step: 16 particles give (16 / 16 + 1) * 16 = 32
    // places of 4 vertices, 128 in all, while 15 stay at 16 places and 64 vertices.
    EXPECT_EQ(P_D3DParticleBuffer::vertexCapacityFor(16), 128u);
    EXPECT_EQ(P_D3DParticleBuffer::vertexCapacityFor(15), 64u);
    EXPECT_EQ(P_D3DParticleBuffer::vertexCapacityFor(70), 320u);
    // Indices follow the same rule in steps of 64 with 6 per particle: 64 gives 128 * 6 = 768, and
    // 63 gives 64 * 6 = 384.
    EXPECT_EQ(P_D3DParticleBuffer::indexCapacityFor(64), 768u);
    EXPECT_EQ(P_D3DParticleBuffer::indexCapacityFor(63), 384u);
}

class D3DParticleTest : public D3DRenderTest
{
protected:
    // An object drawing `count` particles of the given material, all at `at`, each `size` wide and high.
    P_VirtualObject& addParticles(P_Material& material, unsigned count, const V3& at, float size, float angle = 0.0f)
    {
        // The fixture's m_objects takes ownership at the end, so TearDown destroys the object
        // before the scene and the plug-in go. The returned reference is good until then.
        auto object = std::make_unique<P_VirtualObject>(1);
        P_ParticlePrimitive* primitive = P_CPUDriver::getD3DCPUDriver()->createParticlePrimitive();
        object->setPrimitive(0, primitive, &material);
        P_ParticleBuffer* buffer = primitive->getParticleBuffer();
        buffer->construct(count, P_VertexFormat(0));
        buffer->lock();
        for (unsigned i = 0; i < count; ++i) {
            P_ParticleBuffer::ParticleData data;
            data.position = at;
            data.width = size;
            data.height = size;
            data.u0 = 0, data.v0 = 0, data.u1 = 1, data.v1 = 1;
            data.color = G_Color(255, 255, 255, 255);
            data.angle = angle;
            buffer->setParticleData(i, data);
        }
        buffer->unlock();
        buffer->setUsedCount(count);
        // The sphere is set by hand, with a radius far larger than the particles used here,
        // instead of being calculated as addQuad does for meshes.
        object->setBoundingSphere(at, 100.0f);
        object->addTo(&m_scene);
        m_objects.push_back(std::move(object));
        return *m_objects.back();
    }

    // The casts are unchecked: slot 0 must hold a particle primitive made by the D3D CPU driver,
    // as addParticles puts there.
    static P_D3DParticleBuffer& particles(P_VirtualObject& object)
    {
        return *static_cast<P_D3DParticleBuffer*>(
            static_cast<P_ParticlePrimitive*>(object.getPrimitive(0))->getParticleBuffer());
    }
};

class D3DParticleLevelTest : public D3DParticleTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(D3DParticleLevelTest, texturedParticlesFaceTheCamera)
{
    open(GetParam());
    P_Map& red = map(solid(8, 8, G_Color(255, 0, 0, 255)));
    addParticles(textureMaterial(&red), 1, V3(0, 0, 10), 1.0f);
    addParticles(textureMaterial(&red), 1, V3(-2, 0, 10), 0.5f);
    const G_Image image = frame();
    EXPECT_TRUE(near(pixel(image, 320, 240), G_Color(255, 0, 0, 255), 0));
    EXPECT_TRUE(near(pixel(image, 5, 5), G_Color(0, 0, 64, 255), 0));
    // The small one to the left; the two are apart.
    int left = 0;
    for (int x = 0; x < 320; ++x) {
        left += pixel(image, x, 240) == G_Color(255, 0, 0, 255);
    }
    EXPECT_GT(left, 0);
    EXPECT_FALSE(pixel(image, 320 - 60, 240) == G_Color(255, 0, 0, 255) && left > 200);
    // The quad indices the fill wrote are the ones the draw read: the processing chose the same shared buffer.
    ASSERT_EQ(draws().size(), 2u);
    // Both lists start at corner 0 although the particles belong to two objects, since each object
    // has its own vertices and only the index pattern is shared.
    for (const D3D8_DrawCall& call : draws()) {
        EXPECT_EQ(call.indexValues, (std::vector<WORD>{0, 1, 2, 0, 2, 3}));
    }
}

// The other tests call open() without a level and so run at HAL_TNL; this pair adds plain HAL.
INSTANTIATE_TEST_SUITE_P(Levels, D3DParticleLevelTest,
                         ::testing::Values(int(P_Driver::HWACCELERATION_HAL), int(P_Driver::HWACCELERATION_HAL_TNL)));

TEST_F(D3DParticleTest, theFirstCornerOfAnUnrotatedParticleIsTopLeftAndRotationTurnsIt)
{
    open();
    P_VirtualObject& object = addParticles(colourMaterial(), 1, V3(0, 0, 10), 2.0f);
    frame();
    P_D3DDDVertexBuffer& vertices = particles(object).getDeviceBuffer();
    vertices.lock();
    // A size of 2 around the origin puts the corners at -1 and 1. Corner 0 is top left and corner
    // 2 bottom right, and corner 1, with u = 1 and v = 0, is top right.
    EXPECT_NEAR(vertices.getPosition(0).x, -1.0f, 1e-5f);
    EXPECT_NEAR(vertices.getPosition(0).y, 1.0f, 1e-5f);
    EXPECT_NEAR(vertices.getPosition(2).x, 1.0f, 1e-5f);
    EXPECT_NEAR(vertices.getPosition(2).y, -1.0f, 1e-5f);
    EXPECT_EQ(vertices.getTextureCoordinate2D(1, 0).x, 1.0f);
    EXPECT_EQ(vertices.getTextureCoordinate2D(1, 0).y, 0.0f);
    vertices.unlock();

    // A quarter turn counter-clockwise: the top-left corner goes to the bottom left.
    P_ParticleBuffer::ParticleData turned;
    turned.position = V3(0, 0, 10);
    turned.width = turned.height = 2.0f;
    // Turning (x, y) by 90 degrees gives (-y, x), so corner 0 moves from (-1, 1) to (-1, -1).
    turned.angle = float(M_PI / 2);
    turned.color = G_Color(255, 255, 255, 255);
    particles(object).lock();
    particles(object).setParticleData(0, turned);
    particles(object).unlock();
    // The new angle is only in the engine-side buffer until another frame rewrites the device
    // vertices.
    frame();
    vertices.lock();
    EXPECT_NEAR(vertices.getPosition(0).x, -1.0f, 1e-5f);
    EXPECT_NEAR(vertices.getPosition(0).y, -1.0f, 1e-5f);
    vertices.unlock();
}

TEST_F(D3DParticleTest, normalsFollowTheViewerOnlyWithLighting)
{
    open();
    P_Material& lit = colourMaterial();
    lit.enableLighting(true);
    P_VirtualObject& litObject = addParticles(lit, 1, V3(0, 0, 10), 1.0f);
    frame();
    P_D3DDDVertexBuffer& litVertices = particles(litObject).getDeviceBuffer();
    litVertices.lock();
    const V3 normal = litVertices.getVertexNormal(0);
    litVertices.unlock();
    EXPECT_NEAR(normal.z, -1.0f, 1e-5f) << "toward the camera at the origin";

    // The offset of 5 makes the check telling: a normal of its own from (5, 0, 10) toward the
    // origin would have z = -10 / sqrt(125), about -0.894, not the -1 left by the lit particle.
    P_VirtualObject& unlitObject = addParticles(colourMaterial(), 1, V3(5, 0, 10), 1.0f);
    litObject.enable(false);
    frame();
    P_D3DDDVertexBuffer& unlit = particles(unlitObject).getDeviceBuffer();
    unlit.lock();
    EXPECT_EQ(unlit.getVertexNormal(0).z, normal.z) << "the last normal computed, not one of its own";
    unlit.unlock();
}

TEST_F(D3DParticleTest, aSortedInstanceAddsTwoEntriesPerParticle)
{
    open();
    P_VirtualObject& object = addParticles(colourMaterial(), 3, V3(0, 0, 10), 1.0f);
    // The frame gives the particle buffer its device vertices, which the direct writeVertices call
    // below then fills again, this time with a sort buffer.
    frame();
    auto* primitive = static_cast<P_D3DParticlePrimitive*>(object.getPrimitive(0));
    P_D3DDDVertexBuffer& vertices = particles(object).getDeviceBuffer();
    P_SortBuffer sort;
    vertices.lock();
    primitive->writeVertices(particles(object), vertices, 3, primitive->billboardBasis(&object), &object, 0, &sort,
                             V3(0, 0, 1), V3(0, 0, 0), false);
    vertices.unlock();
    ASSERT_EQ(sort.getEntryCount(), 6);
    // Three particles of two triangles give entries 0 to 5 in writing order. The depth of 30 is
    // the particles' z of 10 taken once for each of a triangle's three corners, a sum and not an
    // average.
    for (int e = 0; e < 6; ++e) {
        EXPECT_EQ(sort.getEntry(e).triangle, e);
        EXPECT_EQ(sort.getEntry(e).depth, 30);
    }
}

// 16-bit corner numbers reach 16,384 quads: more live particles than that are drawn up to that many, each quad
// from its own four vertices.
TEST_F(D3DParticleTest, twentyThousandParticlesDrawSixteenThousandThreeHundredAndEightyFour)
{
    open();
    addParticles(colourMaterial(), 20000, V3(0, 0, 10), 0.01f);
    frame();
    ASSERT_EQ(draws().size(), 1u);
    // 65,536 corner numbers at 4 a quad make 16,384 quads. The last one starts at 16,383 * 4 =
    // 65,532, so its final corner is 65,535, the highest a WORD can hold.
    EXPECT_EQ(draws()[0].primitiveCount, 2u * 16384u);
    const std::vector<WORD>& indices = draws()[0].indexValues;
    ASSERT_EQ(indices.size(), 6u * 16384u);
    const std::vector<WORD> last(indices.end() - 6, indices.end());
    EXPECT_EQ(last, (std::vector<WORD>{65532, 65533, 65534, 65532, 65534, 65535}));
}

// The out-of-memory loop may free another particle buffer's device data mid-frame: the quad indices already
// attached to a record stay.
TEST_F(D3DParticleTest, particlesAlreadyProcessedStillDrawWhenAnotherBufferIsFreed)
{
    open();
    P_Material& material = colourMaterial();
    P_VirtualObject& drawn = addParticles(material, 4, V3(0, 0, 10), 1.0f);
    P_VirtualObject& freed = addParticles(material, 4, V3(3, 0, 10), 1.0f);
    frame();
    P_OutputPrimitive& op = *output(drawn);
    // Processing by hand fills the record without drawing it, which leaves a gap in which the
    // other buffer can be freed before the render.
    drawn.getPrimitive(0)->process(&drawn, 0, nullptr);
    particles(freed).deallocDeviceDependent();
    ASSERT_TRUE(op.getIndexBuffer()->isAllocated());
    // Calls recorded by the earlier frame are dropped, so the one counted below comes from
    // op.render alone: 4 particles, 8 triangles.
    D3D8_Test::clearDrawCalls(device());
    m_driver->beginScene();
    op.render(nullptr);
    m_driver->endScene();
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(draws()[0].primitiveCount, 8u);
    // The test processed this record itself, outside the scene render, so it also recycles it.
    op.recycle();
}

TEST_F(D3DParticleTest, aDeviceBufferForMoreParticlesIsKept)
{
    open();
    P_VirtualObject& object = addParticles(colourMaterial(), 70, V3(0, 0, 10), 0.1f);
    frame();
    EXPECT_EQ(particles(object).getDeviceBuffer().getCapacity(), 320u);
    // Sixty particles alone would need (60 / 16 + 1) * 16 * 4 = 256 vertices; the capacity staying
    // at 320 shows that the larger buffer was not replaced.
    particles(object).resize(60, 60);
    particles(object).setUsedCount(60);
    frame();
    EXPECT_EQ(particles(object).getDeviceBuffer().getCapacity(), 320u);
}

TEST_F(D3DRenderTest, sceneLinesDrawAsALineListInTheirColour)
{
    open();
    for (int i = 0; i < 10; ++i) {
        const float y = -0.5f + 0.1f * float(i);
        m_scene.drawLine(V3(-1, y, 10), V3(1, y, 10), G_FColor(0, 255, 0, 255));
    }
    const G_Image image = frame(G_Color(0, 0, 0, 255));
    ASSERT_FALSE(draws().empty());
    EXPECT_EQ(draws().back().type, D3DPT_LINELIST);
    EXPECT_FALSE(draws().back().indexed);
    // The count is in lines, not vertices. All ten lines share one draw call.
    EXPECT_EQ(draws().back().primitiveCount, 10u);
    int green = 0;
    for (int y = 200; y < 280; ++y) {
        green += pixel(image, 320, y) == G_Color(0, 255, 0, 255);
    }
    EXPECT_GE(green, 8) << "the lines cross the middle column";
}

// Whatever else the buffer's format names, its device vertices are position and colour, copied as recorded.
TEST_F(D3DRenderTest, aLineBufferWithExtraFormatBitsKeepsItsSixteenByteVertices)
{
    open();
    // The buffer never joins the scene, so the test owns it, and it is destroyed on leaving the
    // test, before TearDown unloads the plug-in.
    std::unique_ptr<P_D3DLineBuffer> lines(
        static_cast<P_D3DLineBuffer*>(P_CPUDriver::getD3DCPUDriver()->createLineBuffer()));
    lines->construct(2, P_VertexFormat(0x10 | 0x20 | 0x40 | 1, 0));
    lines->setUsedCount(2);
    lines->lock();
    lines->setStartPosition(1, V3(1, 2, 3));
    lines->setEndDiffuseRGBA(1, G_FColor(10, 20, 30, 255));
    lines->unlock();
    // Every format bit is requested here, yet the vertex must stay at 16 bytes: 12 for the three
    // position floats and 4 for the packed colour.
    lines->validateDeviceDependent(P_VertexFormat(0xFFFFFFFFu, 0xFFFFFFFFu), 0);
    P_D3DDDVertexBuffer& device = lines->getDeviceBuffer();
    EXPECT_EQ(device.getVertexSize(), 16u);
    EXPECT_EQ(device.getUsedCount(), 4u);
    device.lock();
    EXPECT_EQ(device.getPosition(2).y, 2.0f);
    EXPECT_EQ(device.getDiffuseRGBA(3), G_Color(10, 20, 30, 255));
    device.unlock();
}

} // namespace
