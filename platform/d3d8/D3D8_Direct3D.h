#pragma once

// The object Direct3DCreate8 answers: one hardware adapter per SDL display (one fixed adapter when headless),
// its display modes, the format checks, and device creation. Keeps SDL's video subsystem up while it lives.

#include "D3D8_Object.h"

#include <string>
#include <vector>

struct D3D8_Adapter
{
    int display; // SDL display index, -1 when headless
    std::string description;
    D3DDISPLAYMODE desktop;
    std::vector<D3DDISPLAYMODE> modes; // full-screen modes in enumeration order
};

class D3D8_Direct3D final : public D3D8_Object<IDirect3D8>
{
public:
    static D3D8_Direct3D* create(); // null when it cannot be made

    const D3D8_Adapter* adapter(UINT index) const; // null when out of range
    bool videoInitialized() const { return m_video; }

    UINT GetAdapterCount() override;
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER8* identifier) override;
    UINT GetAdapterModeCount(UINT adapter) override;
    HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) override;
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                            BOOL windowed) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL windowed,
                                       D3DMULTISAMPLE_TYPE multiSampleType) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT renderTargetFormat,
                                   D3DFORMAT depthStencilFormat) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* presentationParameters, IDirect3DDevice8** returnedDevice) override;

    // The device checks of CheckDeviceType, shared with CreateDevice and Reset.
    bool acceptsDeviceType(const D3D8_Adapter& adapter, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                           bool windowed) const;

private:
    D3D8_Direct3D();
    ~D3D8_Direct3D() override;

    void addHeadlessAdapter();
    void applyAdapterCount();
    void applyProfiles();
    void addDisplayAdapter(int display);

    bool m_video = false;
    std::vector<D3D8_Adapter> m_adapters;
};
