#pragma once

// What the camera-path tests stand on: a scratch shared database of camera paths whose script and keyframe files
// the test describes in code, and a watcher object that camera paths' messages are addressed to ("Watcher"), which
// notes the CAM_AnimateInPlace path names it receives.

#include "camerainterface/X_CameraMessage.h"
#include "tests/support/ScratchDir.h"
#include "tools/kfwriter/KFWriter.h"

#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"
#include "shareddb/X_SharedDBCameraPath.h"

#include "M_Matrix4x3Template.h"
#include "O_Exception.h"
#include "O_File.h"
#include "O_MemoryFile.h"

#include <memory>
#include <string>
#include <vector>

// Receives the notes the test paths send: "Watcher->CAM_AnimateInPlace( <note> );".
class CameraPathWatcher
{
public:
    explicit CameraPathWatcher(const char* name = "Watcher")
    {
        auto& pool = X_ObjectIDImplementation<CameraPathWatcher>::instance();
        m_id = pool.allocateID(this);
        pool.setName(m_id.getObjectNumber(), name);
    }
    ~CameraPathWatcher() { X_ObjectIDImplementation<CameraPathWatcher>::instance().freeID(m_id); }
    CameraPathWatcher(const CameraPathWatcher&) = delete;
    CameraPathWatcher& operator=(const CameraPathWatcher&) = delete;

    void onNote(const X_CameraMessage_AnimateInPlace& message) { notes.push_back(message.getPathName().c_str()); }

    std::vector<std::string> notes;

private:
    X_ObjectID m_id;
};

namespace camerapathtest {

using M43 = M_Matrix4x3Template<float>;
using V3 = M_Vector3Template<float>;

inline M43 at(float x, float y, float z)
{
    return M43(1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z);
}

struct AnimationMessage
{
    int frame;
    std::string line;
};

// One path: its script block and its keyframe file. By default a camera track of the given frames at 30 fps from
// (0, 0, 0) to (frames, 0, 0): one unit a frame.
struct PathDesc
{
    std::string name;
    unsigned frames = 60;
    bool looping = false;
    float fadeIn = 0.0f;
    float fadeOut = 0.0f;
    bool abortable = true;
    std::vector<std::string> exitLines{};
    std::vector<AnimationMessage> animationMessages{};
    // Replaces the file's contents when set.
    std::function<void(O_MemoryFile&)> writeFile{};
};

inline kfwriter::KeyframeDesc cameraTrack(const std::string& node, unsigned frames, bool looping)
{
    kfwriter::KeyframeDesc track;
    track.header = {.name = node.c_str(), .framesPerSecond = 30, .looping = looping};
    track.closedLoop = looping;
    track.frameCount = frames;
    track.keys = {{0, at(0, 0, 0)}, {frames, at(static_cast<float>(frames), 0, 0)}};
    return track;
}

// The paths' folder "CameraPaths" in a scratch folder, loaded as the shared database loads it.
class CameraPathDatabase
{
public:
    explicit CameraPathDatabase(const std::vector<PathDesc>& paths)
    {
        std::string script;
        for (const PathDesc& path : paths) {
            const std::string file = path.name + ".kf";
            script += "[" + path.name + "]\n{\n[AnimationSet]\n{\n[animation]\n{\nindex = 0\nFilename = " + file +
                      "\n}\n[properties]\n{\n";
            for (const AnimationMessage& message : path.animationMessages) {
                script +=
                    "[message]\n{\nFrame = " + std::to_string(message.frame) + "\nString = " + message.line + "\n}\n";
            }
            script += "}\n}\n[attributes]\n{\nFadeInTime = " + std::to_string(path.fadeIn) +
                      "\nFadeOutTime = " + std::to_string(path.fadeOut) +
                      "\nAbortable = " + (path.abortable ? "1" : "0") + "\n}\n[exit]\n{\n";
            for (const std::string& line : path.exitLines) {
                script += "[message]\n{\nString = " + line + "\n}\n";
            }
            script += "}\n}\n";
            O_MemoryFile kf;
            if (path.writeFile) {
                path.writeFile(kf);
            } else {
                kfwriter::writeKeyframe(kf, cameraTrack("Camera", path.frames, path.looping));
            }
            const std::string full = (m_dir.path() / "CameraPaths" / file).string();
            m_dir.write(("CameraPaths/" + file).c_str(), "");
            if (!kf.save(full.c_str())) {
                O_Exception::raise<O_Exception>("cannot write %s", full.c_str());
            }
        }
        m_dir.write("CameraPaths/CameraPaths.txt", script);
        const O_FileDirectoryChange into(m_dir.path().string().c_str());
        m_container = std::make_unique<X_SharedDBCameraPathContainer>("CameraPaths", "CameraPaths.txt");
    }

    const X_SharedDBCameraPathContainer* container() const { return m_container.get(); }
    const X_SharedDBCameraPath* item(const char* name) const { return m_container->find(name); }
    const ScratchDir& dir() const { return m_dir; }

private:
    ScratchDir m_dir;
    std::unique_ptr<X_SharedDBCameraPathContainer> m_container;
};

} // namespace camerapathtest
