#pragma once

// The CAM_ messages live with the camera-path interface; this name stays for the files that still include it.
#include "cameras/interface/X_CameraMessage.h"
