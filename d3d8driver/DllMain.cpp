// The plug-in's entry: everything happens when the engine attaches the library. It loads Direct3D 8 by name,
// makes one device object per usable adapter and the CPU driver, whose constructors register them with the
// engine; answering FALSE tells the engine the driver is unusable. The engine then deletes whatever was
// registered (while this code is still loaded) and sends the detach, which releases Direct3D.

#include "P_D3D.h"
#include "P_D3DCPUDriver.h"

#include "O_Exception.h"
#include "O_OrreryInit.h"
#include "O_System.h"

#include "M_Math.h"

namespace {
// The base library's initialisers, as every library of the system builds them; both are counted, so the
// program's instances stay in charge.
O_OrreryInit s_orreryInit;
M_MathInit s_mathInit;

BOOL processAttach()
{
    P_D3D::m_d3d8Library = LoadLibraryA("D3D8.DLL");
    if (!P_D3D::m_d3d8Library) {
        return FALSE;
    }
    P_D3D::m_direct3DCreate =
        reinterpret_cast<P_D3D::Direct3DCreateFunction>(GetProcAddress(P_D3D::m_d3d8Library, "Direct3DCreate8"));
    if (!P_D3D::m_direct3DCreate) {
        return P_D3D::deinitialize();
    }
    P_D3D::m_direct3D = P_D3D::m_direct3DCreate(D3D_SDK_VERSION);
    if (!P_D3D::m_direct3D) {
        return P_D3D::deinitialize();
    }
    const UINT adapters = P_D3D::m_direct3D->GetAdapterCount();
    if (adapters == 0) {
        return P_D3D::deinitialize();
    }

    bool kept = false;
    try {
        for (UINT adapter = 0; adapter < adapters; ++adapter) {
            auto* device = new P_D3D(adapter);
            if (device->isLinked()) {
                kept = true;
            } else {
                delete device;
            }
        }
    } catch (O_Exception* e) {
        // Adapters already kept are registered: the engine deletes them when it unloads us.
        Sys.verbose("D3D driver dllMain - %s\n", e->getErrorMessage());
        return P_D3D::deinitialize();
    }
    if (!kept) {
        return P_D3D::deinitialize();
    }

    try {
        P_D3D::m_cpuDriver = new P_D3DCPUDriver();
    } catch (O_CPUException_NoCaps*) {
        // The constructor threw, so nothing was assigned; the static is cleared for the detach that follows.
        delete P_D3D::m_cpuDriver;
        P_D3D::m_cpuDriver = nullptr;
        return FALSE;
    } catch (O_Exception* e) {
        Sys.verbose("D3D driver dllMain - %s\n", e->getErrorMessage());
        delete P_D3D::m_cpuDriver;
        P_D3D::m_cpuDriver = nullptr;
        return FALSE;
    }
    return TRUE;
}
} // namespace

// The only symbol the library exports; the engine finds it by name.
extern "C" __attribute__((visibility("default"))) BOOL DllMain(HMODULE, DWORD reason, void*)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        // Nothing may escape into the loader: any failure not handled above makes the load fail cleanly.
        try {
            return processAttach();
        } catch (O_Exception* e) {
            Sys.verbose("D3D driver dllMain - %s\n", e->getErrorMessage());
        } catch (...) {
            Sys.verbose("D3D driver dllMain - unexpected failure\n");
        }
        delete P_D3D::m_cpuDriver;
        P_D3D::m_cpuDriver = nullptr;
        return P_D3D::deinitialize();
    case DLL_PROCESS_DETACH:
        P_D3D::deinitialize();
        // The engine deletes the CPU driver before the detach; only forget it.
        P_D3D::m_cpuDriver = nullptr;
        return TRUE;
    default:
        return TRUE;
    }
}
