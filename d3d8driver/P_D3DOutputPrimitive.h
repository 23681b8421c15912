#pragma once

// The driver's drawing record of one primitive instance for one frame: the device vertex buffer, an optional
// buffer of clipper triangles and an optional index buffer, with the Direct3D processing the primitive chose
// for it. render() sets every per-object device state, then each pass's material state, and draws. Buffers
// taken from the device's pools go back there on recycle; borrowed ones (a mesh's own device copies) never do.
// Render thread only: the current material and the temporaries are shared by every record.

#include "P_OutputPrimitive.h"

#include <cstdint>

class P_D3D;
class P_D3DDDIndexBuffer;
class P_D3DDDVertexBuffer;
class P_Material;

class P_D3DOutputPrimitive final : public P_OutputPrimitive
{
public:
    // Processing flags.
    static constexpr std::uint8_t kProcessed = 0x01;
    static constexpr std::uint8_t kLighting = 0x02;
    static constexpr std::uint8_t kFogging = 0x04;
    static constexpr std::uint8_t kTexturePipeline = 0x08;
    static constexpr std::uint8_t kClipping = 0x10;
    static constexpr std::uint8_t kTesselation = 0x20;
    static constexpr std::uint8_t kPipeline = 0x40;
    static constexpr std::uint8_t kSoftware = 0x80;

    explicit P_D3DOutputPrimitive(P_D3D* device);
    // The last record to go empties both pools.
    ~P_D3DOutputPrimitive() override;

    void render(std::ov<int>* triangles) override;
    bool containsData() override;
    P_DDIndexBuffer* requestIndices(unsigned count, bool readAccess, bool software) override;
    void recycleIndices() override;
    P_DDIndexBuffer* getIndexBuffer() override;
    P_DDVertexBuffer* requestVertices(unsigned count, const P_VertexFormat& format) override;
    P_DDVertexBuffer* requestVertices(unsigned count, P_Material* material, bool readAccess) override;
    P_DDVertexBuffer* requestClipperVertices(unsigned count, P_Material* material) override;
    P_DDVertexBuffer* getVertexBuffer() override;
    P_DDVertexBuffer* getClipperVertexBuffer() override;
    // Also forgets the processing chosen: it belonged to the buffer just given back.
    void recycleVertices() override;
    void recycleClipperVertices() override;
    void setD3DProcessing(bool pipeline, bool software, bool lighting, bool fogging, bool texturePipeline,
                          bool clipping, bool tesselation, unsigned skinningMatrices) override;
    bool usesD3DPipeline() override { return (m_processing & kPipeline) != 0; }
    bool usesD3DLighting() override { return (m_processing & kLighting) != 0; }
    bool usesD3DFogging() override { return (m_processing & kFogging) != 0; }
    bool usesD3DTexturePipeline() override { return (m_processing & kTexturePipeline) != 0; }
    bool usesD3DClipping() override { return (m_processing & kClipping) != 0; }
    bool usesD3DTesselation() override { return (m_processing & kTesselation) != 0; }
    bool usesD3DSoftwareProcessing() override { return (m_processing & kSoftware) != 0; }
    unsigned getD3DSkinningMatrices() override { return m_skinningMatrices; }

    // Attach a buffer the caller keeps (a mesh's device copy); the record never recycles it.
    void setVertices(P_D3DDDVertexBuffer* buffer);
    void setIndices(P_D3DDDIndexBuffer* buffer);

    // Every record gives back its pool buffers, then the pool destroys all of its buffers.
    static void deleteVertexBuffers();
    static void deleteIndexBuffers();

    static P_D3D* getDriver() { return sm_driver; }
    static int getLiveCount() { return sm_liveCount; }

    // The screen-space format the engine's own transformation writes for a material.
    static P_VertexFormat screenSpaceFormat(P_Material* material, bool readAccess);

private:
    void setUpPipeline(P_Material* material);
    void setUpFixed();
    void setUpPass(P_Material* material, int pass);
    void switchOffLights();
    void selectVertexFormat(const P_D3DDDVertexBuffer* buffer);
    void drawIndexed(P_Material* material, int passes);
    void drawListed(P_Material* material, int passes, const std::ov<int>& triangles);
    void drawListedUnindexed(P_Material* material, int passes, const std::ov<int>& triangles);
    void drawLines(P_Material* material, int passes);

    P_D3DDDVertexBuffer* m_vertexBuffer = nullptr;
    P_D3DDDVertexBuffer* m_clipperVertexBuffer = nullptr;
    P_D3DDDIndexBuffer* m_indexBuffer = nullptr;
    bool m_verticesBorrowed = false;
    bool m_indicesBorrowed = false;
    std::uint8_t m_processing = 0;
    std::uint32_t m_skinningMatrices = 0;
    bool m_shaderSet = false; // the material's vertex shader draws, not a vertex format
    int m_lightsOn = 0;       // lights switched on by the pipeline set-up of the render under way

    static P_D3D* sm_driver;
    static int sm_liveCount;
};
