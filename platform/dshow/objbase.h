#pragma once

// Creating COM objects. The only class this system offers is DirectShow's filter graph (dshow.h).

#include <unknwn.h>

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);

// S_OK the first time on a thread, S_FALSE after; nothing needs undoing.
HRESULT CoInitialize(void* reserved);
HRESULT CoCreateInstance(REFCLSID classId, IUnknown* outer, DWORD context, REFIID id, void** object);
