// The recording render driver as a plug-in file: the engine loads it like the real one and runs this entry
// point, which builds the drivers the current configuration asks for.
#include "tests/engine/recording_driver/RecordingDriver.h"

#include "windows.h"

#include <cstdint>

extern "C" __attribute__((visibility("default"))) BOOL DllMain(HINSTANCE /*module*/, DWORD reason, void* /*reserved*/)
{
    if (reason == 1) {
        RecordingLog::instance().record("DllMain", "attach");
        return recordingPluginAttach() ? 1 : 0;
    }
    if (reason == 0) {
        RecordingLog::instance().record("DllMain", "detach");
    }
    return 1;
}
