// The pages of the graphic novel: their files, their camera, their clock and the fade of their fade mesh.

#include "messages/X_MessageNameTable.h"
#include "settings/DuskfallParentalLock.h"
#include "tests/hud/GraphicNovelPageFixture.h"

#include "O_Exception.h"
#include "P_Camera.h"
#include "P_Primitive.h"
#include "P_Scene.h"
#include "P_VirtualObject.h"

#include <cmath>

namespace {

using novel_test::PageFile;

// The parental lock on for the scope, as the lock dialog leaves it.
class ParentalLockOn
{
public:
    ParentalLockOn()
    {
        setParentalLockPassword("secret");
        writeParentalLockPassword();
    }
    // Runs on every way out of the scope, including a failed assertion or an exception, so the
    // lock does not stay on for later tests.
    ~ParentalLockOn()
    {
        setParentalLockPassword("");
        writeParentalLockPassword();
    }
};

class GraphicNovelPageTest : public novel_test::PageFixture
{
protected:
    std::unique_ptr<Duskfall_GraphicNovelPage> makePage(int index)
    {
        // The index follows the order given to writePages, which must have been called first
        // because the container is dereferenced here. The page keeps to the test body's scope, so
        // it is gone before TearDown destroys the scene.
        return std::make_unique<Duskfall_GraphicNovelPage>(*m_container->getItem(index), m_scene.get(), m_names);
    }

    // The alpha, 0 to 1, of the named node's first vertex.
    static float alphaOf(Duskfall_GraphicNovelPage& page, const char* node)
    {
        P_VirtualObject* object = page.getObject().findNode(node);
        auto* mesh = dynamic_cast<P_TriangleMeshBase*>(object->getPrimitive(0));
        // The colour is read between lock and unlock. One vertex is enough here, since the tests
        // look at the alpha of the node as a whole.
        mesh->lock();
        const float alpha = mesh->getDiffuseRGBA(0).a / 255.0f;
        mesh->unlock();
        return alpha;
    }

    X_MessageNameTable m_names;
};

TEST_F(GraphicNovelPageTest, theFadeMeshFollowsItsTrackThenFadesOutAfterTheAnimationAndBackAfterTenSeconds)
{
    writePages({{.name = "Card", .file = "card"}});
    auto page = makePage(0);
    page->loadAnimation();
    const float length = page->getLength();
    // Frames 0 to 30 at ten a second end at 3.0 seconds; the tolerance also admits 3.1, which
    // counts all 31 frames.
    ASSERT_NEAR(length, 3.0f, 0.11f);

    const struct
    {
        float fadeOutTime;
        const char* meshName;
        float modeFade;
        // Seconds past the end of the animation, added to the page's length when advancing.
        float overtime;
        // The track ends at 1, so the result is the mode's fade times what is left of the
        // fade-out: 0.5 * (1 - 0.5 / 1.0) = 0.25. It stays at 0 until ten seconds past the end,
        // then returns to the mode's fade alone, 0.5 in the last row.
        float fade;
    } rows[] = {
        {1.0f, "fade", 1.0f, 0.0f, 1.0f}, // the name matches regardless of case
        {1.0f, "FADE", 1.0f, 0.5f, 0.5f},  {1.0f, "Fade", 1.0f, 1.0f, 0.0f},  {1.0f, "Fade", 1.0f, 9.9f, 0.0f},
        {1.0f, "Fade", 1.0f, 10.0f, 1.0f}, {0.0f, "Fade", 1.0f, 0.0f, 1.0f}, // not yet past the end
        {0.0f, "Fade", 1.0f, 0.01f, 0.0f}, {0.0f, "Fade", 1.0f, 9.9f, 0.0f},  {0.0f, "Fade", 1.0f, 10.0f, 1.0f},
        {1.0f, "", 1.0f, 0.5f, 1.0f}, // no fade mesh: every node keeps its track's value
        {1.0f, "Fade", 0.5f, 0.5f, 0.25f}, {1.0f, "Fade", 0.5f, 10.0f, 0.5f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "fade-out " << row.fadeOutTime << ", mesh \"" << row.meshName
                                        << "\", mode fade " << row.modeFade << ", overtime " << row.overtime);
        Duskfall_GraphicNovelPage::setPageFadeOutTime(row.fadeOutTime);
        Duskfall_GraphicNovelPage::setPageFadeMeshName(row.meshName);
        // One page serves all rows and advance() adds to its clock, so the clock has to be set
        // back first.
        page->restart();
        page->advance(length + row.overtime, row.modeFade);
        EXPECT_NEAR(alphaOf(*page, "Fade"), row.fade, 0.01f);
        // This holds in the rows with a mode fade of 0.5 as well: the mode's fade reaches only the
        // named mesh.
        EXPECT_NEAR(alphaOf(*page, "Card"), 1.0f, 0.01f) << "other nodes follow their track alone";
    }

    // Halfway through, the fade mesh's track is at a half.
    Duskfall_GraphicNovelPage::setPageFadeOutTime(1.0f);
    Duskfall_GraphicNovelPage::setPageFadeMeshName("Fade");
    page->restart();
    // 1.5 of 3 seconds puts the track at 0.5, and the fade-out has not begun, so nothing else
    // lowers the value.
    page->advance(1.5f, 1.0f);
    EXPECT_NEAR(alphaOf(*page, "Fade"), 0.5f, 0.02f);
}

TEST_F(GraphicNovelPageTest, thePageIsAnimatingUntilItsFadeOutEndsAndItsEndStateLiesPastEveryFade)
{
    writePages({{.name = "Card", .file = "card"}, {.name = "Still", .file = "still", .withAnimation = false}});
    Duskfall_GraphicNovelPage::setPageFadeOutTime(2.0f);
    auto page = makePage(0);
    EXPECT_FALSE(page->isAnimating()) << "an unloaded page";
    page->setEndState();
    // Before loading, the end state is 2 + 10010 = 10012 seconds. Once loaded it is the length
    // plus 2 + 11, about 16 seconds for this page, which is past the return of the fade mesh at
    // ten seconds.
    EXPECT_FLOAT_EQ(page->getTime(), 2.0f + 10010.0f);

    page->loadAnimation();
    const float length = page->getLength();
    page->restart();
    EXPECT_TRUE(page->isAnimating());
    page->advance(length + 1.9f, 1.0f);
    EXPECT_TRUE(page->isAnimating()) << "still fading out";
    // The steps add up: 1.9 + 0.2 = 2.1 seconds past the end, just beyond the fade-out of 2.
    page->advance(0.2f, 1.0f);
    EXPECT_FALSE(page->isAnimating());
    page->setEndState();
    EXPECT_FLOAT_EQ(page->getTime(), length + 2.0f + 11.0f);

    // An animation file without tracks has a length of 0: only the fade-out plays.
    auto still = makePage(1);
    still->loadAnimation();
    EXPECT_EQ(still->getLength(), 0.0f);
    still->restart();
    still->advance(1.9f, 1.0f);
    EXPECT_TRUE(still->isAnimating());
    still->advance(0.2f, 1.0f);
    EXPECT_FALSE(still->isAnimating());
}

TEST_F(GraphicNovelPageTest, theCameraComesFromThePageFileAndTheSceneIsTakenOutAndReleasedByStop)
{
    writePages({{.name = "Card", .file = "card"}});
    auto page = makePage(0);
    P_Camera camera;
    // No separate load is needed: setting up the camera loads the page and puts it in the scene.
    page->setupCamera(camera);
    EXPECT_TRUE(page->isLoaded());
    EXPECT_TRUE(page->isInScene());
    // The position and the three lens values are those writePageFiles gives to "PageCamera".
    EXPECT_FLOAT_EQ(camera.getLocalTransform().t.x, 4.0f);
    EXPECT_FLOAT_EQ(camera.getLocalTransform().t.y, 5.0f);
    EXPECT_FLOAT_EQ(camera.getLocalTransform().t.z, -6.0f);
    EXPECT_FLOAT_EQ(camera.getFrontPlane(), 0.5f);
    EXPECT_FLOAT_EQ(camera.getBackPlane(), 250.0f);
    EXPECT_FLOAT_EQ(camera.getFOV(), 0.75f);
    // The callbacks are shared by all KF2 reading, so one left installed would act on the next
    // file read.
    EXPECT_EQ(KF2::getCameraCallback(), nullptr);
    EXPECT_EQ(KF2::getMaterialCallback(), nullptr);
    EXPECT_EQ(KF2::getTextureCallback(), nullptr);
    EXPECT_EQ(KF2::getObjectKeyframeAnimationCallback(), nullptr);

    // Starts the clock again, so that the late time checked below can only come from stop().
    page->restart();
    // With false the page leaves the scene but stays loaded; with true it is released as well.
    page->stop(false);
    EXPECT_FALSE(page->isInScene());
    EXPECT_TRUE(page->isLoaded());
    EXPECT_GT(page->getTime(), page->getLength() + 10.0f) << "stopped at its end state";
    page->stop(true);
    EXPECT_FALSE(page->isLoaded());
}

TEST_F(GraphicNovelPageTest, aFailedLoadLeavesNoHookInstalledTheDirectoryAsItWasAndNamesTheFile)
{
    writePages({{.name = "Card", .file = "card"}});
    // The geometry file stays in place, so the failure comes from the animation file alone.
    std::filesystem::remove(m_dir.path() / "pages" / "card_anim.kf");
    auto page = makePage(0);
    const std::os before = File.getCurrentDirectory();
    try {
        page->loadAnimation();
        ADD_FAILURE() << "a missing animation file loaded";
    } catch (O_Exception* e) {
        EXPECT_NE(std::string(e->getErrorMessage()).find("card_anim.kf"), std::string::npos) << e->getErrorMessage();
    }
    // A failed load must not leave the page counted as loaded, or later calls would use a
    // half-read page.
    EXPECT_FALSE(page->isLoaded());
    EXPECT_EQ(File.getCurrentDirectory(), before);
    EXPECT_EQ(KF2::getCameraCallback(), nullptr);
    EXPECT_EQ(KF2::getMaterialCallback(), nullptr);
    EXPECT_EQ(KF2::getTextureCallback(), nullptr);
    EXPECT_EQ(KF2::getObjectKeyframeAnimationCallback(), nullptr);
}

TEST_F(GraphicNovelPageTest, theProgressReadsBackAndAnAdultPageUnderTheLockLoadsUnfound)
{
    writePages({{.name = "Card", .file = "card"}, {.name = "Adult", .file = "adult", .adult = true}});
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "locked" : "unlocked");
        // The lock lives for one pass of the outer loop and is lifted at its end.
        std::unique_ptr<ParentalLockOn> lock = locked ? std::make_unique<ParentalLockOn>() : nullptr;
        for (int index : {0, 1}) {
            auto page = makePage(index);
            page->setFound(true);
            page->setRead(true);
            // Set opposite to the other two flags, so that a mix-up of the fields in the saved
            // data would show.
            page->setAvailable(false);
            page->restart();
            page->advance(1.25f, 1.0f);
            O_MemoryFile file;
            page->save(file);
            file << 77;
            file.seek(0, O_MemoryFile::kSeekBegin);
            // A new page, so its state can only come from the file.
            auto copy = makePage(index);
            copy->load(file);
            int next = 0;
            file >> next;
            EXPECT_EQ(next, 77);
            // Only the adult page in the locked pass loses found and read. Its time is still
            // restored, and the 77 after it still reads back, so the data is consumed in full
            // either way.
            const bool dropped = locked && index == 1;
            EXPECT_EQ(copy->isFound(), !dropped);
            EXPECT_EQ(copy->isRead(), !dropped);
            EXPECT_FALSE(copy->isAvailable());
            EXPECT_FLOAT_EQ(copy->getTime(), 1.25f);
        }
    }
}

} // namespace
