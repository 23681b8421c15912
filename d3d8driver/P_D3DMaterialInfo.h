#pragma once

// The driver's compiled form of a material: its layers turned into passes of texture-stage set-ups the device
// accepts, found by trying stage arguments and operations with ValidateDevice, lowering filters when the device
// asks for it and starting a new pass (blended with the frame buffer) when layers cannot be combined. The passes
// are kept as a compact byte form that applyPass sets on the device before each pass.
//
// One pass table serves the whole plug-in: one material is validated at a time. Main thread only.

#include "P_DeviceMaterialInfo.h"

#include "d3d8.h"

#include <cstdint>
#include <memory>

class P_D3D;
class P_D3DDriverCaps;
class P_LayerArray;

class P_D3DMaterialInfo final : public P_DeviceMaterialInfo
{
public:
    static constexpr int kMaxPasses = 8;
    static constexpr int kMaxStages = 8;
    static constexpr DWORD kNone = 0xFFFFFFFFu; // an argument or index not set

    struct D3DStage
    {
        DWORD resultArg, colorArg0, colorArg1, colorArg2, colorOp, alphaArg0, alphaArg1, alphaArg2, alphaOp;
        DWORD magFilter, minFilter, mipFilter, address, transformFlags, coordinateIndex, coordinateGeneration;
        int textureIndex;
        DWORD bump[6]; // matrix 00, 01, 10, 11, luminance scale, luminance offset
    };

    struct D3DPassInfo
    {
        std::uint8_t specular, fog, fogToBlack, fogToWhite, alphaBlending, alphaTest;
        DWORD sourceBlend, destinationBlend, blendOperation;
        DWORD stageCount;
        D3DStage stages[kMaxStages];

        void reset();
    };

    // The shared pass table.
    static D3DPassInfo sm_passes[kMaxPasses];

    // Resets the shared pass table.
    explicit P_D3DMaterialInfo(P_MaterialInfo* info);
    ~P_D3DMaterialInfo() override;

    // The automatic path: throws P_DriverException_Failed "Failed to validate material" when not even the first
    // layer of a pass can be set up, or the layers need more passes than there are.
    void validate(P_LayerArray* layers) override;
    // The explicit path: the engine fills the pass table itself.
    bool validate(int pass) override;
    void endValidation(int passCount, const std::uint32_t* transformFlags, const std::uint32_t* coordinateGeneration,
                       const std::uint32_t* coordinateIndexWords) override;
    void setTexture(int pass, int stage, int textureIndex, int coordinateIndex, const std::uint32_t* transformFlags,
                    const std::uint32_t* coordinateGeneration, std::uint32_t addressMode,
                    std::uint32_t filter) override;
    void* getD3DPassInfo(int pass) override;

    // Readers of the compiled passes.
    int getStageCount(int pass) const;
    int getStageTexture(int pass, int stage) const; // -1 without a texture
    bool usesFog(int pass) const;
    bool usesBlackFog(int pass) const;
    bool usesWhiteFog(int pass) const;
    void applyPass(int pass, bool useTexturePipeline) const;
    const std::uint8_t* getCompiledData() const { return m_data.get(); }
    std::size_t getCompiledSize() const { return m_size; }
    std::uint16_t getPassOffset(int pass) const { return m_passOffsets[pass]; }

    static void verboseStages(const D3DPassInfo& pass);
    static void verboseStage(const D3DPassInfo& pass, int stage);

private:
    enum class Kind
    {
        Texture,
        Diffuse,
        Fog,
    };

    struct Triple
    {
        DWORD arg1, arg2, op;
    };

    bool setStages(D3DPassInfo& pass, std::uint32_t mode, Kind kind, std::uint32_t& emulation);
    bool chooseStages(D3DPassInfo& pass, std::uint32_t mode, Kind kind, std::uint32_t& emulation);
    bool tryCandidates(D3DPassInfo& pass, std::initializer_list<Triple> colours, std::initializer_list<Triple> alphas);
    bool lowerFilters(D3DPassInfo& pass, int lastStage);
    HRESULT validateStages(const D3DPassInfo& pass, bool withGeneration);
    void applyStages(const D3DPassInfo& pass, bool withGeneration);
    bool combineLayer(P_LayerArray& layers, int index, D3DPassInfo& pass, int& unitsUsed, bool& specularAllowed,
                      bool firstInPass);
    void finishAutomatic();
    void compile(int passCount);
    const std::uint8_t* passData(int pass) const { return m_data.get() + m_passOffsets[pass]; }

    P_D3D* m_driver = nullptr;
    const P_D3DDriverCaps* m_caps = nullptr;
    std::uint16_t m_passOffsets[kMaxPasses] = {};
    std::unique_ptr<std::uint8_t[]> m_data;
    std::size_t m_size = 0;
};
