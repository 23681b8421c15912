/*
 * Checks the two halves of a particle system: the list of live particles, and the dump that turns
 * particles into triangles for drawing. The list lives in a fixed number of slots set by allocate,
 * so particles are handled by index and -1 stands for none. A dump runs from beginParticleDump
 * through addParticle to endParticleDump and sorts each particle into the primitive of its
 * material, which the scene then draws like other primitives.
 */
#include "P_ParticleSystem.h"
#include "P_Camera.h"
#include "P_Primitive.h"
#include "P_Scene.h"
#include "tests/engine/SceneTestSupport.h"
#include "tests/engine/recording_driver/RecordingGeometry.h"

#include "O_Memory.h"

#include <memory>
#include <vector>

namespace {

// The data carried by each slot of the system; the template places no demand here beyond a plain
// struct.
struct Spark
{
    float age = 0.0f;
};

class PParticleSystemTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        m_engine = std::make_unique<RecordingEngine>();
        m_glow = makeMaterial(P_MaterialDefinitions::BLEND_OPAQUE);
        m_smoke = makeMaterial(P_MaterialDefinitions::BLEND_TEXTURE_ALPHA);
        m_system.setName("sparks");
        P_ParticleMaterial glow, smoke;
        glow.material = m_glow.get();
        smoke.material = m_smoke.get();
        // Four particle slots and two materials. The position in the list is the material index
        // used by addParticle: 0 is the opaque glow, 1 the blended smoke.
        m_system.allocate(4, {glow, smoke});
    }
    void TearDown() override
    {
        // The system is a member and outlives the engine, so its primitives are dropped here while
        // the drivers still exist.
        m_system.setPrimitiveCount(0);
        m_engine.reset();
        EngineTest::TearDown();
    }

    // Walks the links from first to next until a negative index. The result is in list order,
    // which differs from slot order once a slot has been used again.
    std::vector<int> alive() const
    {
        std::vector<int> indices;
        for (int i = m_system.getFirstAliveParticle(); i >= 0; i = m_system.getNextAliveParticle(i)) {
            indices.push_back(i);
        }
        return indices;
    }

    std::unique_ptr<RecordingEngine> m_engine;
    std::unique_ptr<P_Material> m_glow, m_smoke;
    // Declared after the materials and so destroyed before them, since it was given their
    // addresses.
    P_ParticleSystemTemplate<Spark> m_system;
};

TEST_F(PParticleSystemTest, theLiveListReusesItsSlotsWithoutAllocating)
{
    EXPECT_EQ(m_system.getPrimitiveCount(), 2) << "one particle primitive per material";
    EXPECT_EQ(m_system.m_particles.size(), 4u);
    const auto before = O_Memory::getNewCount();
    // One more than there are slots, so the fifth call meets a full system.
    int created[5];
    for (int& index : created) {
        index = m_system.createParticle();
    }
    m_system.killParticle(1);
    // Killing a dead particle must change nothing; a second unlink would damage the list or free
    // the slot twice.
    m_system.killParticle(1);
    // Read before the vectors below are built, because those allocate and would be counted too.
    const auto afterKill = O_Memory::getNewCount();
    EXPECT_EQ(afterKill, before) << "creating and killing allocate nothing";
    EXPECT_EQ(std::vector<int>(created, created + 5), (std::vector<int>{0, 1, 2, 3, -1})) << "-1: all slots alive";
    EXPECT_EQ(alive(), (std::vector<int>{0, 2, 3}));
    // Slot 1 is the only free one, so it is used again, but the new particle joins the list at its
    // end.
    EXPECT_EQ(m_system.createParticle(), 1);
    EXPECT_EQ(alive(), (std::vector<int>{0, 2, 3, 1})) << "appended in creation order";
    // Killing while walking: the next index is fetched first.
    for (int i = m_system.getFirstAliveParticle(); i >= 0;) {
        // killParticle unlinks the slot, after which its next index can no longer be relied on.
        const int next = m_system.getNextAliveParticle(i);
        m_system.killParticle(i);
        i = next;
    }
    EXPECT_TRUE(alive().empty());
    m_system.getParticle(3).age = 2.5f;
    EXPECT_EQ(m_system.m_particles[3].age, 2.5f);
}

TEST_F(PParticleSystemTest, dumpedParticlesAreDrawnByTheirMaterialsPrimitive)
{
    P_Scene scene;
    P_Camera camera;
    // Bounds that hold the particles dumped below. Together with the position 20 ahead of the
    // camera they keep the system from being culled.
    m_system.setParticleBounds({}, 5.0f, {-5, -5, -5}, {5, 5, 5});
    m_system.setPosition(0, 0, 20);
    m_system.addTo(&scene);
    P_ParticleBuffer::ParticleData data;
    m_system.beginParticleDump();
    data.materialIndex = 1;
    data.position = {0, 0, 1};
    // Smoke particles at z = 1 and z = -1: the first added is the farther one and supplies
    // triangles 0 and 1, the second supplies 2 and 3.
    m_system.addParticle(data);
    data.position = {0, 0, -1};
    m_system.addParticle(data);
    data.materialIndex = 0;
    m_system.addParticle(data);
    data.materialIndex = 7; // no such material: ignored
    m_system.addParticle(data);
    m_system.endParticleDump();
    // Four particles were added but the counts come to 1 + 2 = 3, as the one with material 7 went
    // nowhere.
    EXPECT_EQ(static_cast<P_ParticlePrimitive*>(m_system.getPrimitive(0))->getParticleBuffer()->getUsedCount(), 1u);
    EXPECT_EQ(static_cast<P_ParticlePrimitive*>(m_system.getPrimitive(1))->getParticleBuffer()->getUsedCount(), 2u);

    m_engine->driver().beginScene();
    scene.render(&camera);
    m_engine->driver().endScene();
    const auto renders = log().all("render");
    ASSERT_EQ(renders.size(), 2u);
    // The first number of a render call is the index of the primitive, here the same as the
    // material index.
    EXPECT_EQ(renders[0]->numbers[0], 0) << "the opaque primitive, drawn at once";
    EXPECT_EQ(renders[1]->numbers[0], 1);
    EXPECT_EQ(renders[1]->numbers[2], 4) << "two triangles per particle, sorted";
    // The list of triangles starts after four leading numbers.
    EXPECT_EQ(std::vector<double>(renders[1]->numbers.begin() + 4, renders[1]->numbers.end()),
              (std::vector<double>{0, 1, 2, 3}))
        << "the farther particle's triangles first";
    // The system outlives this local scene, so it has to leave the tree first.
    m_system.remove();
}

} // namespace
