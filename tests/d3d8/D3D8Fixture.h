#pragma once

// A headless device for tests of the Direct3D 8 stand-in and of D3DX: a small windowed device without a window,
// drawn offscreen. Faults and the budget are back to their defaults at every start, and every test must leave no
// object of the library alive.

#include <d3d8.h>
#include <d3d8test.h>

#include <gtest/gtest.h>

#include <cstdlib>

// Owns one reference and releases it at scope end.
template <class Interface> class D3D8Ref
{
public:
    D3D8Ref() = default;
    explicit D3D8Ref(Interface* pointer) : m_pointer(pointer) {}
    D3D8Ref(const D3D8Ref&) = delete;
    D3D8Ref& operator=(const D3D8Ref&) = delete;
    ~D3D8Ref() { reset(); }

    Interface** out()
    {
        reset();
        return &m_pointer;
    }
    Interface* get() const { return m_pointer; }
    Interface* operator->() const { return m_pointer; }
    explicit operator bool() const { return m_pointer != nullptr; }
    void reset()
    {
        if (m_pointer)
            m_pointer->Release();
        m_pointer = nullptr;
    }
    Interface* release()
    {
        Interface* pointer = m_pointer;
        m_pointer = nullptr;
        return pointer;
    }

private:
    Interface* m_pointer = nullptr;
};

inline D3DPRESENT_PARAMETERS d3d8WindowedParameters(UINT width, UINT height)
{
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = TRUE;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    return p;
}

class D3D8Fixture : public ::testing::Test
{
protected:
    static constexpr UINT kWidth = 64;
    static constexpr UINT kHeight = 64;

    void SetUp() override
    {
        // Headless unless the caller chose a video driver.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        D3D8_Test::resetFaults();
        m_liveBefore = D3D8_Test::liveObjects();
        m_d3d.reset();
        *m_d3d.out() = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_TRUE(m_d3d);
        m_parameters = d3d8WindowedParameters(kWidth, kHeight);
        ASSERT_EQ(m_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                      &m_parameters, m_device.out()),
                  D3D_OK);
    }

    void TearDown() override
    {
        m_device.reset();
        m_d3d.reset();
        D3D8_Test::resetFaults();
        EXPECT_EQ(D3D8_Test::liveObjects(), m_liveBefore) << "every object of the library was released";
    }

    const D3D8_DeviceState& state() const { return D3D8_Test::state(m_device.get()); }

    D3D8Ref<IDirect3D8> m_d3d;
    D3D8Ref<IDirect3DDevice8> m_device;
    D3DPRESENT_PARAMETERS m_parameters{};
    int m_liveBefore = 0;
};
