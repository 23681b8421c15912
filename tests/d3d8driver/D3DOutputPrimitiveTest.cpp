// The output primitive's device state and draw calls, read from the stand-in: user clip planes, vertex
// blending, lights, depth over passes, the four draw paths, and the records that must draw nothing.

#include "tests/d3d8driver/D3DRenderFixture.h"

#include "P_D3DDDVertexBuffer.h"
#include "P_D3DDriverCaps.h"
#include "P_D3DIndexBufferManager.h"
#include "P_D3DOutputPrimitive.h"
#include "P_D3DVertexBufferManager.h"

#include "P_Buffer.h"
#include "P_Light.h"

#include "M_Plane3Template.h"

namespace {

// Lets a test drive one output primitive by hand: drawnQuad makes it exist, process or a request
// for vertices fills it, draw renders it, and recycle empties it for the next round.
class D3DOutputPrimitiveTest : public D3DRenderTest
{
protected:
    // A white quad drawn once, so that its output primitive exists and knows its object and camera.
    P_VirtualObject& drawnQuad()
    {
        P_VirtualObject& object = addQuad(colourMaterial(), 10.0f);
        frame();
        // Forgets the calls of the setup frame, so that a test counts only the draws it makes
        // itself.
        D3D8_Test::clearDrawCalls(device());
        return object;
    }

    // Hand-filled screen-space triangles in the primitive's clipper slot: triangle t at x = 10 + 20 t.
    static void fillClipper(P_OutputPrimitive& op, P_Material& material, int triangles)
    {
        // Triangle t owns the vertices 3t to 3t + 2, so triangle 2 is vertices 6, 7 and 8 and
        // starts at x = 50. The positions are already in screen space with w = 1, so no transform
        // applies to them.
        P_DDVertexBuffer* clipper = op.requestClipperVertices(unsigned(3 * triangles), &material);
        clipper->lock();
        for (int t = 0; t < triangles; ++t) {
            const float x = 10.0f + 20.0f * float(t);
            clipper->setTransformedPosition(unsigned(3 * t), {x, 10.0f, 0.5f, 1.0f});
            clipper->setTransformedPosition(unsigned(3 * t + 1), {x + 10.0f, 10.0f, 0.5f, 1.0f});
            clipper->setTransformedPosition(unsigned(3 * t + 2), {x, 20.0f, 0.5f, 1.0f});
        }
        clipper->unlock();
        // Tells the primitive how many of the requested vertices hold data; the number of
        // triangles drawn follows from it.
        clipper->setUsedCount(unsigned(3 * triangles));
    }

    // A render between the frame's brackets, as the engine's scene render does it.
    void draw(P_OutputPrimitive& op, std::ov<int>* triangles = nullptr)
    {
        // A null list draws everything in the record, a filled one only the triangles it names,
        // and an empty one nothing.
        m_driver->beginScene();
        op.render(triangles);
        m_driver->endScene();
    }

    // Reads the states recorded with the draw call. state() shows the device as it is now, which
    // may have changed since that draw.
    static DWORD stateAtDraw(const D3D8_DrawCall& call, D3DRENDERSTATETYPE state) { return call.renderStates[state]; }
};

struct ClipCase
{
    // Bit i stands for camera plane i, whereas the bits of enable stand for device planes, which
    // are numbered from 0 without gaps.
    std::uint16_t mask;
    DWORD enable;
    std::vector<int> cameraPlanes; // the camera planes that became device planes 0, 1, ...
};

class D3DClipPlaneTest : public D3DOutputPrimitiveTest, public ::testing::WithParamInterface<ClipCase>
{
};

// Checks both the enable bits and the plane equations, since a correct count could still hide
// planes taken in the wrong order.
TEST_P(D3DClipPlaneTest, onlyTheUserPlanesTheMaskNamesBecomeDevicePlanes)
{
    open();
    for (int i = P_Camera::kFirstUserPlane; i < P_Camera::kMaxPlanes; ++i) {
        // Each plane gets its own distance, so the fourth coefficient on the device tells which
        // camera plane arrived there: plane 11 becomes (0, 0, 1, 11).
        m_camera.setUserPlane(i, M_Plane3Template<float>(V3(0, 0, 1), V3(0, 0, -float(i))));
    }
    P_VirtualObject& object = addQuad(colourMaterial(), 10.0f);
    object.setClipPlaneMask(GetParam().mask);
    frame();
    ASSERT_FALSE(draws().empty());
    // Clipping is on even for the mask that enables no user plane, so it does not depend on them.
    EXPECT_EQ(stateAtDraw(draws().back(), D3DRS_CLIPPING), 1u);
    EXPECT_EQ(stateAtDraw(draws().back(), D3DRS_CLIPPLANEENABLE), GetParam().enable);
    for (std::size_t j = 0; j < GetParam().cameraPlanes.size(); ++j) {
        // Plane i keeps z >= -i.
        EXPECT_FLOAT_EQ(state().clipPlanes[j][2], 1.0f);
        EXPECT_FLOAT_EQ(state().clipPlanes[j][3], float(GetParam().cameraPlanes[j])) << "device plane " << j;
    }
}

// 0x03FF has only bits below the user planes and enables nothing. 0x2800 is bits 11 and 13, which
// move up to device planes 0 and 1 and give enable 3. 0xFC00 is bits 10 to 15, six planes and
// 0x3F.
INSTANTIATE_TEST_SUITE_P(Masks, D3DClipPlaneTest,
                         ::testing::Values(ClipCase{0x03FF, 0, {}}, ClipCase{0x2800, 3, {11, 13}},
                                           ClipCase{0x0400, 1, {10}},
                                           ClipCase{0xFC00, 0x3F, {10, 11, 12, 13, 14, 15}}));

// The device derives the last weight itself, so n matrices need the mode with n - 1 weights.
TEST_F(D3DOutputPrimitiveTest, skinningCountsChooseTheBlendWithIndicesOn)
{
    open();
    P_VirtualObject& object = drawnQuad();
    P_OutputPrimitive& op = *output(object);
    // A value that is no blend mode. It would still be there if the first case failed to set the
    // state.
    const DWORD unchanged = 0xBEEF;
    m_driver->setRenderState(D3DRS_VERTEXBLEND, unchanged);
    // The order matters: 5 has no mode of its own and must leave what the case of 4 set just
    // before, D3DVBF_3WEIGHTS.
    const std::pair<unsigned, DWORD> cases[] = {
        {1, D3DVBF_0WEIGHTS}, {2, D3DVBF_1WEIGHTS}, {3, D3DVBF_2WEIGHTS}, {4, D3DVBF_3WEIGHTS}, {5, D3DVBF_3WEIGHTS}};
    for (const auto& [count, blend] : cases) {
        // recycle at the end of each round empties the record, so the quad has to be processed
        // again before the next draw.
        object.getPrimitive(0)->process(&object, 0, nullptr);
        // The last argument is the number of skinning matrices, set right before the draw so that
        // render sees the count under test.
        op.setD3DProcessing(true, false, false, false, false, false, false, count);
        draw(op);
        // The quad has no weights, so the stand-in refuses the draw itself; the states are what counts.
        EXPECT_EQ(state().renderStates[D3DRS_INDEXEDVERTEXBLENDENABLE], 1u) << count;
        EXPECT_EQ(state().renderStates[D3DRS_VERTEXBLEND], blend) << count << " leaves the last value";
        op.recycle();
    }
}

TEST_F(D3DOutputPrimitiveTest, ofNineLightsTouchingAnObjectTheEightStrongestAreOnWhileItDraws)
{
    open();
    // Raised to nine so that all the lights can reach the object and the choice of eight is left
    // to the output primitive.
    P_VirtualLight::setMaximumLightsPerObject(9);
    std::vector<std::unique_ptr<P_PointLight>> lights;
    for (int i = 0; i < 9; ++i) {
        auto light = std::make_unique<P_PointLight>();
        light->setPosition(V3(0, 0, 8));
        // Light 4 gets 10 while the others run from 100 to 180. With the weakest in the middle,
        // simply dropping the first or the last light would not pass.
        const float strength = i == 4 ? 10.0f : 100.0f + 10.0f * float(i);
        light->setColor(strength, strength, strength, 255);
        light->setFalloffRange(100.0f);
        light->addTo(&m_scene);
        lights.push_back(std::move(light));
    }
    P_Material& lit = colourMaterial();
    lit.enableLighting(true);
    addQuad(lit, 10.0f);
    frame();
    // The limit is static. It is put back before the ASSERT, which leaves the test on failure and
    // would otherwise let the nine leak into later tests.
    P_VirtualLight::setMaximumLightsPerObject(8);
    ASSERT_FALSE(draws().empty());
    const std::vector<DWORD>& on = draws().back().enabledLights;
    EXPECT_EQ(on.size(), 8u);
    EXPECT_EQ(std::count(on.begin(), on.end(), DWORD(lights[4]->getDeviceLightIndex())), 0) << "the weakest is off";
    // Looks at the device after the frame, while the list above was recorded at the draw. A light
    // left on would also shine on the next object.
    for (const auto& [index, light] : state().lights) {
        EXPECT_FALSE(light.enabled) << "light " << index << " is switched off after the draw";
    }
    // The objects go first, while the lights that lit them still exist.
    m_objects.clear();
    lights.clear();
}

// Two texture layers on a device with one stage: two passes. Depth mode 3 writes depth on pass 0 only.
TEST_F(D3DOutputPrimitiveTest, depthModesOverTwoPasses)
{
    // With a single stage the second layer cannot be combined in the same draw and needs a pass of
    // its own.
    D3D8_Test::setCapsAdjuster([](D3DCAPS8& caps, UINT) {
        caps.MaxTextureBlendStages = 1;
        caps.MaxSimultaneousTextures = 1;
    });
    open();
    P_Map& texture = map(solid(8, 8, G_Color(255, 255, 255, 255)));
    m_materials.push_back(std::make_unique<P_Material>());
    P_Material& material = *m_materials.back();
    material.init(1, 1);
    material.addTextureLayer(0, 0, P_MaterialDefinitions::BLEND_OPAQUE, P_MaterialDefinitions::FILTER_POINT_NONE,
                             P_MaterialDefinitions::ADDRESS_CLAMP);
    material.addTextureLayer(0, 0, P_MaterialDefinitions::BLEND_MULTIPLICATIVE,
                             P_MaterialDefinitions::FILTER_POINT_NONE, P_MaterialDefinitions::ADDRESS_CLAMP);
    material.setTexture(0, &texture);
    material.setBackfaceCullingMode(0);
    addQuad(material, 10.0f);
    // Taken from the driver's capabilities and not written as a constant, so the test holds for
    // whichever comparison the driver chose.
    const DWORD deviceCompare = m_driver->getD3DDriverCaps()->m_depthCompareFunction;
    struct Expected
    {
        int mode;
        DWORD func;
        DWORD write0, write1;
    };
    // Mode 0 neither tests nor writes, 1 only tests, 2 only writes, and 3 does both. Only mode 3
    // treats the passes differently: the first pass has already stored the depth, so the second
    // need not write it again.
    for (const Expected& e : {Expected{0, D3DCMP_ALWAYS, 0, 0}, Expected{1, deviceCompare, 0, 0},
                              Expected{2, D3DCMP_ALWAYS, 1, 1}, Expected{3, deviceCompare, 1, 0}}) {
        material.setDepthBufferMode(e.mode);
        // The same material and quad are drawn again for every mode, so the calls of the previous
        // round must go before the count of two is checked.
        D3D8_Test::clearDrawCalls(device());
        frame();
        ASSERT_EQ(draws().size(), 2u) << "two passes";
        EXPECT_EQ(stateAtDraw(draws()[0], D3DRS_ZFUNC), e.func) << e.mode;
        EXPECT_EQ(stateAtDraw(draws()[0], D3DRS_ZWRITEENABLE), e.write0) << e.mode;
        EXPECT_EQ(stateAtDraw(draws()[1], D3DRS_ZWRITEENABLE), e.write1) << e.mode;
    }
}

TEST_F(D3DOutputPrimitiveTest, theFourDrawPaths)
{
    open();
    P_VirtualObject& object = drawnQuad();
    P_OutputPrimitive& op = *output(object);
    P_Material& material = *object.getPrimitiveInstance(0)->getMaterial();
    P_Primitive& mesh = *object.getPrimitive(0);

    // Indexed, everything: the mesh's two triangles, then the clipper's.
    mesh.process(&object, 0, nullptr);
    // Puts clipper triangles beside the mesh's own in one record, which must lead to two separate
    // draw calls, the mesh first.
    fillClipper(op, material, 3);
    draw(op);
    ASSERT_EQ(draws().size(), 2u);
    EXPECT_TRUE(draws()[0].indexed);
    EXPECT_EQ(draws()[0].primitiveCount, 2u);
    EXPECT_FALSE(draws()[1].indexed);
    EXPECT_EQ(draws()[1].primitiveCount, 3u);

    // Indexed, listed: triangle 1 of the mesh and clipper triangle 2 (vertices 6, 7 and 8).
    D3D8_Test::clearDrawCalls(device());
    // The top bit marks a clipper triangle and the remaining bits are its number, so 0x80000002 is
    // clipper triangle 2. A plain 1 is triangle 1 of the mesh, with the indices 0, 2, 3.
    std::ov<int> list{1, int(0x80000002u)};
    // Nothing is processed again: the record keeps its contents over a draw until recycle is
    // called.
    draw(op, &list);
    ASSERT_EQ(draws().size(), 2u);
    EXPECT_EQ(draws()[0].indexValues, (std::vector<WORD>{0, 2, 3}));
    EXPECT_EQ(draws()[1].indexValues, (std::vector<WORD>{6, 7, 8}));
    op.recycle();

    // Not indexed, listed: the buffer's triangles by number.
    D3D8_Test::clearDrawCalls(device());
    // The vertices are never written, since only the index values and counts of the draw are
    // checked.
    P_DDVertexBuffer* vertices = op.requestVertices(9, &material, false);
    vertices->setUsedCount(9);
    op.setD3DProcessing(false, false, false, false, false, false, false, 0);
    // Without indices of its own, triangle n is the vertices 3n to 3n + 2, so the list {2} must
    // produce 6, 7, 8.
    std::ov<int> two{2};
    draw(op, &two);
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(draws()[0].indexValues, (std::vector<WORD>{6, 7, 8}));

    // Neither: lines, two vertices each.
    D3D8_Test::clearDrawCalls(device());
    draw(op);
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(draws()[0].type, D3DPT_LINELIST);
    // Nine vertices make four lines; the ninth has no partner and is left out.
    EXPECT_EQ(draws()[0].primitiveCount, 4u);
    op.recycle();
}

TEST_F(D3DOutputPrimitiveTest, recordsWithOnlyClipperTrianglesOrNothingAtAll)
{
    open();
    P_VirtualObject& object = drawnQuad();
    P_OutputPrimitive& op = *output(object);
    P_Material& material = *object.getPrimitiveInstance(0)->getMaterial();

    // The setup frame has left the record empty, so this render has neither mesh nor clipper
    // vertices.
    draw(op);
    EXPECT_TRUE(draws().empty()) << "no buffer: nothing to draw";
    EXPECT_FALSE(op.containsData());

    fillClipper(op, material, 2);
    EXPECT_TRUE(op.containsData());
    // Asks for pipeline processing although there is no mesh buffer, to show that the clipper
    // triangles are drawn regardless.
    op.setD3DProcessing(true, false, false, false, false, false, false, 0);
    draw(op);
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(draws()[0].primitiveCount, 2u);
    // In Direct3D 8 the vertex shader state also takes a vertex format code. It must be that of
    // the clipper's buffer, whose vertices are already transformed.
    EXPECT_EQ(draws()[0].vertexShader, static_cast<P_D3DDDVertexBuffer*>(op.getClipperVertexBuffer())->getFVF());
    op.recycle();
}

// An empty list differs from a null one: it names no triangle, so render has to return before it
// asks the pool for an index buffer.
TEST_F(D3DOutputPrimitiveTest, anEmptyTriangleListTakesNoBufferFromThePool)
{
    open();
    P_VirtualObject& object = drawnQuad();
    P_OutputPrimitive& op = *output(object);
    P_Material& material = *object.getPrimitiveInstance(0)->getMaterial();
    const P_D3DIndexBufferManager& pool = *m_driver->getIBManager();
    std::ov<int> empty;

    object.getPrimitive(0)->process(&object, 0, nullptr);
    // Taken after process, so that what the mesh itself needs is already included and only the
    // draws can change the numbers.
    const int idle = pool.getFreeCount(), used = pool.getUsedCount();
    // Three draws, so that a buffer taken and not returned on each of them would add up.
    for (int i = 0; i < 3; ++i) {
        draw(op, &empty);
    }
    op.recycle();
    // The same check for the path without indices, where listed triangles would also need an index
    // buffer.
    P_DDVertexBuffer* vertices = op.requestVertices(3, &material, false);
    vertices->setUsedCount(3);
    for (int i = 0; i < 3; ++i) {
        draw(op, &empty);
    }
    op.recycle();
    EXPECT_EQ(pool.getFreeCount(), idle);
    EXPECT_EQ(pool.getUsedCount(), used);
    EXPECT_TRUE(draws().empty());
}

// The processing flags describe the vertices in the record. If they outlived them, the next
// vertices could be drawn with the skinning or lighting of the previous ones.
TEST_F(D3DOutputPrimitiveTest, recyclingTheVerticesForgetsTheProcessing)
{
    open();
    P_VirtualObject& object = drawnQuad();
    P_OutputPrimitive& op = *output(object);
    P_Material& material = *object.getPrimitiveInstance(0)->getMaterial();
    op.requestVertices(3, &material, false);
    op.setD3DProcessing(true, true, true, false, false, false, false, 2);
    // Confirms that the flags were really set, so that the checks after recycleVertices are about
    // a change.
    EXPECT_TRUE(op.usesD3DPipeline());
    EXPECT_TRUE(op.usesD3DSoftwareProcessing());
    op.recycleVertices();
    EXPECT_FALSE(op.usesD3DPipeline());
    EXPECT_FALSE(op.usesD3DLighting());
    EXPECT_EQ(op.getD3DSkinningMatrices(), 0u);
    EXPECT_EQ(op.getVertexBuffer(), nullptr);
}

TEST_F(D3DOutputPrimitiveTest, aMaterialWithoutItsDeviceMaterialSetsNoPassState)
{
    open();
    P_VirtualObject& object = drawnQuad();
    P_OutputPrimitive& op = *output(object);
    m_materials.push_back(std::make_unique<P_Material>());
    P_Material& unvalidated = *m_materials.back();
    // The material gets a layer but never goes through a frame, so it has no device material when
    // the draw comes.
    unvalidated.addShadingLayer(P_MaterialDefinitions::SHADING_DIFFUSE_COPY, false);
    // Exchanged directly on the instance, followed by process and draw by hand. A call to frame()
    // in between could give the material what this test needs it to lack.
    object.getPrimitiveInstance(0)->setMaterial(&unvalidated);
    // A marker value: a render that went on to set up a pass could overwrite it, and the check at
    // the end would notice.
    m_driver->setRenderState(D3DRS_TEXTUREFACTOR, 0x12345678);
    object.getPrimitive(0)->process(&object, 0, nullptr);
    draw(op);
    EXPECT_TRUE(draws().empty());
    EXPECT_EQ(state().renderStates[D3DRS_TEXTUREFACTOR], 0x12345678u);
    op.recycle();
}

// A deleted material must not stay the device's current one: the next draw would compare with freed memory.
TEST_F(D3DOutputPrimitiveTest, deletingTheCurrentMaterialForgetsIt)
{
    open();
    drawnQuad();
    // Without a current material to begin with, the null checks below would pass without showing
    // anything.
    ASSERT_NE(P_OutputPrimitive::m_currentMaterial, nullptr);
    // The objects are deleted before the materials, because their instances still point to them.
    m_objects.clear();
    m_materials.clear();
    EXPECT_EQ(P_OutputPrimitive::m_currentMaterial, nullptr);
    EXPECT_EQ(P_OutputPrimitive::m_currentMaterialInfo, nullptr);
}

} // namespace
