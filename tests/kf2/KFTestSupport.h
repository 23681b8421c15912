#pragma once

// Helpers of the keyframe tests: keyframe files written in code into a scratch folder, handlers that copy what
// the reader hands over, and a fixture that leaves the reader's module state as it found it.

#include "kf2/KF_FileReader.h"
#include "kf2/KF_KeyframeAnimationData.h"
#include "kf2/KF_MaterialData.h"
#include "kf2/KF_MeshBuilder.h"
#include "kf2/KF_MeshData.h"
#include "kf2/KF_NodeHeaderData.h"
#include "tests/support/ScratchDir.h"
#include "tools/kfwriter/KFWriter.h"

#include "O_Exception.h"
#include "O_Memory.h"
#include "O_MemoryFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kftest {

// A keyframe file written by the given function, saved under name in a scratch folder.
class KFFile
{
public:
    KFFile(const std::string& name, const std::function<void(O_MemoryFile&)>& write) { add(name, write); }

    // Another file in the same folder (name may hold sub-folders); returns its full path.
    std::string add(const std::string& name, const std::function<void(O_MemoryFile&)>& write)
    {
        O_MemoryFile out;
        write(out);
        const std::string path = m_dir.write(name, "").string(); // makes the parent folders
        EXPECT_EQ(out.save(path.c_str()), 1);
        if (m_path.empty()) {
            m_path = path;
        }
        return path;
    }

    const std::string& path() const { return m_path; }
    const char* c_str() const { return m_path.c_str(); }
    const ScratchDir& dir() const { return m_dir; }

private:
    ScratchDir m_dir;
    std::string m_path;
};

// Copies every record it receives; installed for all four kinds by install().
struct Recorder final : KF2::KF_CameraCallback,
                        KF2::KF_MaterialListCallback,
                        KF2::KF_MeshCallback,
                        KF2::KF_KeyframeAnimationCallback
{
    void onChunk(KF2::KF_CameraData& camera) override
    {
        cameras.push_back(camera);
        order.push_back("camera");
    }
    void onChunk(KF2::KF_MaterialListData& list) override
    {
        materialLists.push_back(list);
        order.push_back("materials");
    }
    void onChunk(KF2::KF_MeshData& mesh) override
    {
        meshes.push_back(mesh);
        order.push_back("mesh " + mesh.getNodeHeader().name);
    }
    void onChunk(KF2::KF_KeyframeAnimationData& animation) override
    {
        animations.push_back(animation);
        order.push_back("keyframe " + animation.header.name);
    }

    void install()
    {
        KF2::setCameraCallback(this);
        KF2::setMaterialListCallback(this);
        KF2::setMeshCallback(this);
        KF2::setKeyframeAnimationCallback(this);
    }

    std::vector<KF2::KF_CameraData> cameras;
    std::vector<KF2::KF_MaterialListData> materialLists;
    std::vector<KF2::KF_MeshData> meshes;
    std::vector<KF2::KF_KeyframeAnimationData> animations;
    std::vector<std::string> order;
};

// Every test starts and ends with no file cached and no handler installed.
class ReaderTest : public ::testing::Test
{
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    static void reset()
    {
        KF2::closeFile();
        KF2::clearCallbacks();
    }

    // Reads the file with the recorder installed for every kind.
    Recorder readAll(const char* path)
    {
        Recorder recorder;
        recorder.install();
        KF2::readFile(path, true);
        KF2::clearCallbacks();
        return recorder;
    }
};

// False under a sanitizer runtime, whose operator new takes precedence over the library's counting one.
inline bool allocationsAreCounted()
{
    const std::int64_t before = O_Memory::getNewCount();
    ::operator delete(::operator new(4));
    return O_Memory::getNewCount() != before;
}

// The text of the exception that call throws as E, or a failure when it throws nothing or something else.
template <class E, class Call> std::string errorOf(Call&& call)
{
    try {
        call();
    } catch (E* e) {
        return e->getErrorMessage();
    } catch (O_Exception* e) {
        ADD_FAILURE() << "another exception: " << e->getErrorMessage();
        return {};
    }
    ADD_FAILURE() << "nothing thrown";
    return {};
}

} // namespace kftest
