#pragma once

// Reference counting for every object the library hands out. An object starts with one reference (its
// creator's) and deletes itself when Release brings the count to 0. The live count is what tests read through
// D3D8_Test::liveObjects. Single-threaded, as the device is.

#include "d3d8.h"

class D3D8_LiveObjects final
{
public:
    D3D8_LiveObjects() = delete;
    static int& count();
};

template <class Interface> class D3D8_Object : public Interface
{
public:
    D3D8_Object(const D3D8_Object&) = delete;
    D3D8_Object& operator=(const D3D8_Object&) = delete;

    ULONG AddRef() override { return ++m_references; }

    ULONG Release() override
    {
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

    ULONG references() const { return m_references; }

protected:
    D3D8_Object() { ++D3D8_LiveObjects::count(); }
    virtual ~D3D8_Object() { --D3D8_LiveObjects::count(); }

private:
    ULONG m_references = 1;
};
