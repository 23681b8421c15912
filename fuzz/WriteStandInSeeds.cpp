// Writes the seeds of fuzz_stand_in_chunks into the folder given: a level camera's chunk, a character's carry-over
// and a character's state as a level change and a save game write them, each behind the byte that picks its reader.

#include "cameras/Duskfall_FlyCamera.h"
#include "cameras/Duskfall_PlayerCamera.h"
#include "characters/X_Character.h"

#include "O_MemoryFile.h"

#include <cstdio>
#include <functional>
#include <string>

// The rooms a character stands in report to the loading screen of the modes, which this program does not link.
void stepLoadingScreen(const char*, float)
{}
void stepLoadingScreenItem(const char*, int, int)
{}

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
    camera.levelSetUp(nullptr, 0.25f, G_FColor(10, 20, 30, 255), true, G_FColor(40, 50, 60, 255), 5.0f, 50.0f, nullptr,
                      M_Matrix4x3Template<float>(M_Matrix3Template<float>::identity(), {3.0f, 1.5f, 3.0f}), nullptr,
                      nullptr);
    camera.setFrontPlane(0.1f);
    camera.setMinimumBackPlane(200.0f);
    camera.activate();
    ok &= writeSeed(folder + "/camera.bin", 0, [&camera](O_MemoryFile& f) { camera.saveView(f); });

    X_Character character;
    character.setMaximumHealth(100.0f);
    character.setHealth(60.0f);
    character.setWeapon(2, false);
    character.setWeapon(4, true);
    character.selectWeapon(4);
    character.setPlaySeconds(42.0f);
    ok &= writeSeed(folder + "/carry_over.bin", 1, [&character](O_MemoryFile& f) { character.saveCarryOver(f); });
    ok &= writeSeed(folder + "/state.bin", 2, [&character](O_MemoryFile& f) { character.saveState(f); });
    return ok ? 0 : 1;
}
