// Writes the seeds of fuzz_stand_in_chunks into the folder given: the level camera's and the follow camera's chunks
// as a save game writes them, each behind the byte that picks its reader.

#include "cameras/Duskfall_FlyCamera.h"
#include "cameras/Duskfall_PlayerCamera.h"

#include "O_MemoryFile.h"

#include <cstdio>
#include <functional>
#include <string>

namespace {

bool writeSeed(const std::string& path, unsigned char reader, const std::function<void(O_MemoryFile&)>& write)
{
    O_MemoryFile seed;
    seed << reader;
    write(seed);
    return seed.save(path.c_str()) == 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_stand_in_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;

    Duskfall_FlyCamera camera;
    camera.init(nullptr, 0.25f, G_FColor(10, 20, 30, 255), true, G_FColor(40, 50, 60, 255), 5.0f, 50.0f, nullptr,
                {3.0f, 1.5f, 3.0f}, M_Matrix3Template<float>::identity());
    camera.setFrontPlane(0.1f);
    camera.setMinimumBackPlane(200.0f);
    camera.activate();
    ok &= writeSeed(folder + "/camera.bin", 0, [&camera](O_MemoryFile& f) { camera.saveView(f); });

    Duskfall_PlayerCamera follow;
    follow.setSniperMode(true);
    ok &= writeSeed(folder + "/follow_camera.bin", 1, [&follow](O_MemoryFile& f) { follow.save(f); });
    return ok ? 0 : 1;
}
