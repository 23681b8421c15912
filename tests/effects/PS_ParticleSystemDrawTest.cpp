// Particle systems drawn through the render-driver plug-in and the Direct3D 8 stand-in, headless: where the
// reference matrix puts the particles, their sprites' colours, and the three blend modes of the combined pages.
// The plug-in draws the template materials in one pass of the page's texture: its colour, with the particle's alpha
// in blend mode 0.

#include "tests/d3d8driver/D3DRenderFixture.h"

#include "effects/PS_ParticleSystem.h"
#include "effects/PS_System.h"
#include "tests/support/ScratchDir.h"
#include "tools/particlewriter/ParticleWriter.h"

#include "O_Random.h"

namespace {
using namespace particlewriter;

// One particle that stands still at the offset for ten seconds, drawn size 1 with the alpha given.
EmissionDesc standing(const CellDesc& cell, int colourMode, const V3& offset, float alpha = 255.0f)
{
    EmissionDesc e;
    e.particle.colourMode = colourMode;
    e.particle.variants = {VariantDesc{{cell}}};
    e.particle.alphaCurve = constant({alpha});
    e.particle.sizeCurve = constant({1.0f});
    EmitterDesc& emitter = e.emitter.emitter;
    emitter.lifetimeBase = 10.0f;
    // 10 a second over a tenth of the life: one particle, and half carried.
    emitter.emissionRateCurve = constant({10.0f, 10.0f});
    emitter.particleLifetimeCurve = constant({10.0f, 10.0f});
    emitter.emitterOffset = offset;
    return e;
}

// A sprite of one colour; with an alpha image of the alpha given, or none.
CellDesc sprite(const char* name, G_Color colour, int alpha = -1)
{
    CellDesc cell{solidImage(std::string(name) + ".tga", 8, 8, colour.r, colour.g, colour.b), {}};
    if (alpha >= 0) {
        const auto grey = static_cast<unsigned char>(alpha);
        cell.alpha = solidImage(std::string(name) + "_alpha.tga", 8, 8, grey, grey, grey);
    }
    return cell;
}

class PSParticleSystemDrawTest : public D3DRenderTest
{
protected:
    void TearDown() override
    {
        m_systems.clear();
        D3DRenderTest::TearDown();
    }

    // The system of the file, placed at `at` in the scene and updated by a tenth of a second; the frames do not
    // update it again.
    PS_ParticleSystem& place(const ConfigurationDesc& file, const V3& at)
    {
        const std::string path = (m_folder.path() / ("system" + std::to_string(m_systems.size()) + ".ps")).string();
        EXPECT_TRUE(save(path.c_str(), file));
        m_systems.push_back(std::make_unique<PS_ParticleSystem>(path.c_str(), PS_ParticleSystem::kGravity));
        PS_ParticleSystem& system = *m_systems.back();
        system.setPosition(at);
        system.invalidateMatrices();
        system.addTo(&m_scene);
        system.setExternallyUpdated(true);
        system.update(0.1f);
        return system;
    }

    ScratchDir m_folder;
    std::vector<std::unique_ptr<PS_ParticleSystem>> m_systems;
};

TEST_F(PSParticleSystemDrawTest, particlesAreDrawnWhereTheReferenceMatrixPutsThemInTheirColours)
{
    open();
    O_Random::seed(3);
    ConfigurationDesc file;
    file.system.emissions = {standing(sprite("red", G_Color(255, 0, 0, 255), 255), 0, V3(2, 0, 0)),
                             standing(sprite("green", G_Color(0, 255, 0, 255), 255), 0, V3(-2, 1, 0))};
    PS_ParticleSystem& system = place(file, V3(0, 0, 10));
    // The field of view is a quarter turn across 640 pixels: 2 units at depth 10 are 64 pixels.
    const G_Image image = frame();
    EXPECT_TRUE(near(pixel(image, 384, 240), G_Color(255, 0, 0, 255))) << "to the right of the system";
    EXPECT_TRUE(near(pixel(image, 256, 208), G_Color(0, 255, 0, 255))) << "left and up";
    EXPECT_TRUE(near(pixel(image, 320, 240), G_Color(0, 0, 64, 255))) << "nothing at the system itself";

    // Moved by 1 to the left, the system leaves its particles where they are in the world.
    system.setPosition(-1.0f, 0.0f, 10.0f);
    system.invalidateMatrices();
    system.update(0.0f);
    const G_Image moved = frame();
    EXPECT_TRUE(near(pixel(moved, 384, 240), G_Color(255, 0, 0, 255)));
}

TEST_F(PSParticleSystemDrawTest, theBlendModesMixWithWhatIsBelow)
{
    open();
    O_Random::seed(3);
    ConfigurationDesc file;
    file.system.emissions = {
        // Alpha blended: white, the image's alpha times the particle's, half over grey.
        standing(sprite("half", G_Color(255, 255, 255, 255), 255), 0, V3(-3, 0, 0), 128.0f),
        // Additive: the image's colour added.
        standing(sprite("glow", G_Color(64, 64, 64, 255)), 1, V3(0, 0, 0)),
        // Multiplicative: the image's colour times what is below.
        standing(sprite("shade", G_Color(128, 64, 255, 255)), 2, V3(3, 0, 0)),
    };
    place(file, V3(0, 0, 10));
    const G_Image image = frame(G_Color(128, 128, 128, 255));
    EXPECT_TRUE(near(pixel(image, 320 - 96, 240), G_Color(191, 191, 191, 255), 3)) << "alpha";
    EXPECT_TRUE(near(pixel(image, 320, 240), G_Color(192, 192, 192, 255), 3)) << "additive";
    EXPECT_TRUE(near(pixel(image, 320 + 96, 240), G_Color(64, 32, 128, 255), 3)) << "multiplicative";
    EXPECT_TRUE(near(pixel(image, 10, 10), G_Color(128, 128, 128, 255), 0));
}
} // namespace
