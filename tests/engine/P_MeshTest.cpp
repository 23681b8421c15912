/*
 * Checks triangle meshes from two sides: the data the CPU writes, and the device copies made from
 * it when a scene is drawn. Meshes are created in the primitive slots of an object, sized with
 * allocate, and read or written between lock and unlock. The drawing tests render a scene through
 * the recording driver, which counts buffer fills, and then ask for device memory back with
 * deleteOneDeviceDependent. That call works across objects, so the order in which primitives were
 * last drawn decides what it frees.
 */
#include "P_Buffer.h"
#include "P_CPUDriver.h"
#include "P_DriverException.h"
#include "P_Primitive.h"
#include "P_PrimitiveInstance.h"
#include "P_VirtualObject.h"
#include "tests/engine/SceneTestSupport.h"
#include "tests/engine/recording_driver/RecordingGeometry.h"

#include <memory>

namespace {

class PMeshTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        m_engine = std::make_unique<RecordingEngine>();
        m_material = makeMaterial(P_MaterialDefinitions::BLEND_OPAQUE);
    }
    void TearDown() override
    {
        // Given up before the engine, so that its destructor still runs while the driver exists.
        m_material.reset();
        m_engine.reset();
        EngineTest::TearDown();
    }

    std::unique_ptr<RecordingEngine> m_engine;
    std::unique_ptr<P_Material> m_material;
};

TEST_F(PMeshTest, verticesAndTrianglesReadBackWhatWasWritten)
{
    P_VirtualObject object(2);
    // The first argument is the primitive slot. Slot 0 stays empty, which shows that getPrimitive
    // counts slots while getTriangleMesh counts only meshes: the same mesh is primitive 1 and
    // triangle mesh 0.
    P_TriangleMesh* mesh = object.createTriangleMesh(1, m_material.get(), P_VertexFormat(0x72));
    EXPECT_EQ(object.getPrimitive(1), mesh);
    EXPECT_EQ(object.getPrimitiveInstance(1)->getMaterial(), m_material.get());
    EXPECT_EQ(object.getTriangleMeshCount(), 1);
    EXPECT_EQ(object.getTriangleMesh(0), mesh);

    // One triangle and three vertices; false means old contents need not be kept.
    mesh->allocate(1, 3, false);
    EXPECT_EQ(mesh->getVertexCount(), 3) << "used counts become the capacities";
    mesh->lock();
    mesh->setPosition(2, {1, 2, 3});
    mesh->setVertexNormal(2, {0, 1, 0});
    mesh->setTextureCoordinate(2, 1, {0.25f, 0.75f});
    mesh->setDiffuseRGBA(2, G_Color(1, 2, 3, 4));
    // Replaces the alpha of the colour just written and leaves the rest: (1, 2, 3, 4) becomes (1,
    // 2, 3, 200). The value is a float on the 0 to 255 scale, not 0 to 1.
    mesh->setAlpha(2, 200.0f);
    mesh->setTriangle(0, 2, 1, 0);
    EXPECT_EQ(mesh->getPosition(2), M_Vector3Template<float>(1, 2, 3));
    EXPECT_EQ(mesh->getVertexNormal(2), M_Vector3Template<float>(0, 1, 0));
    EXPECT_EQ(mesh->getTextureCoordinate(2, 1).y, 0.75f);
    EXPECT_EQ(mesh->getDiffuseRGBA(2), G_Color(1, 2, 3, 200));
    EXPECT_EQ(mesh->getTriangleVertex(0, 0), 2);
    mesh->unlock();

    object.calculateBoundingVolumes();
    EXPECT_EQ(object.getBoundingBoxMax(), M_Vector3Template<float>(1, 2, 3));
}

// The winding fixes the direction of each normal. For 0, 1, 2 the edges (0, 0, 1) and (1, 0, 0)
// have the cross product (0, 1, 0), up from the floor; for 0, 3, 1 the edges (0, 1, 0) and (0, 0,
// 1) give (1, 0, 0). Vertex 0 belongs to both: their sum (1, 1, 0), brought to length 1, is
// (0.7071, 0.7071, 0). Vertex 2 is in the floor alone and keeps (0, 1, 0).
TEST_F(PMeshTest, smoothNormalsAverageTheTrianglesAroundAVertex)
{
    P_VirtualObject object(1);
    P_TriangleMesh* mesh = object.createTriangleMesh(0, m_material.get(), P_VertexFormat(0x30));
    // Two triangles folded along the edge 0-1: one in the floor (y = 0), one in the wall (x = 0).
    mesh->allocate(2, 4, false);
    mesh->lock();
    mesh->setPosition(0, {0, 0, 0});
    mesh->setPosition(1, {0, 0, 1});
    mesh->setPosition(2, {1, 0, 0});
    mesh->setPosition(3, {0, 1, 0});
    mesh->setTriangle(0, 0, 1, 2);
    mesh->setTriangle(1, 0, 3, 1);
    mesh->unlock();
    object.calculateVertexNormals();
    EXPECT_TRUE(mesh->areNormalsValid());
    mesh->lock();
    const M_Vector3Template<float> floor = mesh->getVertexNormal(2), shared = mesh->getVertexNormal(0);
    mesh->unlock();
    EXPECT_NEAR(floor.y, 1.0f, 1e-6f);
    EXPECT_NEAR(shared.x, 0.70710677f, 1e-6f) << "the edge vertices lean halfway";
    EXPECT_NEAR(shared.y, 0.70710677f, 1e-6f);
}

TEST_F(PMeshTest, growingWithKeepKeepsTheContents)
{
    P_VirtualObject object(1);
    P_TriangleMesh* mesh = object.createTriangleMesh(0, m_material.get(), P_VertexFormat(0x10));
    mesh->allocate(2, 4, false);
    mesh->lock();
    // The last vertex and the last triangle are written, so a copy that stops one element short is
    // noticed.
    mesh->setPosition(3, {9, 9, 9});
    mesh->setTriangle(1, 3, 2, 1);
    mesh->unlock();
    // With keep set, only the capacities grow. Without it, as in the first call, the used counts
    // are set to the new capacities.
    mesh->allocate(10, 40, true);
    EXPECT_EQ(mesh->getVertexCapacity(), 40);
    EXPECT_EQ(mesh->getTriangleCapacity(), 10);
    EXPECT_EQ(mesh->getVertexCount(), 4) << "the used part stays";
    mesh->lock();
    EXPECT_EQ(mesh->getPosition(3), M_Vector3Template<float>(9, 9, 9));
    EXPECT_EQ(mesh->getTriangleVertex(1, 0), 3);
    mesh->unlock();

    // One vertex past the limit is refused with an exception and not cut down to what fits.
    messageOf<P_DriverException_Failed>([&] { mesh->allocate(1, P_TriangleMeshBase::kMaxVertices + 1, false); });
}

TEST_F(PMeshTest, aCopiedObjectSharesNothingVisible)
{
    // The cube's corners lie at plus and minus 1 around its own position, with vertex 0 at (-1,
    // -1, -1). That is the value the original must still show after the copy's vertex 0 is
    // overwritten.
    auto original = makeCube("original", m_material.get(), 1, 2, 3);
    P_VirtualObject copy(*original);
    ASSERT_EQ(copy.getTriangleMeshCount(), 1);
    P_TriangleMeshBase* copied = copy.getTriangleMesh(0);
    EXPECT_NE(copied, original->getTriangleMesh(0));
    EXPECT_EQ(copied->getTriangleCount(), 12);
    // The material is the exception to the independence of the copy: both instances point to the
    // same one.
    EXPECT_EQ(copy.getPrimitiveInstance(0)->getMaterial(), m_material.get());
    EXPECT_EQ(copy.getPosition(), M_Vector3Template<float>(1, 2, 3));
    copied->lock();
    copied->setPosition(0, {50, 50, 50});
    copied->unlock();
    original->getTriangleMesh(0)->lock();
    EXPECT_EQ(original->getTriangleMesh(0)->getPosition(0), M_Vector3Template<float>(-1, -1, -1));
    original->getTriangleMesh(0)->unlock();
}

TEST_F(PMeshTest, meshesNeedAnInitialisedCPUDriverAndASlot)
{
    P_VirtualObject object(1);
    // An object made with one slot has only slot 0. The next call uses that valid slot, so there
    // only the closed CPU driver can be the reason for the exception.
    messageOf<P_DriverException_Failed>([&] { object.createTriangleMesh(1, m_material.get(), P_VertexFormat(0x10)); });
    m_engine->cpuDriver().deinit();
    messageOf<P_DriverException_Failed>([&] { object.createTriangleMesh(0, m_material.get(), P_VertexFormat(0x10)); });
    // Opened again so that TearDown finds the engine as SetUp left it.
    m_engine->cpuDriver().init();
}

TEST_F(PMeshTest, deviceCopiesAreFilledOnceAndFreedOldestFirst)
{
    P_Scene scene;
    P_Camera camera;
    auto first = makeCube("first", m_material.get(), 0, 0, 10);
    auto second = makeCube("second", m_material.get(), 0, 0, 12);
    first->addTo(&scene);
    second->addTo(&scene);
    m_engine->driver().beginScene();
    scene.render(&camera);
    // A second render with unchanged meshes must find the device copies still filled.
    scene.render(&camera);
    EXPECT_EQ(log().count("fillVertexBuffer"), 2) << "one fill per mesh, not per frame";

    // Frees one primitive per call and returns whether there was one to free. Both cubes were
    // drawn in the same render, but the first was added to the scene first and so drawn earlier.
    EXPECT_TRUE(P_Primitive::deleteOneDeviceDependent());
    // Only the device copy is freed. The vertex buffer object stays, so these pointers remain
    // usable for the checks and for the next render.
    auto* firstVertices = static_cast<RecordingVertexBuffer*>(first->getTriangleMesh(0)->getVertexBuffer());
    auto* secondVertices = static_cast<RecordingVertexBuffer*>(second->getTriangleMesh(0)->getVertexBuffer());
    EXPECT_FALSE(firstVertices->isDeviceDependentValidated()) << "the least recently drawn goes first";
    EXPECT_TRUE(secondVertices->isDeviceDependentValidated());
    EXPECT_TRUE(P_Primitive::deleteOneDeviceDependent());
    EXPECT_FALSE(P_Primitive::deleteOneDeviceDependent()) << "nothing left to free";
    scene.render(&camera);
    // The first fill and the one after the copy was freed: a freed copy costs a refill but loses
    // no data.
    EXPECT_EQ(firstVertices->getFillCount(), 2) << "refilled on the next draw";
    m_engine->driver().endScene();
    first->remove();
    second->remove();
}

// An object that asks for device memory while the scene is drawn, as a buffer creation that runs out does.
class MemoryHungryObject : public P_VirtualObject
{
public:
    void executeVisible() override { freed = P_Primitive::deleteOneDeviceDependent(); }
    // Starts as true so that finding false after the render proves that executeVisible ran and was
    // refused.
    bool freed = true;
};

TEST_F(PMeshTest, aRenderNeverFreesTheDeviceCopiesItIsDrawingFrom)
{
    P_Scene scene;
    P_Camera camera;
    auto drawn = makeCube("drawn", m_material.get(), 0, 0, 10);
    drawn->addTo(&scene);
    MemoryHungryObject hungry;
    // Gives the object bounds in front of the camera, so that it counts as visible and
    // executeVisible is called.
    hungry.setBoundingSphere({}, 1.0f);
    hungry.setPosition(0, 0, 12);
    // Added after the cube and so processed after it: when the request comes, the cube is already
    // queued for drawing and its buffers must not go.
    hungry.addTo(&scene);
    m_engine->driver().beginScene();
    scene.render(&camera);
    EXPECT_FALSE(hungry.freed) << "the only primitive with device copies was processed in this render";
    EXPECT_TRUE(drawn->getTriangleMesh(0)->getVertexBuffer()->isDeviceDependentValidated());
    // The protection lasts for the render call only; the driver's scene need not be ended first.
    EXPECT_TRUE(P_Primitive::deleteOneDeviceDependent()) << "after the render it may go";
    m_engine->driver().endScene();
    hungry.remove();
    drawn->remove();
}

} // namespace
