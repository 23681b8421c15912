// The HUD's display objects and its fade layer: the visibility timer, objects read from hud.txt blocks, and the
// colour the full-screen layer mixes from the game mode's fade, a fade and flashes.

#include "hud/Duskfall_HUDFadeLayer.h"
#include "hud/Duskfall_HUDModeException.h"
#include "hud/Duskfall_HUDObjectUpdate.h"
#include "hud/Duskfall_HUDSprite.h"
#include "messages/X_TimeUpdate.h"
#include "modes/X_AdvSprite.h"

#include "tests/modes/SpriteTestSupport.h"
#include "tests/support/AllocationCounts.h"

#include "O_Memory.h"
#include "O_MemoryFile.h"
#include "O_Script.h"
#include "P_Scene.h"
#include "P_Sprite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

// A mode clock: every tick is a new step.
struct HudObjectClock
{
    X_TimeUpdate time;
    // Returns the member itself, so a reference kept from one tick shows the new time after the
    // next one.
    const X_TimeUpdate& tick(float seconds)
    {
        time.advance(seconds);
        return time;
    }
};

// With a duration of 1 s and fades of 0.1 s, 0.05 s is halfway in (0.05 / 0.1) and 0.95 s is
// halfway out ((1 - 0.95) / 0.1). At 1.01 s the duration is over and the timer is no longer
// active.
TEST(HudObjectUpdateTest, theTimerFadesInHoldsAndFadesOutOverItsDuration)
{
    const struct
    {
        float at; // seconds since the first refresh
        float alpha;
        bool active;
    } rows[] = {
        {0.05f, 0.5f, true},
        {0.5f, 1.0f, true},
        {0.95f, 0.5f, true},
        {1.01f, 0.0f, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.at);
        Duskfall_HUDObjectUpdate timer;
        timer.start(1.0f, 0.1f, 0.1f);
        EXPECT_FALSE(timer.isActive()) << "started is not yet shown";
        timer.refresh();
        timer.advance(X_TimeUpdate(row.at, 0.0f, 1.0f));
        EXPECT_NEAR(timer.getAlpha(), row.alpha, 1e-4f);
        EXPECT_EQ(timer.isActive(), row.active);
    }
}

TEST(HudObjectUpdateTest, aRefreshWhileFadingOutResumesFromTheReachedLevelAndAHardFadeOutEndsAtOnce)
{
    Duskfall_HUDObjectUpdate timer;
    timer.start(1.0f, 0.1f, 0.1f);
    timer.refresh();
    timer.advance(X_TimeUpdate(0.95f, 0.0f, 1.0f));
    ASSERT_TRUE(timer.isFadingOut());
    timer.refresh();
    timer.advance(X_TimeUpdate(0.0f, 0.0f, 1.0f));
    EXPECT_NEAR(timer.getAlpha(), 0.5f, 1e-4f) << "back in from half, not from nothing";
    EXPECT_FALSE(timer.isFadingOut());

    // The argument chooses a soft end: true starts the fade-out and leaves the timer active while
    // it runs, false ends it at once.
    timer.fadeOut(true);
    EXPECT_TRUE(timer.isFadingOut());
    EXPECT_TRUE(timer.isActive());
    timer.fadeOut(false);
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(timer.getAlpha(), 0.0f);
}

class HudDisplayObjectTest : public SpriteTest
{
protected:
    P_Scene m_scene;
};

TEST_F(HudDisplayObjectTest, spritesTakeTheirPictureSizeAndKnownReferencePoints)
{
    writePicture(m_folder, "bar.tga", 16, 8);
    // The first row gives a width of -1 and no height, so both come from the 16 by 8 picture, and
    // its reference point 9 falls back to 0. The second row's values are taken as written.
    const struct
    {
        const char* keys;
        float width;
        float height;
        int referencePoint;
    } rows[] = {
        {"Width = -1\nReferencePoint = 9\n", 16.0f, 8.0f, 0},
        {"Width = 40\nHeight = 4\nReferencePoint = 3\n", 40.0f, 4.0f, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.keys);
        O_Script script("hud.txt", std::string("[Sprite]\n{\nFilename = bar.tga\nDefaultVertexAlpha = 128\n"
                                               "Position = (10, 20, 0)\n") +
                                       row.keys + "}\n");
        const O_ScriptLock lock(script, "Sprite");
        Duskfall_HUDSprite sprite(&m_scene, script, 1.0f, 0.1f, 0.1f, true);
        EXPECT_EQ(sprite.getWidth(), row.width);
        EXPECT_EQ(sprite.getHeight(), row.height);
        EXPECT_EQ(sprite.getSprite().getReferencePoint(), row.referencePoint);
        EXPECT_EQ(sprite.getSprite().getDrawPriority(), Duskfall_HUDSprite::kDrawPriority);
        EXPECT_FALSE(sprite.getSprite().isEnabled()) << "hidden until shown";

        sprite.show();
        // At 0.5 s the sprite is past its fade-in of 0.1 s and short of its fade-out at 0.9 s. The
        // timer's level is therefore 1, and the alpha is 128 * 0.5 = 64.
        sprite.draw(X_TimeUpdate(0.5f, 0.0f, 1.0f), 0.5f);
        EXPECT_TRUE(sprite.getSprite().isEnabled());
        EXPECT_FLOAT_EQ(sprite.getSprite().getColor().a, 128.0f * 0.5f);
    }
}

TEST_F(HudDisplayObjectTest, fadesLongerThanTheDurationAreRefusedNamingTheBlock)
{
    O_Script script("hud.txt", "[Health]\n{\n[Sprite]\n{\nReferencePoint = 2\nPosition = (0, 0, 0)\n}\n}\n");
    // The two nested locks give the message its block path, with the outer block first.
    const O_ScriptLock health(script, "Health");
    const O_ScriptLock sprite(script, "Sprite");
    try {
        Duskfall_HUDText text(&m_scene, nullptr, script, 1.0f, 0.6f, 0.6f);
        FAIL() << "fades of 1.2 s over 1 s were accepted";
    } catch (Duskfall_HUDModeException_InvalidDuration* e) {
        EXPECT_STREQ(e->getErrorMessage(), "hud.txt: Duskfall_HUDMode: Duration can't be < FadeInTime+FadeOutTime "
                                           "(in block \"[Health][Sprite]\")");
    }
    EXPECT_EQ(m_scene.getFirstChild(), nullptr) << "nothing was left in the scene";
}

// The layer is handed the scene's address as it is built, so the scene is declared above it: built
// before the layer and destroyed after it.
class HudFadeLayerTest : public SpriteTest
{
protected:
    P_Scene m_scene;
    Duskfall_HUDFadeLayer m_layer{&m_scene};
    HudObjectClock m_clock;
};

TEST_F(HudFadeLayerTest, aFadeToOpaqueKeepsCoveringWhileOneToTransparentEnds)
{
    // The colours are packed with red in the top byte and alpha in the lowest, so 0x000000ff is
    // opaque black. Twenty steps of 0.1 s reach 2 s, well past the 1 s fade. Both rows use one
    // layer, so the second fade also has to take over from a first that is still covering.
    const struct
    {
        unsigned to;
        bool staysActive;
    } rows[] = {{0x000000ffu, true}, {0x00000000u, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.to);
        m_layer.fadeToColor(0x00000000u, row.to, 1.0f, X_TimeUpdate());
        for (int i = 0; i < 20; ++i) {
            m_layer.advance(m_clock.tick(0.1f));
        }
        EXPECT_EQ(m_layer.getFade().isActive(), row.staysActive);
        m_layer.prepare(1.0f);
        EXPECT_EQ(m_layer.getSprite()->isEnabled(), row.staysActive);
        if (row.staysActive) {
            EXPECT_EQ(m_layer.getSprite()->getColor(), G_FColor(0.0f, 0.0f, 0.0f, 255.0f));
        }
    }
}

TEST_F(HudFadeLayerTest, theGameModesFadeMixesWithAFlashAndRepeatedStepsAreIgnored)
{
    // With neither a fade nor a flash running, only the game mode's fade counts: at 0.5 the layer
    // is black at half of 255.
    m_layer.prepare(0.5f);
    EXPECT_EQ(m_layer.getSprite()->getColor(), G_FColor(0.0f, 0.0f, 0.0f, 127.5f));

    m_layer.flashToColor(0xff0000ffu, 0.5f, 1.0f, 0.5f, X_TimeUpdate());
    const X_TimeUpdate& frame = m_clock.tick(0.5f);
    m_layer.advance(frame);
    m_layer.advance(frame); // met twice in one frame: stepped once
    m_layer.prepare(0.5f);
    // After 0.5 s the flash has finished its fade-in and stands at full red. Together with the
    // black at alpha 127.5 it gives half the red and a full alpha.
    EXPECT_EQ(m_layer.getSprite()->getColor(), G_FColor(127.5f, 0.0f, 0.0f, 255.0f));
    EXPECT_TRUE(m_layer.getSprite()->isEnabled());
}

TEST_F(HudFadeLayerTest, flashesReuseTheirNodesAndAllReturnWhenDone)
{
    EXPECT_EQ(m_layer.getFreeFlashCount(), Duskfall_HUDFadeLayer::kPreparedFlashes);
    for (int i = 0; i < 4; ++i) {
        m_layer.flashToColor(0xffffffffu, 0.1f, 0.1f, 0.1f, X_TimeUpdate());
    }
    EXPECT_EQ(m_layer.getActiveFlashCount(), 4);
    EXPECT_EQ(m_layer.getAllocatedFlashCount(), 4) << "three prepared nodes and one more";
    // Each flash lasts 0.3 s, so this step ends all four. The node added for the fourth joins the
    // free ones instead of being released, which is why the free count ends at 4 and not 3.
    m_layer.advance(m_clock.tick(1.0f));
    EXPECT_EQ(m_layer.getActiveFlashCount(), 0);
    EXPECT_EQ(m_layer.getFreeFlashCount(), 4);
    m_layer.prepare(1.0f);
    EXPECT_FALSE(m_layer.getSprite()->isEnabled());
}

// A burst of damage flashes comes in the middle of a fight: the prepared nodes take the first three without a single
// allocation, and they go back as they end.
TEST_F(HudFadeLayerTest, theFirstThreeFlashesAndTheirEndAllocateNothing)
{
    if (!allocationsAreCounted()) {
        GTEST_SKIP() << "the sanitizer's allocator takes the allocations past the counts";
    }
    // Counted only from here, so that what the layer allocated while being built is left out.
    const std::int64_t before = O_Memory::getNewCount();
    for (int i = 0; i < Duskfall_HUDFadeLayer::kPreparedFlashes; ++i) {
        m_layer.flashToColor(0xffffffffu, 0.1f, 0.1f, 0.1f, X_TimeUpdate());
    }
    // At 0.15 s each flash is in its hold, which runs from 0.1 to 0.2 s, so preparing the layer
    // with live flashes is counted too.
    m_layer.advance(m_clock.tick(0.15f));
    m_layer.prepare(1.0f);
    EXPECT_EQ(m_layer.getActiveFlashCount(), Duskfall_HUDFadeLayer::kPreparedFlashes);
    m_layer.advance(m_clock.tick(1.0f));
    EXPECT_EQ(m_layer.getActiveFlashCount(), 0);
    EXPECT_EQ(O_Memory::getNewCount(), before) << "allocations in the flashes";
}

TEST_F(HudFadeLayerTest, flashesRoundTripThroughASaveAndStepOnAfterLoading)
{
    m_layer.flashToColor(0xff0000ffu, 1.0f, 1.0f, 1.0f, X_TimeUpdate());
    m_layer.flashToColor(0x0000ffffu, 0.5f, 0.0f, 0.5f, X_TimeUpdate());
    m_layer.advance(m_clock.tick(0.25f));
    O_MemoryFile file;
    m_layer.save(file);

    Duskfall_HUDFadeLayer other(&m_scene);
    other.flashToColor(0x00ff00ffu, 5.0f, 5.0f, 5.0f, X_TimeUpdate()); // replaced by the loaded ones
    file.seek(0, O_MemoryFile::kSeekBegin);
    other.load(file);
    ASSERT_EQ(other.getActiveFlashCount(), 2);
    m_layer.prepare(1.0f);
    other.prepare(1.0f);
    EXPECT_EQ(other.getSprite()->getColor(), m_layer.getSprite()->getColor());

    HudObjectClock after;
    after.tick(0.0f);
    // The loaded flashes go on from 0.25 s, so this step takes them to 1.05 s. The second lasts
    // 0.5 + 0 + 0.5 = 1 s and is over. The first has just finished its 1 s fade-in, which leaves
    // plain full red.
    other.advance(after.tick(0.8f)); // the second flash ends, the first is at its hold
    EXPECT_EQ(other.getActiveFlashCount(), 1);
    other.prepare(1.0f);
    EXPECT_EQ(other.getSprite()->getColor(), G_FColor(255.0f, 0.0f, 0.0f, 255.0f));
}

// A fade waits the largest float before a fade-out it never has: saved so, it loads as it was.
TEST_F(HudFadeLayerTest, aFadeRoundTripsThroughASave)
{
    m_layer.fadeToColor(0x00000000u, 0x000000ffu, 1.0f, X_TimeUpdate());
    // Saved a quarter of the way in, where the colour differs from both ends, so a load that lost
    // the time left would show a different colour.
    m_layer.advance(m_clock.tick(0.25f));
    O_MemoryFile file;
    m_layer.save(file);

    Duskfall_HUDFadeLayer other(&m_scene);
    file.seek(0, O_MemoryFile::kSeekBegin);
    other.load(file);
    m_layer.prepare(1.0f);
    other.prepare(1.0f);
    EXPECT_TRUE(other.getFade().isActive());
    EXPECT_EQ(other.getSprite()->getColor(), m_layer.getSprite()->getColor());
}

TEST_F(HudFadeLayerTest, aBrokenChunkIsRefusedNamingTheFileAndChangesNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each row breaks one value, so that a refusal can be put down to it. The first announces a
    // million flashes with no bytes behind the count, so the count has to be checked against what
    // is left in the file.
    const struct
    {
        const char* name;
        int flashes;
        float fadeInLeft;
        float firstChannel = 0.0f; // the start colour's red
    } rows[] = {
        {"flash count beyond the bytes", 1000000, 0.0f},
        {"negative flash count", -1, 0.0f},
        {"fade value no number", 0, nan},
        {"time left beyond the fade time", 0, 2.0f},
        {"a colour channel beyond 255", 0, 0.0f, 300.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        O_MemoryFile file;
        file.createChunk(Duskfall_HUDFadeLayer::kChunk, Duskfall_HUDFadeLayer::kVersion);
        file.createChunk(Duskfall_HUDFadeUpdate::kChunk, Duskfall_HUDFadeUpdate::kVersion);
        // Written by hand in the order load() reads: the fade's chunk lies inside the layer's,
        // with the flash count after it. The 1.0 is the fade time, which is why 2.0 s left is
        // refused.
        file << static_cast<unsigned char>(1) << 1.0f << row.fadeInLeft << 0.0f << 0.0f << 0.0f << 0.0f
             << row.firstChannel;
        for (int i = 0; i < 11; ++i) {
            file << 0.0f;
        }
        file.closeChunk();
        file << row.flashes;
        file.closeChunk();
        file.seek(0, O_MemoryFile::kSeekBegin);

        // The rows share the layer and each adds a flash, so the count before loading goes from 1
        // to 5. A load that cleared the flashes before it had checked the chunk would show up as a
        // smaller count.
        m_layer.flashToColor(0xff0000ffu, 1.0f, 1.0f, 1.0f, X_TimeUpdate());
        const int before = m_layer.getActiveFlashCount();
        try {
            m_layer.load(file);
            ADD_FAILURE() << "the chunk was read";
        } catch (Duskfall_HUDModeException_Version* e) {
            EXPECT_NE(std::string(e->getErrorMessage()).find(file.getFilename()), std::string::npos)
                << e->getErrorMessage();
        }
        EXPECT_EQ(m_layer.getActiveFlashCount(), before);
        EXPECT_FALSE(m_layer.getFade().isActive());
    }
}

} // namespace
