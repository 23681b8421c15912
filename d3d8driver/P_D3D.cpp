/*
 * Turns a display adapter into acceleration levels and a driver the engine can choose, and tears
 * down the plug-in-wide Direct3D state. m_direct3D must be set before an object is constructed,
 * because the constructor's probe queries the adapter through it. Each device type that answers
 * with capabilities is tested, and a usable record is linked as a level; the driver itself is
 * linked after them, if there is at least one. DRV_init takes its capability record from the level
 * it is given, and DRV_deinit drops it.
 */
#include "P_D3D.h"

#include "P_D3DDriverCaps.h"
#include "P_D3DIndexBufferManager.h"
#include "P_D3DMaterialInfo.h"
#include "P_D3DOutputPrimitive.h"
#include "P_D3DVertexBufferManager.h"

#include "P_Device.h"
#include "P_DriverException.h"
#include "P_VertexFormat.h"

#include "O_System.h"

#include "d3dx8.h"

#include <cstdio>

HMODULE P_D3D::m_d3d8Library = nullptr;
P_D3D::Direct3DCreateFunction P_D3D::m_direct3DCreate = nullptr;
IDirect3D8* P_D3D::m_direct3D = nullptr;
P_D3DCPUDriver* P_D3D::m_cpuDriver = nullptr;

// The Direct3D object goes before its library, since Release runs code inside that library.
// Clearing each pointer makes a second call skip both steps.
bool P_D3D::deinitialize()
{
    if (m_direct3D) {
        const ULONG references = m_direct3D->Release();
        // A count above zero means something still holds the Direct3D object; it is reported if an
        // engine device exists to report to.
        if (references != 0) {
            if (P_Device* device = P_Device::getDevice()) {
                device->verbose("P_D3D::deinitialize - D3D ref count %d\n", int(references));
            }
        }
        m_direct3D = nullptr;
    }
    if (m_d3d8Library) {
        FreeLibrary(m_d3d8Library);
        m_d3d8Library = nullptr;
    }
    m_direct3DCreate = nullptr;
    return false;
}

P_D3D::P_D3D(UINT adapter) : m_adapter(adapter)
{
    try {
        probe();
    } catch (P_DriverException* e) {
        Sys.verbose("P_D3D constructor - %s\n", e->getErrorMessage());
        // The destructor does not run for an object whose constructor threw, so the managers are
        // deleted here. They start as null, so this also holds when probe fails before making
        // them.
        delete m_ibManager;
        delete m_vbManager;
        throw;
    }
}

P_D3D::~P_D3D()
{
    delete m_vbManager;
    m_vbManager = nullptr;
    delete m_ibManager;
    m_ibManager = nullptr;
}

void P_D3D::probe()
{
    D3DADAPTER_IDENTIFIER8 identifier;
    if (const HRESULT hr = m_direct3D->GetAdapterIdentifier(m_adapter, D3DENUM_NO_WHQL_LEVEL, &identifier);
        FAILED(hr)) {
        raiseDirectDrawError("internal error - GetAdapterIdentifier failed", hr);
    }
    // May be null, so every report below is guarded; probing and linking go on without it.
    P_Device* device = P_Device::getDevice();
    if (device) {
        device->runtimeVerbose("\ntesting driver:%s\n", identifier.Description);
    }
    const bool certified = identifier.WHQLLevel != 0;
    bool anyLevel = false;
    auto link = [&](const char* name, HWAccelerationID id, P_D3DDriverCaps* record, bool hardware, bool tnl,
                    bool pure) {
        // A null record means the type failed its capability test; it adds no level and does not
        // count towards linking the driver.
        if (!record) {
            return;
        }
        // The flags are set before the record is handed to the engine, so the level never appears
        // with unset ones.
        record->m_hardware = hardware;
        record->m_transformAndLighting = tnl;
        record->m_pureDevice = pure;
        record->m_certified = certified;
        linkHWAccelerationLevel(name, id, record);
        anyLevel = true;
    };

    D3DCAPS8 caps;
    const struct
    {
        D3DDEVTYPE type;
        const char* heading;
        const char* name;
        HWAccelerationID id;
    } software[] = {{D3DDEVTYPE_REF, "\nREFERENCE\n", "D3D Reference Rasterizer", HWACCELERATION_REFERENCE},
                    {D3DDEVTYPE_SW, "\nSOFTWARE\n", "D3D Software Rasterizer", HWACCELERATION_SOFTWARE}};
    for (const auto& kind : software) {
        if (device) {
            device->runtimeVerbose("%s", kind.heading);
        }
        // A device type the adapter lacks is an ordinary result, not an error: the loop moves on
        // to the next.
        if (FAILED(m_direct3D->GetDeviceCaps(m_adapter, kind.type, &caps))) {
            if (device) {
                device->runtimeVerbose("not supported\n\n");
            }
            continue;
        }
        link(kind.name, kind.id, testDriverCaps(kind.type, caps), false, false, false);
    }

    if (device) {
        device->runtimeVerbose("\nHARDWARE\n");
    }
    if (FAILED(m_direct3D->GetDeviceCaps(m_adapter, D3DDEVTYPE_HAL, &caps))) {
        if (device) {
            device->runtimeVerbose("not supported\n\n");
        }
    } else {
        // The HAL is tested anew for each level it offers, because the flags live in the record: a
        // shared one would end up with the last level's flags. An adapter with both capability
        // bits can yield three levels, this plain one included.
        link("D3D HAL", HWACCELERATION_HAL, testDriverCaps(D3DDEVTYPE_HAL, caps), true, false, false);
        if (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) {
            link("D3D HAL HW T&L", HWACCELERATION_HAL_TNL, testDriverCaps(D3DDEVTYPE_HAL, caps), true, true, false);
        }
        if (caps.DevCaps & D3DDEVCAPS_PUREDEVICE) {
            link("D3D HAL PURE HW T&L", HWACCELERATION_HAL_PURE_TNL, testDriverCaps(D3DDEVTYPE_HAL, caps), true, true,
                 true);
        }
    }

    // Without a level the driver is not linked either, and the plug-in's entry deletes the object
    // instead of keeping it.
    if (!anyLevel) {
        m_vbManager = nullptr;
        m_ibManager = nullptr;
        if (device) {
            device->runtimeVerbose("\ndriver NOT linked (happens for example on a disabled dual head device)\n");
        }
        return;
    }

    if (device) {
        device->runtimeVerbose("\ndriver linked\n");
    }
    // Each half packs two 16-bit numbers: a high part of 0x00040005 and a low part of 0x000A0064
    // print as 4.5.10.100. The longest result has 23 characters, well within the buffer.
    const auto high = DWORD(identifier.DriverVersion.HighPart), low = identifier.DriverVersion.LowPart;
    char version[64];
    std::snprintf(version, sizeof version, "%u.%u.%u.%u", unsigned(high >> 16), unsigned(high & 0xFFFF),
                  unsigned(low >> 16), unsigned(low & 0xFFFF));
    // Only the adapter's index decides this: adapter 0 is named onboard and passes 1, while
    // adapters 1, 2 and up are named external and pass 2.
    const bool onboard = m_adapter == 0;
    linkDriver(onboard ? "DX8 Direct3D Onboard" : "DX8 Direct3D External", identifier.Description, identifier.Driver,
               version, onboard ? 1 : 2);

    m_device = nullptr;
    m_depthSurface = nullptr;
    m_driverCaps = nullptr;
    // No Direct3D device is open yet, so the managers are given the driver and not a device.
    m_vbManager = new P_D3DVertexBufferManager(this);
    m_ibManager = new P_D3DIndexBufferManager(this);
}

void P_D3D::DRV_init(int, const P_HWAccelerationLevel* level)
{
    // Null when there is no level or its record is not of this driver's type, so getD3DDriverCaps
    // can answer null even after initialisation.
    m_driverCaps = level ? dynamic_cast<P_D3DDriverCaps*>(const_cast<P_DriverCaps*>(level->getDriverCaps())) : nullptr;
}

void P_D3D::DRV_deinit()
{
    m_driverCaps = nullptr;
}

int P_D3D::getAPI_ID()
{
    return 1;
}

P_OutputPrimitive* P_D3D::createOutputPrimitive()
{
    return new P_D3DOutputPrimitive(this);
}

// Unlike the output primitive, the new object is given just the engine's info and no pointer to
// this driver.
P_DeviceMaterialInfo* P_D3D::DRV_createDeviceMaterialInfo(P_MaterialInfo* info)
{
    return new P_D3DMaterialInfo(info);
}
