#pragma once

// The render driver's compiled form of a material: the passes of device state it validated for the material's
// layers. Created by the driver for each material at its first validation, owned by the material.

#include "P_MaterialDefinitions.h"

#include <cstdint>

class P_LayerArray;
class P_MaterialInfo;

class P_DeviceMaterialInfo : public P_MaterialDefinitions
{
public:
    explicit P_DeviceMaterialInfo(P_MaterialInfo* info) : m_materialInfo(info) {}
    ~P_DeviceMaterialInfo() override = default;
    P_DeviceMaterialInfo(const P_DeviceMaterialInfo&) = delete;
    P_DeviceMaterialInfo& operator=(const P_DeviceMaterialInfo&) = delete;

    // Sets the passes up for the layers and fills the material info (pass count, flags, opacity); throws
    // P_DriverException_Failed "Failed to validate material" when not even one layer can be drawn.
    virtual void validate(P_LayerArray* layers) = 0;

    // The explicit path, where the engine sets the passes up itself; our engine does not use it.
    virtual bool validate(int pass) { return pass < 0; }
    virtual void endValidation(int passCount, const std::uint32_t* transformFlags,
                               const std::uint32_t* coordinateGeneration, const std::uint32_t* coordinateIndexWords)
    {
        (void)passCount, (void)transformFlags, (void)coordinateGeneration, (void)coordinateIndexWords;
    }
    virtual void setTexture(int pass, int stage, int textureIndex, int coordinateIndex,
                            const std::uint32_t* transformFlags, const std::uint32_t* coordinateGeneration,
                            std::uint32_t addressMode, std::uint32_t filter)
    {
        (void)pass, (void)stage, (void)textureIndex, (void)coordinateIndex, (void)transformFlags;
        (void)coordinateGeneration, (void)addressMode, (void)filter;
    }
    virtual void convertToDeviceDependentFormat() {}
    virtual void deleteDeviceDependentData() {}
    // The driver's own description of one pass (opaque to the engine), or null.
    virtual void* getD3DPassInfo(int pass)
    {
        (void)pass;
        return nullptr;
    }

    P_MaterialInfo* getMaterialInfo() const { return m_materialInfo; }

private:
    P_MaterialInfo* m_materialInfo; // observed: the material owns it
};
