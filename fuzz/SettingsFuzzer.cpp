// The settings files as content ships them: the first byte chooses one record of globalconfig.txt or the key
// names of input.txt, the rest is the script text. Any text must end in the record or in an exception of ours.

#include "FuzzScratch.h"

#include "control/X_InputSystem.h"
#include "settings/Duskfall_ActivationConfig.h"
#include "settings/Duskfall_CameraConfig.h"
#include "settings/Duskfall_CharacterConfig.h"
#include "settings/Duskfall_CinematicConfig.h"
#include "settings/Duskfall_DecalConfig.h"
#include "settings/Duskfall_GameModeConfig.h"
#include "settings/Duskfall_GlobalModeSettingsConfig.h"
#include "settings/Duskfall_LoadingScreenConfig.h"
#include "settings/Duskfall_PainkillerConfig.h"
#include "settings/Duskfall_ParentalLockConfig.h"
#include "settings/Duskfall_ParticleConfig.h"
#include "settings/Duskfall_PathsConfig.h"
#include "settings/Duskfall_ProjectileConfig.h"
#include "settings/Duskfall_SaveGameConfig.h"
#include "settings/Duskfall_SlowMotionConfig.h"
#include "settings/Duskfall_StartupConfig.h"

#include "O_Exception.h"
#include "O_File.h"
#include "O_Script.h"
#include "O_System.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {
template <class Record> void read(std::string_view text)
{
    O_Script script("globalconfig.txt", text);
    const Record record(script);
}

using Reader = void (*)(std::string_view);
constexpr Reader kReaders[] = {
    read<Duskfall_ActivationConfig>,
    read<Duskfall_CameraConfig>,
    read<Duskfall_CharacterConfig>,
    read<Duskfall_CinematicConfig>,
    read<Duskfall_DecalConfig>,
    read<Duskfall_GameModeConfig>,
    read<Duskfall_GlobalModeSettingsConfig>,
    read<Duskfall_LoadingScreenConfig>,
    read<Duskfall_PainkillerConfig>,
    read<Duskfall_ParentalLockConfig>,
    read<Duskfall_ParticleConfig>,
    read<Duskfall_PathsConfig>,
    read<Duskfall_ProjectileConfig>,
    read<Duskfall_SaveGameConfig>,
    read<Duskfall_SlowMotionConfig>,
    read<Duskfall_StartupConfig>,
};
constexpr std::size_t kRecords = sizeof kReaders / sizeof kReaders[0];
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    Sys.setVerboseCallback([](const char*) {});
    const std::size_t choice = data[0] % (kRecords + 1);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        if (choice < kRecords) {
            kReaders[choice](text);
        } else {
            // The key names are read from input.txt of the current directory.
            FuzzScratch::write("input.txt", data + 1, size - 1);
            const O_FileDirectoryChange into(FuzzScratch::folder().c_str());
            X_InputSystem::loadKeyNames();
            std::os name;
            X_InputSystem::findKeyName(1, name);
        }
    } catch (O_Exception*) {
    }
    return 0;
}
