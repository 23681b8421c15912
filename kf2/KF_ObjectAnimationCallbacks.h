#pragma once

// The chunk handlers a keyframe object installs while it loads its files: materials into its container,
// one engine node per mesh chunk with its primitives, and one track per animated node.

#include "kf2/KF_FileReader.h"

#include "O_String.h"
#include "P_VertexFormat.h"

class O_Script;
class P_TriangleMeshBase;
class P_VirtualObject;

namespace KF2 {

class KF_Material;
class KF_MemoryContainer;
class KF_ObjectAnimation;
class KF_VertexAnimation;

// Builds every material of a material list into the container, with the list's texture search paths.
class KF_ObjectAnimationMaterialListCallback : public KF_MaterialListCallback
{
public:
    // fileName names the keyframe file in error texts.
    explicit KF_ObjectAnimationMaterialListCallback(KF_MemoryContainer& container, const char* fileName = "");
    void onChunk(KF_MaterialListData& materialList) override;

private:
    KF_MemoryContainer& m_container;
    std::os m_fileName;
};

// Builds one node per mesh chunk, hangs it under its parent (or the object) and registers it with the object.
// A material reference the object's container lacks, or an instance name no node has, is invalid geometry;
// a node that fails while it is built is removed and deleted.
class KF_ObjectAnimationMeshCallback : public KF_MeshCallback
{
public:
    explicit KF_ObjectAnimationMeshCallback(KF_ObjectAnimation& object, const char* fileName = "");
    void onChunk(KF_MeshData& mesh) override;
    // Makes the primitive's mesh in the node's slot, sized for the faces and vertices; vertexSources holds
    // the file vertex of each vertex when the record has them (skinned meshes need them), else null.
    virtual P_TriangleMeshBase* createMesh(P_VirtualObject* node, int primitive, unsigned formatCode, int faceCount,
                                           int vertexCount, const std::ov<int>* vertexSources);

protected:
    KF_ObjectAnimation& m_object;
    std::os m_fileName;

private:
    // Reused from mesh to mesh of the file, so that loading allocates only when a mesh is larger than any before
    // it.
    struct MeshWork
    {
        std::ov<KF_Material*> materials;
        std::ov<int> vertexSources;
        std::ov<int> channels;
    };

    void buildNode(P_VirtualObject* node, const KF_MeshData& mesh);

    MeshWork m_work;
};

// The mesh handler of skinned objects: the same nodes, with skinned meshes.
class KF_SkinMeshCallback : public KF_ObjectAnimationMeshCallback
{
public:
    KF_SkinMeshCallback(KF_ObjectAnimation& object, KF_VertexAnimation& skin, const char* fileName = "");
    P_TriangleMeshBase* createMesh(P_VirtualObject* node, int primitive, unsigned formatCode, int faceCount,
                                   int vertexCount, const std::ov<int>* vertexSources) override;

private:
    KF_VertexAnimation& m_skin;
};

// Turns each keyframe chunk into a track and attaches it to the node it names; a node the object lacks goes
// to the object keyframe hook, or fails the load when none is installed.
class KF_ObjectAnimationKeyframeCallback : public KF_KeyframeAnimationCallback
{
public:
    KF_ObjectAnimationKeyframeCallback(KF_ObjectAnimation& object, O_Script* script, bool withFloatKeys);
    void onChunk(KF_KeyframeAnimationData& animation) override;
    // The index and file of the animation being read next.
    void setAnimation(int animation, const char* fileName);

private:
    KF_ObjectAnimation& m_object;
    O_Script* m_script;
    bool m_withFloatKeys;
    int m_animation = 0;
    std::os m_fileName;
};

} // namespace KF2
