#pragma once

// The one recording engine of a fuzzer process. The engine allows one device at a time, so every reader that
// builds engine objects shares this one; made on first use and kept until the process ends.

#include "tests/engine/recording_driver/RecordingDriver.h"

inline RecordingEngine& fuzzEngine()
{
    static RecordingEngine* engine = [] {
        RecordingLog::instance().setEnabled(false);
        return new RecordingEngine();
    }();
    return *engine;
}
