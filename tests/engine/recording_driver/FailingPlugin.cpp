// A plug-in that registers a driver and a CPU driver and then answers FALSE, as a driver does that finds its
// graphics system unusable halfway through its start. The engine must undo what it registered.
#include "tests/engine/recording_driver/RecordingDriver.h"

#include "windows.h"

#include <cstdint>

extern "C" __attribute__((visibility("default"))) BOOL DllMain(HINSTANCE /*module*/, DWORD reason, void* /*reserved*/)
{
    if (reason == 1) {
        RecordingLog::instance().record("DllMain", "failing attach");
        new RecordingDriver({"Failing Adapter", 7, {{P_Driver::HWACCELERATION_HAL, "Failing HAL"}}});
        new RecordingCPUDriver;
        return 0;
    }
    if (reason == 0) {
        RecordingLog::instance().record("DllMain", "failing detach");
    }
    return 1;
}
