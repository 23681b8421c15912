// The recording render driver as a plug-in that keeps no log: what the duskfall program runs on until the
// Direct3D 8 render driver exists. It draws nothing, and a program drawing frames for hours must not collect their
// calls.
#include "tests/engine/recording_driver/RecordingDriver.h"

#include "windows.h"

#include <cstdint>

extern "C" __attribute__((visibility("default"))) BOOL DllMain(HINSTANCE /*module*/, DWORD reason, void* /*reserved*/)
{
    if (reason == 1) {
        RecordingLog::instance().setEnabled(false);
        return recordingPluginAttach() ? 1 : 0;
    }
    return 1;
}
