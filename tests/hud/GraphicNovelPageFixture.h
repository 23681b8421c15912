#pragma once

// Graphic-novel pages written in code: a card mesh and a fade mesh with an alpha track, a camera chunk, and
// page definitions naming them, in a scratch folder made current for the test, over the recording engine.

#include "hud/Duskfall_GraphicNovelPage.h"
#include "kf2/KF_FileReader.h"
#include "kf2/KF_Material.h"
#include "kf2/KF_ObjectAnimation.h"
#include "kf2/KF_Texture.h"
#include "shareddb/X_SharedDBGraphicNovelPage.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/support/ScratchDir.h"
#include "tools/kfwriter/KFWriter.h"

#include "O_File.h"
#include "O_MemoryFile.h"
#include "P_Scene.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace novel_test {

namespace kw = kfwriter;

constexpr int kPageFramesPerSecond = 10;
constexpr unsigned kPageFrames = 31; // frames 0 to 30: three seconds

struct PageFile
{
    std::string name{};
    std::string file{}; // geometry file in pages/; its animation is <file>_anim
    bool adult = false;
    bool newChapter = false;
    std::string onInit{}; // one message line, or none
    std::string onExit{};
    bool withAnimation = true;
};

// Writes pages/<file>.kf: a red card, a mesh "Fade", a camera; and pages/<file>_anim.kf: the card's alpha at 1,
// the fade's from 0 to 1 over the animation.
inline void writePageFiles(const ScratchDir& dir, const std::string& file, bool withTracks = true)
{
    O_MemoryFile geometry;
    kw::MaterialDesc paint;
    paint.name = "paint";
    paint.colour = kw::V4(200.0f, 40.0f, 40.0f, 255.0f);
    kw::writeMaterialList(geometry, {.materials = {paint}});
    kw::CameraDesc camera;
    camera.header.name = "PageCamera";
    camera.header.transform = kw::M43(1, 0, 0, 0, 1, 0, 0, 0, 1, 4, 5, -6);
    camera.fieldOfView = 0.75f;
    camera.frontPlane = 0.5f;
    camera.backPlane = 250.0f;
    kw::writeCamera(geometry, camera);
    kw::writeMesh(geometry, kw::makeNodeMesh("Card", "", "paint"));
    kw::writeMesh(geometry, kw::makeNodeMesh("Fade", "", "paint"));
    const std::string root = dir.path().string() + "/pages/";
    dir.write("pages/" + file + ".kf", "");
    ASSERT_EQ(geometry.save((root + file + ".kf").c_str()), 1);

    O_MemoryFile animation;
    if (withTracks) {
        kw::KeyframeDesc card = kw::makeTurnKeyframe("Card", kPageFramesPerSecond, kPageFrames, 0.0f);
        card.floatKeys = {{0, 1.0f}, {kPageFrames - 1, 1.0f}};
        kw::writeKeyframe(animation, card);
        kw::KeyframeDesc fade = kw::makeTurnKeyframe("Fade", kPageFramesPerSecond, kPageFrames, 0.0f);
        fade.floatKeys = {{0, 0.0f}, {kPageFrames - 1, 1.0f}};
        kw::writeKeyframe(animation, fade);
    }
    ASSERT_EQ(animation.save((root + file + "_anim.kf").c_str()), 1);
}

inline std::string pageBlock(const PageFile& page)
{
    std::string text = "[" + page.name + "]\n{\n    [Geometry]\n    {\n        exportdata = " + page.file +
                       ".kf\n    }\n    [Animation]\n    {\n        index = 0\n        filename = " + page.file +
                       "_anim.kf\n    }\n    [General]\n    {\n        NewChapter = " + (page.newChapter ? "1" : "0") +
                       "\n        AdultContent = " + (page.adult ? "1" : "0") + "\n    }\n";
    if (!page.onInit.empty()) {
        text += "    [OnInitMessage]\n    {\n        String = " + page.onInit + "\n    }\n";
    }
    if (!page.onExit.empty()) {
        text += "    [OnExitMessage]\n    {\n        String = " + page.onExit + "\n    }\n";
    }
    return text + "}\n";
}

class PageFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_into = std::make_unique<O_FileDirectoryChange>(m_dir.path().string().c_str());
        m_engine = std::make_unique<RecordingEngine>();
        m_scene = std::make_unique<P_Scene>();
    }
    void TearDown() override
    {
        m_container.reset();
        m_scene.reset();
        Duskfall_GraphicNovelPage::setPageFadeOutTime(0.0f);
        Duskfall_GraphicNovelPage::setPageFadeMeshName("");
        KF2::closeFile();
        m_engine.reset();
        m_into.reset();
    }

    // Writes every page's files and pages/Pages.txt and reads the container.
    X_SharedDBGraphicNovelPageContainer& writePages(const std::vector<PageFile>& pages)
    {
        std::string script;
        for (const PageFile& page : pages) {
            writePageFiles(m_dir, page.file, page.withAnimation);
            script += pageBlock(page);
        }
        m_dir.write("pages/Pages.txt", script);
        m_container = std::make_unique<X_SharedDBGraphicNovelPageContainer>("pages", "Pages.txt");
        return *m_container;
    }

    ScratchDir m_dir;
    std::unique_ptr<O_FileDirectoryChange> m_into;
    std::unique_ptr<RecordingEngine> m_engine;
    std::unique_ptr<P_Scene> m_scene;
    std::unique_ptr<X_SharedDBGraphicNovelPageContainer> m_container;
};

} // namespace novel_test
