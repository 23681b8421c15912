#pragma once

// The root interface of the COM-style stand-ins (DirectShow, DirectInput): reference counting and asking an object
// for another of its interfaces by identifier.

#include "windows.h"

#include <cstring>

using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline bool IsEqualGUID(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

class IUnknown
{
public:
    // S_OK with an added reference in *object, or E_NOINTERFACE with null.
    virtual HRESULT QueryInterface(REFIID id, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0; // the remaining count; 0 frees the object

protected:
    ~IUnknown() = default; // objects go by Release only
};
