#pragma once

// The renderer front end on the recording render driver, for tests and benchmarks of modes that draw.

#include "app/X_RendererImplementation.h"
#include "tests/engine/recording_driver/RecordingDriver.h"

#include "P_Driver.h"

#include <memory>

// The recording adapter with a 640 x 480 window mode open.
inline std::unique_ptr<X_RendererImplementation> makeRecordingRenderer()
{
    RecordingConfig::reset();
    const DriverPathScope path(RecordingEngine::pluginPath());
    auto renderer = std::make_unique<X_RendererImplementation>(nullptr);
    renderer->selectPlatform("Recording Adapter", 1, P_Driver::HWACCELERATION_HAL_TNL);
    renderer->setWindowMode(640, 480, 0);
    RecordingLog::instance().clear();
    return renderer;
}
