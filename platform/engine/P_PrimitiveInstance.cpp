/*
 * Holds the per-object drawing settings of a primitive and manages the lifetime of its output
 * primitive.
 */
#include "P_PrimitiveInstance.h"

#include "P_OutputPrimitive.h"

// Defined here because the unique_ptr member needs the complete P_OutputPrimitive type to delete
// it.
P_PrimitiveInstance::P_PrimitiveInstance() = default;

P_PrimitiveInstance::~P_PrimitiveInstance() = default;

// The copy starts without an output primitive and unsorted; sharing the pointer would give it two
// owners.
P_PrimitiveInstance::P_PrimitiveInstance(const P_PrimitiveInstance& other)
    : m_material(other.m_material), m_sortingEnabled(other.m_sortingEnabled),
      m_receivesProjections(other.m_receivesProjections), m_pixelShaderConstants(other.m_pixelShaderConstants),
      m_vertexShaderConstants(other.m_vertexShaderConstants)
{
    for (int i = 0; i < kTextureMatrices; ++i) {
        m_textureMatrices[i] = other.m_textureMatrices[i];
    }
}

void P_PrimitiveInstance::setOutputPrimitive(P_OutputPrimitive* primitive)
{
    m_outputPrimitive.reset(primitive);
}

void P_PrimitiveInstance::deleteOutputPrimitive()
{
    m_outputPrimitive.reset();
}

// Indices outside 0 to 7 are ignored here, and getTextureMatrix answers them with a shared default
// matrix.
void P_PrimitiveInstance::setTextureMatrix(int index, const M_Matrix4Template<float>& matrix)
{
    if (index >= 0 && index < kTextureMatrices) {
        m_textureMatrices[index] = matrix;
    }
}

const M_Matrix4Template<float>& P_PrimitiveInstance::getTextureMatrix(int index) const
{
    static const M_Matrix4Template<float> identity;
    return (index >= 0 && index < kTextureMatrices) ? m_textureMatrices[index] : identity;
}
