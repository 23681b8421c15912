#pragma once

// What every mesh, particle and line primitive of the driver shares: the choice of the Direct3D processing an
// instance needs on the device in use, and the sort entries of a sorted instance. Keeps no data.

#include "M_Vector3Template.h"

#include <cstdint>

class P_D3DVertexBuffer;
class P_TriangleMeshBase;
class P_D3DVirtualObject;
class P_Material;
class P_SortBuffer;
class P_VirtualObject;

class P_D3DMeshImplementation
{
public:
    struct Processing
    {
        bool software = false;
        bool lighting = false;
        bool fogging = false;
        bool texturePipeline = false;
        bool clipping = false;
        bool tesselation = false;
    };

    virtual ~P_D3DMeshImplementation() = default;

    // What the device must do for the material on this object; deviceBlending is switched off when the device
    // transforms and lights in hardware (the bones are then blended on the CPU). Throws P_DriverException_Failed
    // on a pure device that cannot do all of it in hardware.
    static void chooseProcessing(P_Material* material, P_VirtualObject* object, Processing& out, bool& deviceBlending,
                                 int boneCount);

    // One entry per triangle, deepest along the view direction first once sorted; the depth is clamped to the
    // 32-bit range, so a triangle far beyond the back plane still sorts as the farthest.
    static void addSortEntries(P_D3DVertexBuffer* vertices, P_VirtualObject* object, int instanceIndex,
                               P_SortBuffer* sortBuffer, const std::uint16_t* indices, int triangleCount,
                               const M_Vector3Template<float>& viewDirection,
                               const M_Vector3Template<float>& viewerPosition);

    // The work of a mesh's process: the processing chosen, sort entries for a sorted instance, the device copies
    // brought up to date and attached to the instance's output primitive. A skin keeps its bones for the device
    // unless the device transforms in hardware; then it is blended here.
    static void processMesh(P_TriangleMeshBase* mesh, P_VirtualObject* object, int instanceIndex,
                            P_SortBuffer* sortBuffer, bool skin);
    // A mesh's device copies made before the first frame.
    static void preloadMesh(P_TriangleMeshBase* mesh);

    // A depth sum as a sort key: rounded, clamped to the 32-bit range.
    static int sortDepth(double sum);
};
