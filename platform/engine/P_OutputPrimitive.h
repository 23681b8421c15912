#pragma once

// The drawing record of one primitive instance for one frame: the device buffers a primitive's processing
// attached and how the device is to process them. Made by the render driver (P_Driver::createOutputPrimitive),
// owned by the primitive instance, filled during processing, rendered, then recycled for the next frame. Every
// output primitive is on one global list.

#include "O_String.h"

class P_DDIndexBuffer;
class P_DDVertexBuffer;
class P_DeviceMaterialInfo;
class P_Material;
class P_MaterialInfo;
class P_PrimitiveInstance;
class P_VertexFormat;
class P_VirtualObject;

class P_OutputPrimitive
{
public:
    enum CullingMode
    {
        CULL_NONE = 0,
        CULL_CLOCKWISE = 1,
        CULL_COUNTERCLOCKWISE = 2,
    };
    enum PrimitiveKind
    {
        KIND_LINES = 1,
        KIND_TRIANGLES = 3,
    };

    // The material, material info and pass whose state the device holds.
    static P_Material* m_currentMaterial;
    static P_MaterialInfo* m_currentMaterialInfo;
    static int m_currentPass;
    static void resetCurrentMaterial();

    P_OutputPrimitive();
    virtual ~P_OutputPrimitive();
    P_OutputPrimitive(const P_OutputPrimitive&) = delete;
    P_OutputPrimitive& operator=(const P_OutputPrimitive&) = delete;

    // Draws the attached buffers pass by pass; triangles, when given, lists the triangles to draw (a number
    // with bit 31 set names a clipper triangle).
    virtual void render(std::ov<int>* triangles) = 0;
    // Returns the buffers taken from the driver's pools for this frame.
    virtual void recycle();
    virtual bool containsData() { return false; }
    virtual P_DDIndexBuffer* requestIndices(unsigned count, bool readAccess, bool software);
    virtual void recycleIndices() {}
    virtual P_DDIndexBuffer* getIndexBuffer() { return nullptr; }
    virtual P_DDVertexBuffer* requestVertices(unsigned count, const P_VertexFormat& format);
    virtual P_DDVertexBuffer* requestVertices(unsigned count, P_Material* material, bool readAccess);
    virtual P_DDVertexBuffer* requestClipperVertices(unsigned count, P_Material* material);
    virtual P_DDVertexBuffer* getVertexBuffer() { return nullptr; }
    virtual P_DDVertexBuffer* getClipperVertexBuffer() { return nullptr; }
    virtual void recycleVertices() {}
    virtual void recycleClipperVertices() {}
    virtual void setD3DProcessing(bool pipeline, bool software, bool lighting, bool fogging, bool texturePipeline,
                                  bool clipping, bool tesselation, unsigned skinningMatrices);
    virtual bool usesD3DPipeline() { return false; }
    virtual bool usesD3DLighting() { return false; }
    virtual bool usesD3DFogging() { return false; }
    virtual bool usesD3DTexturePipeline() { return false; }
    virtual bool usesD3DClipping() { return false; }
    virtual bool usesD3DTesselation() { return false; }
    virtual bool usesD3DSoftwareProcessing() { return false; }
    virtual unsigned getD3DSkinningMatrices() { return 0; }

    // Which instance this record draws; set by the engine when it creates the record.
    void setInstance(P_VirtualObject* object, int instanceIndex);
    P_VirtualObject* getVirtualObject() const { return m_virtualObject; }
    int getInstanceIndex() const { return m_instanceIndex; }
    P_PrimitiveInstance* getPrimitiveInstance() const;

    int getCullingMode() const { return m_cullingMode; }
    void setCullingMode(int mode) { m_cullingMode = mode; }
    int getPrimitiveKind() const { return m_primitiveKind; }
    void setPrimitiveKind(int kind) { m_primitiveKind = kind; }

    static P_OutputPrimitive* getFirstOutputPrimitive();
    static P_OutputPrimitive* getNextOutputPrimitive(const P_OutputPrimitive* primitive);

private:
    P_VirtualObject* m_virtualObject = nullptr;
    int m_instanceIndex = 0;
    int m_cullingMode = CULL_NONE;
    int m_primitiveKind = KIND_TRIANGLES;
    P_OutputPrimitive* m_previous = nullptr;
    P_OutputPrimitive* m_next = nullptr;
};
