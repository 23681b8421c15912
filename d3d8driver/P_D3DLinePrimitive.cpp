/*
 * Prepares a scene's lines for drawing: it picks the processing mode from material and object,
 * brings the line buffer's device copy up to date and hands that copy to the instance's output
 * primitive. The output primitive receives a pointer to the device buffer embedded in the line
 * buffer, so the line buffer must outlive that use.
 */
#include "P_D3DLinePrimitive.h"

#include "P_D3DLineBuffer.h"
#include "P_D3DOutputPrimitive.h"

#include "P_Material.h"
#include "P_PrimitiveInstance.h"
#include "P_Statistics.h"
#include "P_VirtualObject.h"

#include "O_Exception.h"
#include "O_Memory.h"

#include <new>

P_D3DLinePrimitive::P_D3DLinePrimitive(P_CPUDriver* driver) : P_LinePrimitive(driver)
{}

P_D3DLinePrimitive::~P_D3DLinePrimitive() = default;

P_D3DLinePrimitive::P_D3DLinePrimitive(const P_D3DLinePrimitive& other) : P_LinePrimitive(other.getCPUDriver())
{}

// Assignment deliberately changes nothing; contents are carried over by duplicate, as
// createDuplicate does.
P_D3DLinePrimitive& P_D3DLinePrimitive::operator=(const P_D3DLinePrimitive&)
{
    return *this;
}

P_Primitive* P_D3DLinePrimitive::createDuplicate()
{
    auto* copy = new (std::nothrow) P_D3DLinePrimitive(getCPUDriver());
    if (!copy) {
        O_Exception::raise<O_MemoryException_Allocation>("P_D3DLinePrimitive::createDuplicate - out of memory");
    }
    copy->duplicate(*this);
    return copy;
}

void P_D3DLinePrimitive::process(P_VirtualObject* object, int instanceIndex, P_SortBuffer*)
{
    // Counted even when the buffer is missing or empty and nothing is handed on.
    ++m_processingCounter;
    auto* lines = static_cast<P_D3DLineBuffer*>(getLineBuffer());
    const unsigned n = lines ? lines->getUsedCount() : 0;
    if (n == 0) {
        return;
    }
    P_PrimitiveInstance* instance = object->getPrimitiveInstance(instanceIndex);
    P_Material* material = instance->getMaterial();
    auto* output = static_cast<P_D3DOutputPrimitive*>(instance->getOutputPrimitive());
    if (!material || !output) {
        return;
    }
    // Each line counts as one polygon and two vertices: 10 lines add 10 and 20.
    P_Statistics::addPolygonsInViewVolume(int(n));
    P_Statistics::m_verticesInViewVolume += int(2 * n);
    P_Statistics::m_verticesTransformed += int(2 * n);
    P_D3DMeshImplementation::Processing processing;
    bool blending = false;
    P_D3DMeshImplementation::chooseProcessing(material, object, processing, blending, 0);
    // The software choice must be known before the device buffer is validated, because it is part
    // of the usage requested there.
    const std::uint32_t usage = processing.software ? P_VertexFormat::VF_SOFTWARE : 0u;
    output->setD3DProcessing(true, processing.software, processing.lighting, processing.fogging,
                             processing.texturePipeline, processing.clipping, processing.tesselation, 0);
    output->setPrimitiveKind(P_OutputPrimitive::KIND_LINES);
    output->setCullingMode(P_OutputPrimitive::CULL_NONE);
    lines->validateDeviceDependent(P_VertexFormat(0xFFFFFFFFu, 0xFFFFFFFFu), usage);
    // Set on each call, because validation need not refill a buffer that is still current, while
    // the number of used lines may have changed.
    lines->getDeviceBuffer().setUsedCount(2 * n);
    output->setVertices(&lines->getDeviceBuffer());
}
