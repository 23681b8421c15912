/*
 * Passes single profile reads and writes on to the MFC application object, which is looked up anew
 * on each call.
 */
#include "settings/Duskfall_ProfileValues.h"

#include <afxwin.h>

int Duskfall_ProfileValues::getInt(const char* section, const char* name, int defaultValue)
{
    CWinApp* app = AfxGetApp();
    // GetProfileInt returns an unsigned number; the cast brings a stored -1 back as -1.
    return app ? static_cast<int>(app->GetProfileInt(section, name, defaultValue)) : defaultValue;
}

std::os Duskfall_ProfileValues::getString(const char* section, const char* name, const char* defaultValue)
{
    CWinApp* app = AfxGetApp();
    return app ? app->GetProfileString(section, name, defaultValue) : std::os(defaultValue);
}

bool Duskfall_ProfileValues::writeInt(const char* section, const char* name, int value)
{
    CWinApp* app = AfxGetApp();
    // Without an application the && stops before the call and yields false.
    return app && app->WriteProfileInt(section, name, value);
}

bool Duskfall_ProfileValues::writeString(const char* section, const char* name, const char* value)
{
    CWinApp* app = AfxGetApp();
    return app && app->WriteProfileString(section, name, value);
}
