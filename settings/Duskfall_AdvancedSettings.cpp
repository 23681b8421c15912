/*
 * Maps each setting to a profile value through one table of names, defaults and ranges, and
 * filters what is read back. It also holds the process-wide capabilities, which read() does not
 * apply; that is left to the callers.
 */
#include "settings/Duskfall_AdvancedSettings.h"

#include <afxwin.h>

namespace {
using Setting = Duskfall_AdvancedSettings::Setting;

// In the order of the Setting enumeration.
constexpr Duskfall_AdvancedSettings::Info kInfo[Duskfall_AdvancedSettings::kCount] = {
    {"Character Variations", 1, 0, 2},
    {"Material Variations", 1, 0, 2},
    {"Sound Variations", 1, 0, 2},
    {"Sound Channels", 1, 0, 2},
    {"Projectile Limits", 1, 0, 2},
    {"Other Texture Detail", 1, 0, 2},
    {"Detail Texture", 1, 0, 2},
    {"Level Texture Detail", 1, 0, 2},
    {"Tesselation", 1, 0, 2},
    {"Decal Limits", 1, 0, 2},
    {"Character Shadows", 1, 0, 2},
    {"Character Detail", 1, 0, 2},
    {"Particle Detail", 1, 0, 2},
    {"Filtering Mode", 0, 0, 2},
    {"Texture Color Depth", 0, 0, 1},
    {"Audio", 1, 0, 1},
    {"Fogging", 1, 0, 1},
    {"Screen Buffers", 1, 0, 1},
    {"Antialiasing", 0, 0, 16},
    {"Task Switching", 0, 0, 1},
};
} // namespace

// The enumerator is the table index, so entries and enumerators must be added or moved together.
const Duskfall_AdvancedSettings::Info& Duskfall_AdvancedSettings::info(Setting setting)
{
    return kInfo[static_cast<int>(setting)];
}

int Duskfall_AdvancedSettings::read(Setting setting)
{
    const Info& i = info(setting);
    CWinApp* app = AfxGetApp();
    if (!app) {
        return i.defaultValue;
    }
    // Readers index tables and shift masks with these values, so nothing outside the range gets through.
    const int value = static_cast<int>(app->GetProfileInt(kSection, i.name, i.defaultValue));
    // GetProfileInt returns an unsigned value, and the cast above turns a stored -1 back into -1,
    // which falls below the minimum. For Antialiasing, 1 lies inside 0..16 but is refused as well
    // and reads as 0.
    const bool inRange = value >= i.minimum && value <= i.maximum && !(setting == Setting::Antialiasing && value == 1);
    return inRange ? value : i.defaultValue;
}

// Stores the value as given, since the range is applied on reading. False when there is no
// application object or the profile write fails.
bool Duskfall_AdvancedSettings::write(Setting setting, int value)
{
    CWinApp* app = AfxGetApp();
    return app && app->WriteProfileInt(kSection, info(setting).name, value);
}

Duskfall_AdvancedSettings::Capabilities& Duskfall_AdvancedSettings::capabilities()
{
    static Capabilities c;
    return c;
}
