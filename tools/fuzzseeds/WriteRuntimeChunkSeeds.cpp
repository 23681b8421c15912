// write_runtime_chunk_seeds <seed folder>: the seeds of the runtime chunk fuzzer, into <seed folder>: each the
// fuzzer's choice byte and then a chunk as the game itself saves it.

#include "runtime/X_BallisticMotion.h"
#include "runtime/X_LevelRuntimeExit.h"
#include "scripting/X_LevelRuntimeFSM.h"

#include "modes/LoadingScreen.h"

#include "O_MemoryFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

// The runtime rooms report their build to the loading screen of the modes, which the writer does not link.
void stepLoadingScreen(const char*, float)
{}
void stepLoadingScreenItem(const char*, int, int)
{}

namespace {

void writeSeed(const fs::path& folder, const std::string& name, unsigned char choice, const O_MemoryFile& file)
{
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.put(static_cast<char>(choice));
    out.write(reinterpret_cast<const char*>(file.getData()), static_cast<std::streamsize>(file.getSize()));
    if (!out) {
        throw std::runtime_error((folder / name).string() + ": cannot be written");
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_runtime_chunk_seeds <seed folder>\n");
        return 2;
    }
    try {
        const fs::path folder = argv[1];
        X_BallisticMotion motion;
        motion.start(M_Vector3Template<float>(1, 2, 3));
        motion.setVelocity(M_Vector3Template<float>(4, 5, 6));
        O_MemoryFile motionChunk;
        motion.save(motionChunk);
        writeSeed(folder, "ballistic_motion", 0, motionChunk);

        X_LevelRuntimeFSM machine;
        machine.initialize("Seed", X_LevelRuntimeFSM::kPlainRadius, nullptr, nullptr, nullptr, nullptr, nullptr,
                           X_LevelRuntimeFSM::kPlainFlags);
        machine.setLocalTransform(M_Matrix4x3Template<float>(M_Matrix3Template<float>(), {1, 2, 3}));
        O_MemoryFile baseChunk;
        machine.X_LevelRuntimeSphereObjectBase::save(baseChunk);
        writeSeed(folder, "runtime_object", 1, baseChunk);

        static const std::os exitName = "exit";
        X_LevelRuntimeExit exit(&exitName, nullptr);
        O_MemoryFile exitChunk;
        exit.save(exitChunk);
        writeSeed(folder, "exit", 2, exitChunk);

        O_MemoryFile machineChunk;
        machine.save(machineChunk);
        writeSeed(folder, "state_machine", 3, machineChunk);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "write_runtime_chunk_seeds: %s\n", e.what());
        return 1;
    } catch (O_Exception* e) {
        std::fprintf(stderr, "write_runtime_chunk_seeds: %s\n", e->getErrorMessage());
        return 1;
    }
    return 0;
}
