#pragma once

// One primitive as one virtual object draws it: its material, its drawing record (output primitive), whether
// it is sorted with the transparent ones, its texture matrices and shader constants. Owned by the virtual
// object; owns its output primitive.

#include "M_Matrix4Template.h"

#include <memory>
#include <vector>

class P_Material;
class P_OutputPrimitive;

class P_PrimitiveInstance
{
public:
    static constexpr int kTextureMatrices = 8;

    P_PrimitiveInstance();
    ~P_PrimitiveInstance();
    P_PrimitiveInstance(const P_PrimitiveInstance& other); // the settings, not the drawing record
    P_PrimitiveInstance& operator=(const P_PrimitiveInstance&) = delete;

    void setMaterial(P_Material* material) { m_material = material; } // observed
    P_Material* getMaterial() const { return m_material; }

    P_OutputPrimitive* getOutputPrimitive() const { return m_outputPrimitive.get(); }
    void setOutputPrimitive(P_OutputPrimitive* primitive); // takes ownership
    void deleteOutputPrimitive();

    // Transparent instances are drawn after the opaque ones, triangle by triangle back to front, unless sorting
    // is disabled; the engine sets the sort flag for each frame.
    void disableSorting() { m_sortingEnabled = false; }
    void enableSorting() { m_sortingEnabled = true; }
    bool isSortingEnabled() const { return m_sortingEnabled; }
    bool isSorted() const { return m_sorted; }
    void setSorted(bool sorted) { m_sorted = sorted; }

    // Cleared by decals, shadows and particles: the instance is skipped by projected decals and shadows.
    void setReceivesProjections(bool on) { m_receivesProjections = on; }
    bool receivesProjections() const { return m_receivesProjections; }

    void setTextureMatrix(int index, const M_Matrix4Template<float>& matrix);
    const M_Matrix4Template<float>& getTextureMatrix(int index) const;

    // Shader constants, four floats per register.
    const float* getPixelShaderConstants() const { return m_pixelShaderConstants.data(); }
    int getPixelShaderConstantCount() const { return static_cast<int>(m_pixelShaderConstants.size() / 4); }
    void setPixelShaderConstantCount(int registers) { m_pixelShaderConstants.resize(std::size_t(registers) * 4); }
    float* accessPixelShaderConstants() { return m_pixelShaderConstants.data(); }
    const float* getVertexShaderConstants() const { return m_vertexShaderConstants.data(); }
    float* accessVertexShaderConstants() { return m_vertexShaderConstants.data(); }
    int getVertexShaderConstantCount() const { return static_cast<int>(m_vertexShaderConstants.size() / 4); }
    // Raises or lowers the register count; kept registers keep their values.
    void setVertexShaderConstantCount(int registers) { m_vertexShaderConstants.resize(std::size_t(registers) * 4); }

private:
    P_Material* m_material = nullptr;
    std::unique_ptr<P_OutputPrimitive> m_outputPrimitive;
    bool m_sortingEnabled = true;
    bool m_sorted = false;
    bool m_receivesProjections = true;
    M_Matrix4Template<float> m_textureMatrices[kTextureMatrices];
    std::vector<float> m_pixelShaderConstants;
    std::vector<float> m_vertexShaderConstants;
};
