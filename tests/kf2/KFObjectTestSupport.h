#pragma once

// Helpers of the keyframe object tests: an object's keyframe files (geometry and animations) written in code
// into obj/ of the material tests' scratch folder, a description script for them, and comparisons of
// transforms.

#include "kf2/KF_FileReader.h"
#include "kf2/KF_ObjectAnimation.h"
#include "tests/kf2/KFMaterialTestSupport.h"
#include "tests/kf2/KFTestSupport.h"

#include "O_Script.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kftest {

namespace kw = kfwriter;

using M43 = M_Matrix4x3Template<float>;

struct ObjectFiles
{
    kw::MaterialListDesc materials{};
    std::vector<kw::MeshDesc> meshes{};
    std::optional<kw::CameraDesc> camera{};
    // One file per entry, obj/anim<i>.kf.
    std::vector<std::vector<kw::KeyframeDesc>> animations{};
};

inline void expectNear(const M43& actual, const M43& expected, float tolerance = 1e-5f)
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(actual.R.row[r][c], expected.R.row[r][c], tolerance) << "row " << r << " column " << c;
        }
        EXPECT_NEAR(actual.t[r], expected.t[r], tolerance) << "translation " << r;
    }
}

// A transform whose twelve values all differ: blends of it show which contributor went where.
inline M43 distinct(float base)
{
    return M43(base + 1, base + 2, base + 3, base + 4, base + 5, base + 6, base + 7, base + 8, base + 9, base + 10,
               base + 11, base + 12);
}

// A track that holds the transform at every frame.
inline kw::KeyframeDesc constantTrack(const std::os& node, const M43& transform, int framesPerSecond = 30)
{
    kw::KeyframeDesc track;
    track.header = {.name = node, .framesPerSecond = framesPerSecond};
    track.frameCount = 30;
    track.keys = {{0, transform}, {29, transform}};
    return track;
}

class ObjectTest : public MaterialTest
{
protected:
    void TearDown() override
    {
        m_object.reset();
        KF2::setObjectKeyframeAnimationCallback(nullptr);
        KF2::closeFile();
        KF2::clearCallbacks();
        MaterialTest::TearDown();
    }

    // Writes obj/thing.kf and the animation files.
    void write(const ObjectFiles& files)
    {
        save("obj/thing.kf", [&](O_MemoryFile& f) {
            if (!files.materials.materials.empty() || files.materials.countOverride) {
                kw::writeMaterialList(f, files.materials);
            }
            if (files.camera) {
                kw::writeCamera(f, *files.camera);
            }
            for (const kw::MeshDesc& mesh : files.meshes) {
                kw::writeMesh(f, mesh);
            }
        });
        for (std::size_t i = 0; i < files.animations.size(); ++i) {
            save("obj/anim" + std::to_string(i) + ".kf", [&](O_MemoryFile& f) {
                for (const kw::KeyframeDesc& track : files.animations[i]) {
                    kw::writeKeyframe(f, track);
                }
            });
        }
    }

    void save(const std::string& relative, const std::function<void(O_MemoryFile&)>& fill)
    {
        O_MemoryFile out;
        fill(out);
        const std::string path = m_dir.write(relative, "").string();
        ASSERT_EQ(out.save(path.c_str()), 1);
    }

    // The block [Thing] with the geometry keys given and one animation block per (index, file number).
    static std::string description(const std::string& geometryKeys,
                                   const std::vector<std::pair<int, int>>& animations = {})
    {
        std::string text =
            "[Thing]\n{\n    [geometry]\n    {\n        exportdata = obj\\thing.kf\n" + geometryKeys + "    }\n";
        for (const auto& [index, file] : animations) {
            text += "    [animation]\n    {\n        index = " + std::to_string(index) +
                    "\n        filename = obj\\anim" + std::to_string(file) + ".kf\n    }\n";
        }
        return text + "}\n";
    }

    KF2::KF_ObjectAnimation& load(const std::string& text, const char* block = "Thing")
    {
        m_script = std::make_unique<O_Script>("objects.txt", text);
        m_object = std::make_unique<KF2::KF_ObjectAnimation>();
        m_object->load(m_script.get(), block);
        return *m_object;
    }

    std::unique_ptr<O_Script> m_script;
    std::unique_ptr<KF2::KF_ObjectAnimation> m_object;
};

} // namespace kftest
