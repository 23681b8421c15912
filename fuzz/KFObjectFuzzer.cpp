// Loads a keyframe object from a fixed description block whose geometry file and animation file are the fuzz
// input, through the object's own material, mesh and keyframe handlers: materials are built, nodes and their
// meshes written on the recording driver, tracks attached and played. Every load either succeeds or fails
// with the system's exception and leaves the object cleared.

#include "kf2/KF_FileReader.h"
#include "kf2/KF_ObjectAnimation.h"
#include "kf2/KF_Texture.h"
#include "tests/engine/recording_driver/RecordingDriver.h"

#include "O_Exception.h"
#include "O_Script.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

std::string scratchPath()
{
    return "/tmp/fuzz_kf_object_" + std::to_string(getpid()) + ".kf";
}

RecordingEngine& engine()
{
    static RecordingEngine* e = [] {
        RecordingLog::instance().setEnabled(false);
        return new RecordingEngine(); // lives until the process ends
    }();
    return *e;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = scratchPath();
    engine();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        return 0;
    }
    std::fwrite(data, 1, size, out);
    std::fclose(out);

    const std::string text = "[Object]\n{\n    [geometry]\n    {\n        exportdata = " + path +
                             "\n        crossmode = orthonormalized\n    }\n    [animation]\n    {\n"
                             "        index = 2\n        filename = " +
                             path + "\n    }\n}\n";
    O_Script script("fuzz.txt", text);
    KF2::KF_ObjectAnimation object;
    try {
        object.load(&script, "Object");
        KF2::KF_Pose pose(object.getNodeCount());
        object.getPose(pose, nullptr);
        for (float frame : {0.0f, 7.5f, 1000.0f, -3.0f}) {
            object.crossFadeAnimationByFrame(pose, 0.5f, 2, frame, nullptr);
        }
        object.blendTwoAnimationsByTime(2, 0.25f, 0.5f, 2, 100.0f, nullptr);
    } catch (O_Exception*) {
        if (object.getNodeCount() != 0 || object.getAnimationCount() != 0 || object.getSharedData()) {
            std::abort(); // a failed load must leave the object cleared
        }
    }
    if (KF2::getMeshCallback() || KF2::getKeyframeAnimationCallback() || KF2::getMaterialListCallback()) {
        std::abort(); // the handlers must be restored on every path
    }
    KF2::closeFile();
    return 0;
}
