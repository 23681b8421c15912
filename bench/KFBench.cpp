// One frame of a keyframe character's animation: a 60-node object loaded from its description, blended from two
// animations with the rotations repaired (orthonormalized) on every node, and the pose kept for the next
// cross-fade.
#include "kf2/KF_FileReader.h"
#include "kf2/KF_ObjectAnimation.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tools/kfwriter/KFWriter.h"

#include "O_MemoryFile.h"
#include "O_Script.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace kw = kfwriter;

constexpr int kNodes = 60;

std::string nodeName(int i)
{
    return "bone" + std::to_string(i);
}

// Writes body.kf (a chain of 60 nodes) and walk.kf and run.kf (a track per node) into the folder.
void writeFiles(const std::filesystem::path& folder)
{
    O_MemoryFile body;
    for (int i = 0; i < kNodes; ++i) {
        kw::writeMesh(body, kw::makeNodeMesh(nodeName(i), i == 0 ? std::os() : nodeName(i - 1)));
    }
    body.save((folder / "body.kf").string().c_str());
    const char* files[] = {"walk.kf", "run.kf"};
    for (int a = 0; a < 2; ++a) {
        O_MemoryFile animation;
        for (int i = 0; i < kNodes; ++i) {
            kw::KeyframeDesc track = kw::makeTurnKeyframe(nodeName(i), 30, 60, 0.02f * float(i + a));
            track.header.looping = true;
            // A key every fifth frame, so that evaluation searches and interpolates.
            for (unsigned f = 5; f < 59; f += 5) {
                track.keys.insert(track.keys.end() - 1, {f, track.keys.back().transform});
            }
            kw::writeKeyframe(animation, track);
        }
        animation.save((folder / files[a]).string().c_str());
    }
}

void BM_PoseAndBlendSixtyNodes(benchmark::State& state)
{
    RecordingConfig::reset();
    RecordingLog::instance().setEnabled(false);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kf_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    {
        RecordingEngine engine;
        writeFiles(folder);
        const std::string text =
            "[Body]\n{\n    [geometry]\n    {\n        exportdata = " + (folder / "body.kf").string() +
            "\n        crossmode = orthonormalized\n    }\n"
            "    [animation]\n    {\n        index = 0\n        filename = " +
            (folder / "walk.kf").string() +
            "\n    }\n    [animation]\n    {\n        index = 1\n        filename = " + (folder / "run.kf").string() +
            "\n    }\n}\n";
        O_Script script("bench.txt", text);
        KF2::KF_ObjectAnimation object;
        object.load(&script, "Body");
        KF2::KF_Pose pose(object.getNodeCount());
        float time = 0.0f;
        for (auto _ : state) {
            time += 1.0f / 60.0f;
            const bool found = object.blendTwoAnimationsByTime(0, time, 0.6f, 1, time * 1.3f, nullptr);
            object.getPose(pose, nullptr);
            benchmark::DoNotOptimize(found);
        }
        state.counters["nodes"] = static_cast<double>(object.getNodeCount());
    }
    KF2::closeFile();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_PoseAndBlendSixtyNodes);

} // namespace
