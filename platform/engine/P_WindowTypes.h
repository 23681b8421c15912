#pragma once

// The Windows names of the driver interface: the window a display mode opens on and the rectangles of
// viewports and clears. They come from the one shared declaration of the Win32 base types, so the program and
// the render-driver plug-in can include engine, Direct3D and Windows headers in any order.

#include <win32base.h>
