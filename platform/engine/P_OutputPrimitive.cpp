/*
 * Keeps every drawing record on one global doubly linked list in order of construction and
 * supplies the base behaviour that a driver's record overrides. The buffer requests here return
 * null and the processing setup does nothing. The current material, its info and the pass are
 * static, so all records share one view of what the device holds.
 */
#include "P_OutputPrimitive.h"

#include "P_PrimitiveInstance.h"
#include "P_VirtualObject.h"

namespace {
P_OutputPrimitive* s_firstOutput = nullptr;
P_OutputPrimitive* s_lastOutput = nullptr;
} // namespace

P_Material* P_OutputPrimitive::m_currentMaterial = nullptr;
P_MaterialInfo* P_OutputPrimitive::m_currentMaterialInfo = nullptr;
int P_OutputPrimitive::m_currentPass = -1;

void P_OutputPrimitive::resetCurrentMaterial()
{
    m_currentMaterial = nullptr;
    m_currentMaterialInfo = nullptr;
    m_currentPass = -1;
}

P_OutputPrimitive::P_OutputPrimitive()
{
    // Appends at the tail. On an empty list s_lastOutput is null, so the record becomes both first
    // and last.
    m_previous = s_lastOutput;
    (s_lastOutput ? s_lastOutput->m_next : s_firstOutput) = this;
    s_lastOutput = this;
}

P_OutputPrimitive::~P_OutputPrimitive()
{
    (m_previous ? m_previous->m_next : s_firstOutput) = m_next;
    (m_next ? m_next->m_previous : s_lastOutput) = m_previous;
}

void P_OutputPrimitive::recycle()
{
    recycleIndices();
    recycleVertices();
    recycleClipperVertices();
}

P_DDIndexBuffer* P_OutputPrimitive::requestIndices(unsigned, bool, bool)
{
    return nullptr;
}

P_DDVertexBuffer* P_OutputPrimitive::requestVertices(unsigned, const P_VertexFormat&)
{
    return nullptr;
}

P_DDVertexBuffer* P_OutputPrimitive::requestVertices(unsigned, P_Material*, bool)
{
    return nullptr;
}

P_DDVertexBuffer* P_OutputPrimitive::requestClipperVertices(unsigned, P_Material*)
{
    return nullptr;
}

void P_OutputPrimitive::setD3DProcessing(bool, bool, bool, bool, bool, bool, bool, unsigned)
{}

void P_OutputPrimitive::setInstance(P_VirtualObject* object, int instanceIndex)
{
    m_virtualObject = object;
    m_instanceIndex = instanceIndex;
}

P_PrimitiveInstance* P_OutputPrimitive::getPrimitiveInstance() const
{
    // Looked up again on each call, not stored; null until setInstance has been given an object.
    return m_virtualObject ? m_virtualObject->getPrimitiveInstance(m_instanceIndex) : nullptr;
}

P_OutputPrimitive* P_OutputPrimitive::getFirstOutputPrimitive()
{
    return s_firstOutput;
}

P_OutputPrimitive* P_OutputPrimitive::getNextOutputPrimitive(const P_OutputPrimitive* primitive)
{
    return primitive ? primitive->m_next : nullptr;
}
