#include "cameras/X_LevelRuntimeCamera.h"

#include "messages/X_TimeUpdate.h"

#include "O_MemoryFile.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
const M_Matrix4x3Template<float> kPlace(M_Matrix3Template<float>::identity(), M_Vector3Template<float>(1, 2, 3));

void setUpForLevel(X_LevelRuntimeCamera& camera)
{
    auto* room = reinterpret_cast<X_LevelRuntimeRoom*>(0x10);
    camera.levelSetUp(nullptr, G_FColor(10, 20, 30, 255), true, G_FColor(40, 50, 60, 255), 5.0f, 50.0f, room, kPlace,
                      nullptr, nullptr);
    camera.setFrontPlane(0.1f);
    camera.setMinimumBackPlane(200.0f);
    camera.setFOV(1.2f);
}
} // namespace

TEST(XLevelRuntimeCameraTest, aLevelSetsTheCameraUpWithItsLightFogAndPlaceAndItsCleanUpForgetsThem)
{
    Duskfall_FlyCamera camera;
    Duskfall_FlyCameraInput input;
    setUpForLevel(camera);
    camera.setDirectInput(&input);
    camera.activate();

    EXPECT_TRUE(camera.isSetUp());
    EXPECT_EQ(camera.getAmbientColour(), G_FColor(10, 20, 30, 255));
    EXPECT_TRUE(camera.isFogEnabled());
    EXPECT_EQ(camera.getFogColour(), G_FColor(40, 50, 60, 255));
    EXPECT_EQ(camera.getFogEnd(), 50.0f);
    EXPECT_EQ(camera.getTransform(), kPlace);

    camera.levelCleanUp();
    EXPECT_FALSE(camera.isSetUp());
    EXPECT_FALSE(camera.isActive());
    EXPECT_EQ(camera.getRoom(), nullptr);
    EXPECT_EQ(camera.getDirectInput(), nullptr);
}

TEST(XLevelRuntimeCameraTest, aCameraTakingOverContinuesFromThePreviousOnesPlaceAndPutsItOutOfUse)
{
    Duskfall_PlayerCamera player;
    Duskfall_FlyCamera fly;
    setUpForLevel(player);
    fly.levelSetUp(nullptr, G_FColor(), false, G_FColor(), 0, 0, nullptr, M_Matrix4x3Template<float>::identity(),
                   nullptr, nullptr);
    player.activate();

    fly.takeOver(&player);
    fly.activate();
    EXPECT_FALSE(player.isActive());
    EXPECT_EQ(fly.getRoom(), player.getRoom());
    EXPECT_EQ(fly.getTransform(), kPlace);

    X_TimeUpdate clock;
    fly.update(nullptr, clock);
    EXPECT_EQ(fly.getUpdateCount(), 1);
}

TEST(XLevelRuntimeCameraTest, theCameraChunkReadsBackWhatWasSavedAndRefusesAnotherVersionOrAShortChunkUnchanged)
{
    Duskfall_PlayerCamera saved;
    setUpForLevel(saved);
    saved.activate();
    O_MemoryFile file;
    saved.save(file);

    Duskfall_PlayerCamera loaded;
    file.seek(0, O_MemoryFile::kSeekBegin);
    loaded.load(file);
    EXPECT_EQ(file.getPosition(), file.getSize());
    EXPECT_TRUE(loaded.isActive());
    EXPECT_EQ(loaded.getTransform(), kPlace);
    EXPECT_EQ(loaded.getFrontPlane(), 0.1f);
    EXPECT_EQ(loaded.getMinimumBackPlane(), 200.0f);
    EXPECT_EQ(loaded.getFOV(), 1.2f);
    EXPECT_EQ(loaded.getFogColour(), G_FColor(40, 50, 60, 255));
    EXPECT_EQ(loaded.getFogStart(), 5.0f);

    O_MemoryFile newer;
    newer.createChunk(X_LevelRuntimeCamera::kChunk, 2);
    newer << 0;
    newer.closeChunk();
    newer.seek(0, O_MemoryFile::kSeekBegin);
    Duskfall_PlayerCamera untouched;
    try {
        untouched.load(newer);
        FAIL() << "version 2 was read";
    } catch (X_LevelRuntimeCameraException_Version* e) {
        EXPECT_NE(std::strstr(e->getErrorMessage(), "camera chunk at byte 0 has version 2"), nullptr)
            << e->getErrorMessage();
    }

    O_MemoryFile shortChunk;
    shortChunk.createChunk(X_LevelRuntimeCamera::kChunk, X_LevelRuntimeCamera::kChunkVersion);
    shortChunk << true;
    shortChunk.closeChunk();
    shortChunk.seek(0, O_MemoryFile::kSeekBegin);
    EXPECT_THROW(untouched.load(shortChunk), O_MemoryFileException_ShortRead*);
    EXPECT_FALSE(untouched.isActive());
    EXPECT_EQ(untouched.getFOV(), 1.0f);
}
