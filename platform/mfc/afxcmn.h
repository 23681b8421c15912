#pragma once

// The common controls: sliders and tooltips.

#include "AfxCommonControls.h"
