// Writes the seeds of fuzz_view_chunks into the folder given: the fog chunk and the field-of-view and wide-screen
// ramps as a save game made in the middle of their fades holds them, each behind the byte that picks its reader.

#include "gamemode/Duskfall_FogRamp.h"
#include "gamemode/Duskfall_GameModeMessage.h"
#include "gamemode/Duskfall_ViewRamps.h"

#include "O_MemoryFile.h"

#include <cstdio>
#include <string>

namespace {

template <class Ramp> bool writeSeed(const std::string& path, unsigned char reader, const Ramp& ramp)
{
    O_MemoryFile seed;
    seed << reader;
    ramp.write(seed);
    return seed.save(path.c_str()) == 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_view_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;

    // The level's fog shown, then a scripted fade half run.
    Duskfall_FogRamp level;
    level.setTargetColour(0.0f, 0.0f, 0.0f, 255.0f);
    level.setFogStart(0.0f);
    level.setFogEnd(100.0f);
    Duskfall_FogRamp fadingFog;
    fadingFog.apply(level);
    fadingFog.advance(0.02f);
    ok &= writeSeed(folder + "/fog_level.bin", 0, fadingFog);
    Duskfall_GameModeMessage_ChangeFog scripted;
    scripted.parseArguments("0xff8000, 10, 50, 2");
    fadingFog.apply(scripted);
    fadingFog.advance(1.0f);
    ok &= writeSeed(folder + "/fog_fading.bin", 0, fadingFog);

    Duskfall_FieldOfViewRamp fieldOfView;
    ok &= writeSeed(folder + "/fov_rest.bin", 1, fieldOfView);
    fieldOfView.begin(0.5f, 1.0f, 1.0f);
    fieldOfView.advance(0.25f);
    ok &= writeSeed(folder + "/fov_fading.bin", 1, fieldOfView);

    Duskfall_WideScreenRamp wideScreen;
    wideScreen.begin(true, 2.0f, 0.75f);
    wideScreen.advance(1.0f);
    ok &= writeSeed(folder + "/widescreen_fading.bin", 2, wideScreen);
    wideScreen.begin(false, 2.0f, 0.75f);
    ok &= writeSeed(folder + "/widescreen_reversed.bin", 2, wideScreen);
    return ok ? 0 : 1;
}
