// Loads one camera path whose keyframe file holds the input's bytes, as the camera-path service loads the shared
// database's paths, and plays what loaded to its end: the track the reader hands over must be safe to sample at
// every time, and every refusal must come as the system's exception with the directory and the reader's hook
// restored.

#include "cameras/X_CameraPath.h"

#include "kf2/KF_FileReader.h"
#include "kf2/KF_ObjectAnimation.h"
#include "messages/X_TimeUpdate.h"
#include "shareddb/X_SharedDBCameraPath.h"

#include "O_Exception.h"
#include "O_File.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;

// A database of one path, "Fuzzed", whose file is rewritten for every input.
struct FuzzDatabase
{
    FuzzDatabase() : folder(fs::temp_directory_path() / ("fuzz_camera_path_" + std::to_string(getpid())))
    {
        fs::create_directories(folder / "CameraPaths");
        std::FILE* script = std::fopen((folder / "CameraPaths" / "CameraPaths.txt").string().c_str(), "wb");
        const char text[] = "[Fuzzed]\n{\n[AnimationSet]\n{\n[animation]\n{\nindex = 0\nFilename = fuzzed.kf\n}\n"
                            "[properties]\n{\n}\n}\n[attributes]\n{\nFadeInTime = 0.1\nFadeOutTime = 0.1\nAbortable = 1\n}\n}\n";
        std::fwrite(text, 1, sizeof text - 1, script);
        std::fclose(script);
        const O_FileDirectoryChange into(folder.string().c_str());
        paths = std::make_unique<X_SharedDBCameraPathContainer>("CameraPaths", "CameraPaths.txt");
    }
    fs::path folder;
    std::unique_ptr<X_SharedDBCameraPathContainer> paths;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static FuzzDatabase db;
    const std::string file = (db.folder / "CameraPaths" / "fuzzed.kf").string();
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) {
        return 0;
    }
    std::fwrite(data, 1, size, out);
    std::fclose(out);

    X_CameraPath path;
    try {
        path.load(nullptr, db.paths->getItem(0));
    } catch (O_Exception*) {
        KF2::closeFile(); // the same name holds other bytes next time
        if (KF2::getObjectKeyframeAnimationCallback()) {
            __builtin_trap();
        }
        return 0;
    }
    path.prepare();
    path.start();
    X_TimeUpdate step;
    step.advance(0.25f);
    for (int i = 0; i < 64 && path.advance(step); ++i) {
        volatile float fade = path.getFade();
        (void)fade;
    }
    return 0;
}
