// The meshes' side of drawing: which processing an instance needs on a device, the device copies of the CPU-side
// buffers, blending on the CPU, and the sort entries of transparent instances.

#include "tests/d3d8driver/D3DRenderFixture.h"

#include "P_D3DDDVertexBuffer.h"
#include "P_D3DDriverCaps.h"
#include "P_D3DMeshImplementation.h"
#include "P_D3DVertexBuffer.h"

#include "P_Buffer.h"
#include "P_Light.h"
#include "P_SortBuffer.h"
#include "P_Statistics.h"

#include "M_Plane3Template.h"

#include <bit>
#include <climits>
#include <cstring>
#include <functional>

namespace {

using Processing = P_D3DMeshImplementation::Processing;

struct ProcessingCase
{
    const char* name;
    // A plain function pointer, so a row can only pass a named function or a lambda without
    // captures.
    void (*adjustCaps)(D3DCAPS8& caps, UINT adapter);
    std::function<void(P_Material&, P_VirtualObject&, D3DRenderTest&)> prepare;
    // The rows fill these by position, so a new flag or another order means editing every row:
    // software, lighting, fogging, texture pipeline, clipping.
    bool software, lighting, fogging, texturePipeline, clipping;
};

class D3DProcessingTest : public D3DRenderTest, public ::testing::WithParamInterface<ProcessingCase>
{
};

void allCaps(D3DCAPS8&, UINT)
{}

// The flags are independent of each other: lighting, fogging and texturePipeline say what the
// instance asks for, software says that the device cannot do it. A row such as noVertexFog
// therefore expects both fogging and software.
TEST_P(D3DProcessingTest, theDeviceDoesWhatItCanAndSoftwareTheRest)
{
    const ProcessingCase& c = GetParam();
    // Has to come before open(), so that the driver already finds the changed capabilities when it
    // starts.
    D3D8_Test::setCapsAdjuster(c.adjustCaps);
    open();
    // The default fog source is static, so it is switched to linear just around the creation of
    // this one material and put back at once. Otherwise later materials, also those of other
    // tests, would start with linear fog.
    P_Material::setDefaultFogSource(P_MaterialDefinitions::FOG_LINEAR);
    P_Material& material = colourMaterial();
    P_Material::setDefaultFogSource(P_MaterialDefinitions::FOG_NONE);
    P_VirtualObject& object = addQuad(material, 10.0f);
    c.prepare(material, object, *this);
    frame();
    Processing p;
    // Starts as true so that the final check proves chooseProcessing wrote false, and did not
    // merely leave the value alone.
    bool blending = true;
    P_D3DMeshImplementation::chooseProcessing(&material, &object, p, blending, 0);
    EXPECT_EQ(p.software, c.software);
    EXPECT_EQ(p.lighting, c.lighting);
    EXPECT_EQ(p.fogging, c.fogging);
    EXPECT_EQ(p.texturePipeline, c.texturePipeline);
    EXPECT_EQ(p.clipping, c.clipping);
    EXPECT_FALSE(p.tesselation) << "materials of ours have tessellation 1.0";
    EXPECT_FALSE(blending) << "a transform-and-lighting device leaves the bones to the CPU";
}

// Shared by the lit rows. The rows that need more than lighting call it first and then add their
// own setting.
void lit(P_Material& m, P_VirtualObject&, D3DRenderTest&)
{
    m.enableLighting(true);
}

// Rows that remove a capability also make the material use it, except those named Unused, which
// show that a missing capability costs nothing until it is needed. The names become test name
// suffixes, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Profiles, D3DProcessingTest,
    ::testing::Values(
        ProcessingCase{"plain", allCaps, [](P_Material&, P_VirtualObject&, D3DRenderTest&) {}, false, false, false,
                       false, false},
        ProcessingCase{"npatches", [](D3DCAPS8& caps, UINT) { caps.DevCaps |= D3DDEVCAPS_NPATCHES; },
                       [](P_Material&, P_VirtualObject&, D3DRenderTest&) {}, false, false, false, false, false},
        ProcessingCase{"lit", allCaps, lit, false, true, false, false, false},
        ProcessingCase{"noLocalViewer",
                       [](D3DCAPS8& caps, UINT) { caps.VertexProcessingCaps &= ~DWORD(D3DVTXPCAPS_LOCALVIEWER); },
                       [](P_Material& m, P_VirtualObject& o, D3DRenderTest& t) {
                           lit(m, o, t);
                           // Specular highlights depend on the direction to the viewer, which is
                           // where the removed local viewer capability comes in. Lighting stays
                           // true in the expected flags; only the place where it is computed moves
                           // to software.
                           m.enableSpecular(true);
                       },
                       true, true, false, false, false},
        ProcessingCase{"noMaterialSource",
                       [](D3DCAPS8& caps, UINT) { caps.VertexProcessingCaps &= ~DWORD(D3DVTXPCAPS_MATERIALSOURCE7); },
                       [](P_Material& m, P_VirtualObject& o, D3DRenderTest& t) {
                           lit(m, o, t);
                           // This setting is the whole difference from the next row, which removes
                           // the same capability, leaves the colour source alone and stays on the
                           // device.
                           m.setLightingColorSource(1);
                       },
                       true, true, false, false, false},
        ProcessingCase{"noMaterialSourceUnused",
                       [](D3DCAPS8& caps, UINT) { caps.VertexProcessingCaps &= ~DWORD(D3DVTXPCAPS_MATERIALSOURCE7); },
                       lit, false, true, false, false, false},
        ProcessingCase{"noVertexFog", [](D3DCAPS8& caps, UINT) { caps.RasterCaps &= ~DWORD(D3DPRASTERCAPS_FOGVERTEX); },
                       [](P_Material& m, P_VirtualObject&, D3DRenderTest&) { m.enableFogging(true); }, true, false,
                       true, false, false},
        ProcessingCase{"vertexFog", allCaps,
                       [](P_Material& m, P_VirtualObject&, D3DRenderTest&) { m.enableFogging(true); }, false, false,
                       true, false, false},
        ProcessingCase{
            "noTexGen", [](D3DCAPS8& caps, UINT) { caps.VertexProcessingCaps &= ~DWORD(D3DVTXPCAPS_TEXGEN); },
            [](P_Material& m, P_VirtualObject&, D3DRenderTest&) {
                m.init(1, 1);
                m.addTextureLayer(0, 0, P_MaterialDefinitions::BLEND_OPAQUE, P_MaterialDefinitions::FILTER_POINT_NONE,
                                  P_MaterialDefinitions::ADDRESS_CLAMP);
                // Taking the coordinates from the normal means that they are generated while the
                // vertex is processed. Without the texgen capability that falls to software, and
                // texturePipeline is set as well.
                m.setTextureCoordinateSource(0, P_MaterialDefinitions::COORDINATES_NORMAL);
            },
            true, false, false, true, false},
        ProcessingCase{"textureTransform", allCaps,
                       [](P_Material& m, P_VirtualObject&, D3DRenderTest&) {
                           m.init(1, 1);
                           m.addTextureLayer(0, 0, P_MaterialDefinitions::BLEND_OPAQUE,
                                             P_MaterialDefinitions::FILTER_POINT_NONE,
                                             P_MaterialDefinitions::ADDRESS_CLAMP);
                           // A texture matrix alone sets texturePipeline, but with all
                           // capabilities present it does not call for software.
                           m.enableTextureTransformation(0, true);
                       },
                       false, false, false, true, false},
        // Without user planes on the camera the device's count does not matter.
        ProcessingCase{"twoClipPlanesOnOneUnused", [](D3DCAPS8& caps, UINT) { caps.MaxUserClipPlanes = 1; },
                       [](P_Material&, P_VirtualObject& o, D3DRenderTest&) { o.setClipPlaneMask(0x0C00); }, false,
                       false, false, false, true},
        ProcessingCase{"twoClipPlanesOnSix", allCaps,
                       [](P_Material&, P_VirtualObject& o, D3DRenderTest&) { o.setClipPlaneMask(0x0C00); }, false,
                       false, false, false, true}),
    [](const ::testing::TestParamInfo<ProcessingCase>& info) { return std::string(info.param.name); });

// The clip cases need the camera's user planes; the table's object is made before the camera is known.
class D3DClipProcessingTest : public D3DRenderTest
{
};

// Uses the mask and the capabilities of the table's twoClipPlanesOnOneUnused row, which stays on
// the device. The only difference is that the camera really has the two planes here.
TEST_F(D3DClipProcessingTest, userPlanesBeyondTheDevicesCountNeedSoftwareOnlyWhenTheCameraUsesThem)
{
    D3D8_Test::setCapsAdjuster([](D3DCAPS8& caps, UINT) { caps.MaxUserClipPlanes = 1; });
    open();
    P_Material& material = colourMaterial();
    P_VirtualObject& object = addQuad(material, 10.0f);
    // 0x0C00 is bits 10 and 11, the same two numbers that are given to the camera's planes below.
    // Two planes against a device count of one is what forces software.
    object.setClipPlaneMask(0x0C00);
    // Both planes keep z >= -100, so the quad at depth 10 lies well inside. The result comes from
    // the number of planes, not from anything being cut.
    m_camera.setUserPlane(10, M_Plane3Template<float>(V3(0, 0, 1), V3(0, 0, -100)));
    m_camera.setUserPlane(11, M_Plane3Template<float>(V3(0, 0, 1), V3(0, 0, -100)));
    frame();
    Processing p;
    bool blending = false;
    P_D3DMeshImplementation::chooseProcessing(&material, &object, p, blending, 0);
    EXPECT_TRUE(p.clipping);
    EXPECT_TRUE(p.software);
}

// Fog without the vertex fog capability needs software, as in the noVertexFog row. A pure device
// has no software vertex processing to fall back on, so chooseProcessing must throw instead of
// setting the flag.
TEST_F(D3DRenderTest, aPureDeviceThatWouldNeedSoftwareRefuses)
{
    D3D8_Test::setCapsAdjuster([](D3DCAPS8& caps, UINT) { caps.RasterCaps &= ~DWORD(D3DPRASTERCAPS_FOGVERTEX); });
    open();
    P_Material::setDefaultFogSource(P_MaterialDefinitions::FOG_LINEAR);
    P_Material& material = colourMaterial();
    P_Material::setDefaultFogSource(P_MaterialDefinitions::FOG_NONE);
    material.enableFogging(true);
    P_VirtualObject& object = addQuad(material, 10.0f);
    // The driver hands out its capabilities as const. The cast lets the test turn the opened
    // device into a pure one without opening it that way.
    auto* caps = const_cast<P_D3DDriverCaps*>(m_driver->getD3DDriverCaps());
    caps->m_pureDevice = true;
    Processing p;
    bool blending = false;
    EXPECT_EQ(messageOf<P_DriverException_Failed>(
                  [&] { P_D3DMeshImplementation::chooseProcessing(&material, &object, p, blending, 0); }),
              "PureDevice: not all required hardware features supported");
    // Puts the flag back before the fixture is torn down. EXPECT_EQ does not leave the test on a
    // mismatch, so this line is reached then too.
    caps->m_pureDevice = false;
}

// CPU-side buffers made by the plug-in's CPU driver, filled and copied to the device.
class D3DDeviceFillTest : public D3DRenderTest
{
protected:
    // Makes a buffer whose used count equals its capacity, so each vertex takes part in the copy
    // to the device. The caller owns the buffer and has to lock it before writing.
    std::unique_ptr<P_D3DVertexBuffer> vertexBuffer(unsigned count, P_VertexFormat format)
    {
        std::unique_ptr<P_D3DVertexBuffer> buffer(
            static_cast<P_D3DVertexBuffer*>(P_CPUDriver::getD3DCPUDriver()->createVertexBuffer()));
        buffer->construct(count, format);
        buffer->setUsedCount(count);
        return buffer;
    }

    // Reads an attribute as raw bytes at vertex * stride + offset, which shows the packed device
    // layout that typed getters would hide. The device buffer must be locked around the call.
    // memcpy keeps the read valid for any T and alignment.
    template <class T> static T read(P_D3DDDVertexBuffer& device, unsigned vertex, std::uint8_t offset)
    {
        T value;
        std::memcpy(&value, device.getVertexAddress() + vertex * device.getVertexSize() + offset, sizeof value);
        return value;
    }

    // A format mask with every bit set, for validateDeviceDependent calls that should drop no
    // attribute from the device copy.
    static const P_VertexFormat all() { return P_VertexFormat(0xFFFFFFFFu, 0xFFFFFFFFu); }
};

// Direct3D takes the last blend weight as one minus the others, so two bones need only one stored
// weight. The 0.75 written for bone 1 therefore has no place of its own in the device vertex.
TEST_F(D3DDeviceFillTest, twoBonesGiveOneWeightAndTheIndexWord)
{
    open();
    auto cpu = vertexBuffer(1, P_VertexFormat(0x10 | 0x200));
    cpu->lock();
    cpu->setWeight(0, 0, 0.25f);
    cpu->setMatrixIndex(0, 0, 3);
    cpu->setWeight(0, 1, 0.75f);
    cpu->setMatrixIndex(0, 1, 7);
    cpu->unlock();
    // Set before validateDeviceDependent, which makes the device copy. This test wants weights and
    // indices carried over; the blending test clears the flag and masks the bones out.
    cpu->m_keepBones = true;
    cpu->validateDeviceDependent(all(), 0);
    P_D3DDDVertexBuffer& device = cpu->getDeviceBuffer();
    ASSERT_TRUE(device.isAllocated());
    device.lock();
    // Compared as a 32-bit word and not as a float, because the CPU-side slot holds the matrix
    // index together with the weight and is copied bit for bit.
    EXPECT_EQ(read<std::uint32_t>(device, 0, device.getWeightOffset()), cpu->getBoneSlot(0, 0))
        << "the stored weight, index byte and all";
    // One byte per bone, with bone 0 lowest: 3 | 7 << 8 is 0x0703.
    EXPECT_EQ(read<std::uint32_t>(device, 0, device.getMatrixIndexOffset()), 3u | 7u << 8);
    // 12 bytes of position, 4 for the single weight and 4 for the index word make 20. A second
    // stored weight would give 24.
    EXPECT_EQ(device.getVertexSize(), 12u + 4u + 4u);
    device.unlock();
}

// 130 vertices are two blocks of 64 and a rest of 2, so both the full-block path and the remainder
// are exercised.
TEST_F(D3DDeviceFillTest, aBufferOfTwoBlocksAndABitIsCopiedWhole)
{
    open();
    auto cpu = vertexBuffer(130, P_VertexFormat(0x10 | 0x40 | 1));
    cpu->lock();
    // Every attribute depends on v, so a block copied to the wrong place or twice shows up as a
    // wrong value. The colours stay within a byte: at v = 129 they are 129 and 126.
    for (unsigned v = 0; v < 130; ++v) {
        cpu->setPosition(v, {float(v), 2.0f * float(v), 3.0f});
        cpu->setDiffuseRGBA(v, G_Color(int(v), 0, 255 - int(v), 255));
        cpu->setTextureCoordinate2D(v, 0, {0.5f * float(v), 1.0f});
    }
    cpu->unlock();
    cpu->validateDeviceDependent(all(), 0);
    P_D3DDDVertexBuffer& device = cpu->getDeviceBuffer();
    EXPECT_EQ(device.getUsedCount(), 130u);
    device.lock();
    // The first and last vertex of each full block and both vertices of the rest, where an
    // off-by-one in the block arithmetic would show.
    for (unsigned v : {0u, 63u, 64u, 127u, 128u, 129u}) {
        EXPECT_EQ(device.getPosition(v).x, float(v));
        EXPECT_EQ(device.getPosition(v).y, 2.0f * float(v));
        EXPECT_EQ(device.getDiffuseRGBA(v), G_Color(int(v), 0, 255 - int(v), 255));
        EXPECT_EQ(device.getTextureCoordinate2D(v, 0).x, 0.5f * float(v));
    }
    device.unlock();
}

// Blending on the CPU: the weights are used as they are, the normal is renormalised, and the other attributes
// land where the device layout has them, with or without colours.
struct BlendCase
{
    const char* name;
    // Bits added to the layout that all cases share: 0x40 brings the diffuse colour, and 0xC0
    // diffuse and specular.
    std::uint32_t format;
};

class D3DBlendTest : public D3DDeviceFillTest, public ::testing::WithParamInterface<BlendCase>
{
};

// The weights add up to 0.5 on purpose. If the blend divided by their sum, the position would come
// out twice as large as expected.
TEST_P(D3DBlendTest, weightsBelowOneShrinkThePosition)
{
    open();
    const P_VertexFormat format(GetParam().format | 0x10 | 0x20 | 0x200 | 1);
    // 70 is one block of 64 and a rest of 6; the vertices checked below lie on both sides of that
    // border.
    auto cpu = vertexBuffer(70, format);
    cpu->lock();
    for (unsigned v = 0; v < 70; ++v) {
        cpu->setPosition(v, {1.0f, 2.0f, 3.0f});
        cpu->setVertexNormal(v, {0.0f, 0.0f, 1.0f});
        if (format.hasDiffuse()) {
            cpu->setDiffuseRGBA(v, G_Color(10, 20, 30, 40));
        }
        if (format.hasSpecular()) {
            cpu->setSpecularRGBA(v, G_Color(50, 60, 70, 80));
        }
        cpu->setTextureCoordinate2D(v, 0, {0.25f, float(v)});
        cpu->setMatrixIndex(v, 0, 0);
        cpu->setWeight(v, 0, 0.25f);
        cpu->setMatrixIndex(v, 1, 1);
        cpu->setWeight(v, 1, 0.25f);
    }
    cpu->unlock();
    cpu->m_keepBones = false;
    // ~0x700 clears the bone count bits, so the device layout has neither weights nor indices. The
    // bones remain on the CPU side for blendInto.
    cpu->validateDeviceDependent(P_VertexFormat(~0x700u, 0xFFFFFFFFu), 0);
    M_Matrix4x3Template<float> still = M_Matrix4x3Template<float>::identity();
    // A quarter turn about z. It leaves the normal (0, 0, 1) as it is, so the blended normal has
    // length 0.5 before renormalising, and its z must come back as 1.
    M_Matrix4x3Template<float> turned(M_Matrix3Template<float>(0, 1, 0, -1, 0, 0, 0, 0, 1), V3(0, 0, 0));
    // The place in the list is the matrix index: 0 is still, 1 is turned. It follows
    // validateDeviceDependent because the results go into the device buffer made there.
    cpu->blendInto({&still, &turned});
    P_D3DDDVertexBuffer& device = cpu->getDeviceBuffer();
    EXPECT_EQ(device.getFormat().getBoneCount(), 0);
    device.lock();
    for (unsigned v : {0u, 63u, 64u, 69u}) {
        // 0.25 (1, 2, 3) + 0.25 (1, 2, 3) turned: (1, 2, 3) x rows (0 1 0; -1 0 0; 0 0 1) = (-2, 1, 3).
        const V3 p = device.getPosition(v);
        EXPECT_NEAR(p.x, 0.25f * 1.0f + 0.25f * -2.0f, 1e-5f);
        EXPECT_NEAR(p.y, 0.25f * 2.0f + 0.25f * 1.0f, 1e-5f);
        EXPECT_NEAR(p.z, 1.5f, 1e-5f);
        // The tolerance is much wider than for the position, since the renormalised length comes
        // from a table.
        EXPECT_NEAR(device.getVertexNormal(v).z, 1.0f, 0.01f) << "renormalised by the table";
        EXPECT_EQ(device.getTextureCoordinate2D(v, 0).x, 0.25f);
        EXPECT_EQ(device.getTextureCoordinate2D(v, 0).y, float(v));
        if (format.hasDiffuse()) {
            EXPECT_EQ(device.getDiffuseRGBA(v), G_Color(10, 20, 30, 40));
        }
        if (format.hasSpecular()) {
            EXPECT_EQ(device.getSpecularRGBA(v), G_Color(50, 60, 70, 80));
        }
    }
    device.unlock();
}

// The same vertices with no colour, one colour and both. The colours move the offset of the
// texture coordinates, so a wrong offset shows in at least one case.
INSTANTIATE_TEST_SUITE_P(Layouts, D3DBlendTest,
                         ::testing::Values(BlendCase{"fast", 0}, BlendCase{"diffuse", 0x40},
                                           BlendCase{"bothColours", 0xC0}),
                         [](const ::testing::TestParamInfo<BlendCase>& info) { return std::string(info.param.name); });

// Index 200 points past a list of one matrix. Reading it would go out of bounds, so the vertex
// must be blended with the identity instead.
TEST_F(D3DDeviceFillTest, aBoneIndexBeyondTheObjectsBonesCountsAsTheIdentity)
{
    open();
    auto cpu = vertexBuffer(1, P_VertexFormat(0x10 | 0x100));
    cpu->lock();
    cpu->setPosition(0, {1.0f, 2.0f, 3.0f});
    cpu->setMatrixIndex(0, 0, 200);
    cpu->setWeight(0, 0, 1.0f);
    cpu->unlock();
    cpu->validateDeviceDependent(P_VertexFormat(~0x700u, 0xFFFFFFFFu), 0);
    // Moves x by 10, so a fallback to the first matrix would give 11 where the identity gives 1.
    M_Matrix4x3Template<float> moved(M_Matrix3Template<float>::identity(), V3(10, 0, 0));
    // Switched on before blendInto so that its message about the index is written and can be
    // counted.
    m_device->setRuntimeVerbose(true);
    cpu->blendInto({&moved});
    cpu->getDeviceBuffer().lock();
    EXPECT_NEAR(cpu->getDeviceBuffer().getPosition(0).x, 1.0f, 1e-3f);
    cpu->getDeviceBuffer().unlock();
    EXPECT_EQ(linesContaining("bone matrix index"), 1);
}

TEST_F(D3DRenderTest, aSortedInstanceAddsOneEntryPerTriangle)
{
    open();
    P_Material& material = colourMaterial();
    P_VirtualObject& object = addQuad(material, 10.0f);
    frame();
    auto* mesh = static_cast<P_TriangleMeshBase*>(object.getPrimitive(0));
    P_SortBuffer sort;
    // The quad's two triangles share the edge from 0 to 2. The 2 passed after the array counts
    // triangles, not indices.
    static const std::uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    P_D3DMeshImplementation::addSortEntries(static_cast<P_D3DVertexBuffer*>(mesh->getVertexBuffer()), &object, 0, &sort,
                                            indices, 2, V3(0, 0, 1), V3(0, 0, 0));
    // An ASSERT, because the lines below index the entries and must not run with fewer than two.
    ASSERT_EQ(sort.getEntryCount(), 2);
    EXPECT_EQ(sort.getEntry(0).triangle, 0);
    EXPECT_EQ(sort.getEntry(1).triangle, 1);
    // The key is the sum of the three corner depths, 10 + 10 + 10, and not their mean. Comparing
    // sums gives the same order without a division.
    EXPECT_EQ(sort.getEntry(0).depth, 30) << "three corners at depth 10";
    EXPECT_EQ(sort.getEntry(0).object, &object);
}

// Converting a double outside the range of int is undefined in C++, so sortDepth has to limit the
// value before the conversion.
TEST(D3DSortDepthTest, depthsBeyondTheIntegerRangeAreClamped)
{
    EXPECT_EQ(P_D3DMeshImplementation::sortDepth(12.4), 12);
    // Rounds to the nearest integer; plain truncation would give -12.
    EXPECT_EQ(P_D3DMeshImplementation::sortDepth(-12.6), -13);
    // 3 * 715820736 is 2147462208, just below INT_MAX. The factor 1.5 takes it over the limit,
    // where an unclamped key could wrap and sort the farthest triangle as the nearest.
    EXPECT_EQ(P_D3DMeshImplementation::sortDepth(3.0 * 715820736.0 * 1.5), INT_MAX) << "beyond the back plane";
    EXPECT_EQ(P_D3DMeshImplementation::sortDepth(-1e30), INT_MIN) << "far behind the viewer";
}

// Transparent meshes go through the sort buffer: the far one is drawn first, so the near one covers it.
TEST_F(D3DRenderTest, sortedTransparentMeshesAreDrawnFarToNear)
{
    open();
    P_Material& red =
        textureMaterial(&map(solid(8, 8, G_Color(255, 0, 0, 255))), P_MaterialDefinitions::BLEND_VERTEX_ALPHA);
    P_Material& green =
        textureMaterial(&map(solid(8, 8, G_Color(0, 255, 0, 255))), P_MaterialDefinitions::BLEND_VERTEX_ALPHA);
    // Mode 0 neither tests nor writes depth, so the drawing order alone decides which quad ends up
    // on top.
    red.setDepthBufferMode(0);
    green.setDepthBufferMode(0);
    // The near quad is added first, so drawing in the order of adding would put green on top and
    // fail the comparison. Both quads cover the middle pixel.
    addQuad(red, 10.0f, 1.0f, G_Color(255, 255, 255, 128));
    addQuad(green, 20.0f, 4.0f, G_Color(255, 255, 255, 128));
    const G_Image image = frame(G_Color(0, 0, 0, 255));
    // Green over black, then red over that: red dominates in the middle.
    const G_Color middle = pixel(image, 320, 240);
    EXPECT_GT(middle.r, middle.g);
    // Alpha 128 is about one half. Green over black gives 128; red over that gives 128 red and
    // halves the green to 64.
    EXPECT_NEAR(middle.r, 128, 3);
    EXPECT_NEAR(middle.g, 64, 3);
    EXPECT_GT(P_Statistics::m_polygonsSorted, 0);
}

} // namespace
