#pragma once

// Helpers of the texture, material and container tests: an engine on the recording driver, a scratch folder
// of small pictures that is the current directory while a test runs, and a check that every test leaves the
// texture cache, the material cache and the white map empty.

#include "kf2/KF_Material.h"
#include "kf2/KF_MaterialData.h"
#include "kf2/KF_Texture.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/support/ScratchDir.h"

#include "G_Image.h"
#include "O_File.h"
#include "P_DriverCaps.h"
#include "P_Map.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kftest {

// A 2 x 2 picture whose blue channel is blue: frames and their pairing tell apart by the first pixel of the
// prepared map.
inline void writePicture(const ScratchDir& dir, const std::string& relative, unsigned char blue)
{
    G_Image image(2, 2);
    for (int i = 0; i < 4; ++i) {
        unsigned char* p = image.getPixels() + 4 * i;
        p[0] = blue;
        p[1] = 1;
        p[2] = 2;
        p[3] = 255;
    }
    const std::string path = dir.write(relative, "").string();
    image.save(path.c_str());
}

inline unsigned char blueOf(const P_Map* map)
{
    return map->getImage().getPixels()[0];
}

inline unsigned char alphaOf(const P_Map* map)
{
    return map->getImage().getPixels()[3];
}

class MaterialTest : public ::testing::Test
{
protected:
    // tex/ holds f0.tga to f3.tga (blue 10 to 13), alpha/ holds m0.tga to m2.tga (alpha 100 to 102), other/
    // holds another f0.tga (blue 50).
    MaterialTest()
    {
        RecordingConfig::reset();
        for (int i = 0; i < 4; ++i) {
            writePicture(m_dir, "tex/f" + std::to_string(i) + ".tga", static_cast<unsigned char>(10 + i));
        }
        for (int i = 0; i < 3; ++i) {
            // An alpha picture's first byte of each pixel is the alpha.
            writePicture(m_dir, "alpha/m" + std::to_string(i) + ".tga", static_cast<unsigned char>(100 + i));
        }
        writePicture(m_dir, "other/f0.tga", 50);
    }

    void SetUp() override
    {
        m_into = std::make_unique<O_FileDirectoryChange>(m_dir.path().string().c_str());
        m_engine = std::make_unique<RecordingEngine>();
    }

    void TearDown() override
    {
        KF2::clearTextureSearchPaths();
        KF2::setTextureCallback(nullptr);
        KF2::setMaterialCallback(nullptr);
        EXPECT_EQ(KF2::getTextureCacheSize(), 0) << "every texture released";
        EXPECT_EQ(KF2::getMaterialCacheSize(), 0) << "every material released";
        EXPECT_EQ(KF2::getWhiteMapUserCount(), 0);
        m_engine.reset();
        m_into.reset();
        RecordingConfig::reset();
    }

    static KF2::KF_MapData map(const char* name, std::ov<std::os> frames, int loopKind = 0, int frameRate = 10)
    {
        KF2::KF_MapData m;
        m.name = name;
        m.frameNames = std::move(frames);
        m.loopKind = loopKind;
        m.frameRate = frameRate;
        return m;
    }

    ScratchDir m_dir;
    std::unique_ptr<O_FileDirectoryChange> m_into;
    std::unique_ptr<RecordingEngine> m_engine;
};

} // namespace kftest
