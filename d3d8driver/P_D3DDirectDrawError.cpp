// The driver's one form of a failed Direct3D call, kept with the buffers: they fail the same way and are built
// where the tests can reach them too.

#include "P_D3D.h"

#include "P_DriverException.h"

#include "d3dx8.h"

void P_D3D::raiseDirectDrawError(const char* context, HRESULT hr)
{
    char description[256];
    if (FAILED(D3DXGetErrorString(hr, description, sizeof description))) {
        O_Exception::raise<P_DriverException_DirectDrawError>("%s : (D3DXGetErrorString failed to return description)",
                                                              context);
    }
    O_Exception::raise<P_DriverException_DirectDrawError>("%s : %s", context, description);
}
