// Frames that repeat the frames before them are presented without being drawn again, and the front buffer keeps
// their picture; anything that changes what a frame draws is seen in the frame that follows it.

#include "tests/d3d8/D3D8DrawFixture.h"

#include <functional>

namespace {

class D3D8RepeatTest : public D3D8DrawTest
{
protected:
    void SetUp() override
    {
        D3D8DrawTest::SetUp();
        ASSERT_EQ(m_device->EndScene(), D3D_OK);
        useDiffuseOnly();
        D3DDISPLAYMODE mode;
        ASSERT_EQ(m_device->GetDisplayMode(&mode), D3D_OK);
        ASSERT_EQ(m_device->CreateImageSurface(mode.Width, mode.Height, D3DFMT_A8R8G8B8, m_front.out()), D3D_OK);
        makeQuad();
        // The set-up is a frame of its own: the tests' first frames make the same calls.
        ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }

    void makeQuad()
    {
        ASSERT_EQ(m_device->CreateVertexBuffer(sizeof(ScreenVertex) * 6, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC,
                                               kScreenFvf, D3DPOOL_DEFAULT, m_quad.out()),
                  D3D_OK);
        fill(fullScreen(0xFF204060));
    }

    void TearDown() override
    {
        m_quad.reset();
        m_front.reset();
        D3D8DrawTest::TearDown();
    }

    void fill(const std::vector<ScreenVertex>& vertices)
    {
        BYTE* data = nullptr;
        ASSERT_EQ(m_quad->Lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
        std::memcpy(data, vertices.data(), vertices.size() * sizeof(ScreenVertex));
        ASSERT_EQ(m_quad->Unlock(), D3D_OK);
    }

    // One frame as a game makes it: the whole back buffer cleared, the quad drawn, `more` after it, presented.
    void present(const std::function<void()>& more = {})
    {
        ASSERT_EQ(m_device->BeginScene(), D3D_OK);
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0),
                  D3D_OK);
        ASSERT_EQ(m_device->SetVertexShader(kScreenFvf), D3D_OK);
        ASSERT_EQ(m_device->SetStreamSource(0, m_quad.get(), sizeof(ScreenVertex)), D3D_OK);
        ASSERT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
        if (more)
            more();
        ASSERT_EQ(m_device->EndScene(), D3D_OK);
        ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }

    DWORD front(int x, int y)
    {
        EXPECT_EQ(m_device->GetFrontBuffer(m_front.get()), D3D_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(m_front->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        const DWORD pixel = pixelAt(locked, x, y) & 0xFFFFFF;
        m_front->UnlockRect();
        return pixel;
    }

    std::uint64_t repeated() const { return D3D8_Test::repeatedFrames(m_device.get()); }

    D3D8Ref<IDirect3DSurface8> m_front;
    D3D8Ref<IDirect3DVertexBuffer8> m_quad;
};

TEST_F(D3D8RepeatTest, aFrameRepeatingTheTwoBeforeItIsNotDrawnAgainAndTheFrontKeepsItsPicture)
{
    for (int frame = 1; frame <= 6; ++frame) {
        present();
        EXPECT_EQ(front(10, 10), 0x204060u) << "frame " << frame;
    }
    EXPECT_EQ(repeated(), 4u) << "the third frame on repeats the two before it";
    present([&] { ASSERT_EQ(m_device->SetRenderState(D3DRS_FOGCOLOR, 0x123456), D3D_OK); });
    EXPECT_EQ(repeated(), 4u) << "a frame with a call more is drawn";
}

// Each change between frames is seen in the next frame, however long the run of repeats before it.
TEST_F(D3D8RepeatTest, whatChangesTheFrameIsSeenInTheNextFrame)
{
    IDirect3DTexture8* white = texture(1, 1, {{0xFFFFFFFF}});
    const struct
    {
        const char* change;
        std::function<void()> apply;
        DWORD expected;
    } cases[] = {
        {"the quad's buffer written again", [&] { fill(fullScreen(0xFF80C000)); }, 0x80C000},
        {"a render state",
         [&] {
             m_device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF0000FF);
             m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
         },
         0x0000FF},
        {"a texture's texels",
         [&] {
             m_device->SetTexture(0, white);
             m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
             for (int frame = 0; frame < 3; ++frame)
                 present(); // the texture's first frames, then a repeat
             D3DLOCKED_RECT locked;
             ASSERT_EQ(white->LockRect(0, &locked, nullptr, 0), D3D_OK);
             *static_cast<DWORD*>(locked.pBits) = 0xFF00FF00;
             white->UnlockRect(0);
         },
         0x00FF00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        present();
        present();
        const std::uint64_t before = repeated();
        present();
        EXPECT_EQ(repeated(), before + 1) << "a run of repeats before the change";
        c.apply();
        present();
        EXPECT_EQ(front(10, 10), c.expected);
    }
    m_device->SetTexture(0, nullptr);
}

// A frame that repeats its calls draws with the state the frame before left: the first frame draws with the
// default texture factor and sets another after its draw, so the second frame, with the same calls, differs from
// the first and the third is the first that repeats.
TEST_F(D3D8RepeatTest, aRepeatStartsFromTheStateTheFrameBeforeLeft)
{
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    m_device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF0000FF);
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    const auto setRed = [&] { ASSERT_EQ(m_device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFF0000), D3D_OK); };
    present(setRed);
    EXPECT_EQ(front(10, 10), 0x0000FFu);
    present(setRed);
    EXPECT_EQ(front(10, 10), 0xFF0000u) << "drawn with the factor the first frame left";
    present(setRed);
    EXPECT_EQ(front(10, 10), 0xFF0000u);
    EXPECT_EQ(repeated(), 1u);
}

// Held draws are drawn before what they read changes: the quad's buffer is written again within a frame that was
// repeating, and a texture drawn with is released before the frame is presented.
TEST_F(D3D8RepeatTest, heldDrawsAreDrawnBeforeWhatTheyReadChanges)
{
    D3D8Ref<IDirect3DTexture8> red;
    ASSERT_EQ(m_device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, red.out()), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(red->LockRect(0, &locked, nullptr, 0), D3D_OK);
    *static_cast<DWORD*>(locked.pBits) = 0xFFFF0000;
    red->UnlockRect(0);
    for (int frame = 0; frame < 4; ++frame)
        present();
    const std::uint64_t before = repeated();
    EXPECT_GT(before, 0u);

    // The left half drawn from the same buffer after the whole screen, within one frame.
    present([&] {
        fill(screenQuad(-0.5f, -0.5f, 31.5f, 63.5f, 0xFFFFFF00));
        ASSERT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    });
    EXPECT_EQ(front(10, 40), 0xFFFF00u) << "the second draw";
    EXPECT_EQ(front(50, 40), 0x204060u) << "the first draw, with the buffer as it was";
    EXPECT_EQ(repeated(), before);

    // A frame whose textured draw is held while the texture goes.
    fill(fullScreen(0xFF204060));
    for (int frame = 0; frame < 3; ++frame) {
        present([&] {
            m_device->SetTexture(0, red.get());
            m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            ASSERT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
            m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
            m_device->SetTexture(0, nullptr);
            if (frame == 2) {
                red.reset();
                // A call the frames before did not make: the held draws are drawn at the presentation.
                m_device->SetRenderState(D3DRS_FOGCOLOR, 0x000001);
            }
        });
    }
    EXPECT_EQ(front(10, 40), 0xFF0000u) << "drawn with the texture released before the presentation";
    EXPECT_EQ(repeated(), before);
}

// A frame that does not clear its back buffer draws over what the buffer held: it is drawn every time.
TEST_F(D3D8RepeatTest, aFrameThatDoesNotClearItsBackBufferIsAlwaysDrawn)
{
    D3DPRESENT_PARAMETERS parameters = d3d8WindowedParameters(kWidth, kHeight);
    parameters.SwapEffect = D3DSWAPEFFECT_COPY;
    m_quad.reset();
    ASSERT_EQ(m_device->Reset(&parameters), D3D_OK);
    makeQuad();
    useDiffuseOnly();
    ASSERT_EQ(m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE), D3D_OK);
    fill(fullScreen(0xFF100000));
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
    for (DWORD frame = 1; frame <= 5; ++frame) {
        ASSERT_EQ(m_device->BeginScene(), D3D_OK);
        ASSERT_EQ(m_device->SetVertexShader(kScreenFvf), D3D_OK);
        ASSERT_EQ(m_device->SetStreamSource(0, m_quad.get(), sizeof(ScreenVertex)), D3D_OK);
        ASSERT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
        ASSERT_EQ(m_device->EndScene(), D3D_OK);
        ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        EXPECT_EQ(front(10, 10), frame * 0x100000u) << "frame " << frame;
    }
    EXPECT_EQ(repeated(), 0u);
}

} // namespace
