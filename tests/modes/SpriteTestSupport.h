#pragma once

// Pictures for the sprite and loading-screen tests, written as TGA files into a scratch folder, and an engine
// on the recording driver with a window mode open.

#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/support/ScratchDir.h"

#include "G_Image.h"
#include "O_File.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

// Every pixel non-zero unless the fill says otherwise.
inline std::string writePicture(const ScratchDir& folder, const std::string& name, int width, int height,
                                const std::function<void(int x, int y, unsigned char* bgra)>& fill = {})
{
    G_Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* pixel = image.getPixel(x, y);
            pixel[0] = pixel[1] = pixel[2] = 200;
            pixel[3] = 255;
            if (fill) {
                fill(x, y, pixel);
            }
        }
    }
    const std::string path = (folder.path() / name).string();
    image.save(path.c_str());
    return path;
}

class SpriteTest : public ::testing::Test
{
protected:
    SpriteTest()
    {
        RecordingConfig::reset();
        RecordingLog::instance().clear();
    }
    ~SpriteTest() override { RecordingConfig::reset(); }

    RecordingLog& log() { return RecordingLog::instance(); }

    ScratchDir m_folder;
    RecordingEngine m_engine;
    O_FileDirectoryChange m_inFolder{m_folder.path().c_str()};
};
