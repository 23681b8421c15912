/*
 * Turns the records read from keyframe files into live objects: materials in a container, meshes
 * as engine nodes, animations as tracks bound to nodes by name. The handlers depend on each
 * other's results. The mesh handler looks materials up in the object's shared container and finds
 * parents and instance sources among nodes already registered, so those must be handled first.
 * Tracks are offered to the object's nodes by name and filed under the index last given to
 * setAnimation. References that cannot be resolved to a material, an instance source or an
 * animation target raise exceptions that name the file.
 */
#include "kf2/KF_ObjectAnimationCallbacks.h"

#include "kf2/KF_Exception.h"
#include "kf2/KF_KeyframeAnimationData.h"
#include "kf2/KF_Material.h"
#include "kf2/KF_MaterialData.h"
#include "kf2/KF_MemoryContainer.h"
#include "kf2/KF_MeshData.h"
#include "kf2/KF_NodeKeyframes.h"
#include "kf2/KF_ObjectAnimation.h"
#include "kf2/KF_Texture.h"

#include "M_Vector2Template.h"
#include "O_Script.h"
#include "O_String.h"
#include "P_Buffer.h"
#include "P_Material.h"
#include "P_Primitive.h"
#include "P_PrimitiveInstance.h"
#include "P_VirtualObject.h"

#include <memory>

namespace KF2 {

namespace {

// The texture search paths of a material list hold only while its materials are built.
class SearchPathScope
{
public:
    explicit SearchPathScope(const std::os& paths)
    {
        // Clearing first keeps paths set by earlier code out of the lookups for this list.
        clearTextureSearchPaths();
        addTextureSearchPaths(paths);
    }
    // Runs also when building a material throws, so one list's paths never reach the next.
    ~SearchPathScope() { clearTextureSearchPaths(); }
    // A copy's destructor would clear the paths while the first scope still needs them.
    SearchPathScope(const SearchPathScope&) = delete;
    SearchPathScope& operator=(const SearchPathScope&) = delete;
};

} // namespace

// The container is held by reference and must outlive the callback. A null file name is stored as
// an empty string.
KF_ObjectAnimationMaterialListCallback::KF_ObjectAnimationMaterialListCallback(KF_MemoryContainer& container,
                                                                               const char* fileName)
    : m_container(container), m_fileName(fileName ? fileName : "")
{}

void KF_ObjectAnimationMaterialListCallback::onChunk(KF_MaterialListData& materialList)
{
    SearchPathScope paths(materialList.searchPaths);
    for (const KF_MaterialData& material : materialList.materials) {
        m_container.addMaterial(material, m_fileName.c_str());
    }
}

KF_ObjectAnimationMeshCallback::KF_ObjectAnimationMeshCallback(KF_ObjectAnimation& object, const char* fileName)
    : m_object(object), m_fileName(fileName ? fileName : "")
{}

P_TriangleMeshBase* KF_ObjectAnimationMeshCallback::createMesh(P_VirtualObject* node, int primitive,
                                                               unsigned formatCode, int faceCount, int vertexCount,
                                                               const std::ov<int>* /*vertexSources*/)
{
    // formatCode is the old-style code assembled in buildNode; it is converted here because the
    // node's mesh is created from a format object.
    P_TriangleMesh* mesh =
        node->createTriangleMesh(primitive, nullptr, P_VertexFormat::constructFromOldVertexFormat(formatCode));
    mesh->allocate(faceCount, vertexCount, false);
    return mesh;
}

void KF_ObjectAnimationMeshCallback::onChunk(KF_MeshData& mesh)
{
    const KF_NodeHeaderData& header = mesh.getNodeHeader();
    const int references = mesh.hasMaterials() ? static_cast<int>(mesh.getMaterials().names.size()) : 0;
    // Owns the node until it is registered, so an exception before that point deletes it.
    std::unique_ptr<P_VirtualObject> node;
    if (mesh.hasText()) {
        // An instance repeats the geometry of a node read before it.
        const P_VirtualObject* source = m_object.findNode(mesh.getText());
        // The lookup sees only nodes registered so far, so an instance must follow its source in
        // the file.
        if (!source) {
            O_Exception::raise<KF_Exception_InvalidGeometry>(
                "KF2: Invalid Geometry: %s", O_STR("%s, mesh \"%s\": instance of \"%s\", which no node of the file has",
                                                   o_printable(m_fileName).c_str(), o_printable(header.name).c_str(),
                                                   o_printable(mesh.getText()).c_str()));
        }
        node = std::make_unique<P_VirtualObject>(*source);
    } else {
        // One primitive per material reference, but at least one: 0 or 1 references give 1
        // primitive, 3 give 3. buildNode relies on this when it indexes the materials by
        // primitive.
        node = std::make_unique<P_VirtualObject>(references >= 2 ? references : 1);
    }
    try {
        if (header.hasParent) {
            if (P_VirtualObject* parent = m_object.findNode(header.parentName)) {
                node->addTo(parent);
            }
        } else {
            node->addTo(&m_object);
        }
        node->setName(header.name.c_str());
        node->accessLocalTransform() = header.transform;
        // The transform was written through a reference, so the node has to be told that its
        // matrices are out of date.
        node->invalidateMatrices();
        // An instance already has its primitives from the copy; only its name, place and transform
        // come from this record.
        if (!mesh.hasText()) {
            buildNode(node.get(), mesh);
        }
        node->setByteOption(0, 0);
        node->setByteOption(1, 1);
        // Registration comes last, so findNode cannot return a node whose geometry is still being
        // built.
        m_object.addNode(node.get());
    } catch (...) {
        // The work lists are members and survive the exception, so they are emptied by hand.
        m_work.materials.clear();
        m_work.vertexSources.clear();
        // The node may already hang under its parent or the object, so it is taken out before the
        // unique_ptr deletes it.
        node->remove();
        throw;
    }
    node.release();
}

// Works in two passes: all material references are resolved first, then each primitive gets its
// mesh, material settings and vertex data. A missing material therefore raises before any mesh has
// been created.
void KF_ObjectAnimationMeshCallback::buildNode(P_VirtualObject* node, const KF_MeshData& mesh)
{
    MeshWork& work = m_work;
    const std::os& meshName = mesh.getNodeHeader().name;
    const int references = mesh.hasMaterials() ? static_cast<int>(mesh.getMaterials().names.size()) : 0;
    const int primitives = node->getPrimitiveCount();

    work.materials.clear();
    const KF_MemoryContainer* container = m_object.getSharedData();
    for (int r = 0; r < references; ++r) {
        const std::os& name = mesh.getMaterials().names[static_cast<std::size_t>(r)];
        // Without a shared container every reference counts as missing and raises below.
        KF_Material* material = container ? container->findMaterial(name) : nullptr;
        if (!material) {
            O_Exception::raise<KF_Exception_InvalidGeometry>(
                "KF2: Invalid Geometry: %s",
                O_STR("%s, mesh \"%s\": material \"%s\" is not in the file's material list",
                      o_printable(m_fileName).c_str(), o_printable(meshName).c_str(), o_printable(name).c_str()));
        }
        work.materials.push_back(material);
    }

    const int materialCount = mesh.getMaterialCount();
    const int faceGroups = static_cast<int>(mesh.getFaces().materialTriangleCount.size());
    for (int i = 0; i < primitives; ++i) {
        KF_Material* material = references > 0 ? work.materials[static_cast<std::size_t>(i)] : nullptr;
        // The code is a base value plus the number of coordinate sets. A transparent material with
        // two sets gives 0x70 + 2 = 0x72; a primitive without a material stays at 0x30.
        unsigned code = 0x30;
        int colourLayer = -1;
        int layers = 0;
        if (material) {
            if (material->usesWhiteMap() || material->isTransparent()) {
                code = 0x70;
            }
            if (material->usesWhiteMap()) {
                colourLayer = material->getColourIndex();
            }
            layers = material->getCoordinateSetCount();
            // Only 1 to 4 sets are added to the code. With any other count layers becomes 0, so
            // the vertex loop writes no coordinates that the format has no room for.
            if (layers >= 1 && layers <= 4) {
                code += static_cast<unsigned>(layers);
            } else {
                layers = 0;
            }
        }
        // The record may have fewer groups than the node has primitives; the extra primitives get
        // empty meshes instead of reading past the record's arrays.
        const int vertexCount = i < materialCount ? mesh.getVertexCount(i) : 0;
        const int faceCount = i < faceGroups ? mesh.getTriangleCount(i) : 0;

        work.vertexSources.clear();
        const bool sources = vertexCount > 0 && mesh.getSourceVertexCount() > 0;
        for (int j = 0; sources && j < vertexCount; ++j) {
            work.vertexSources.push_back(mesh.getSourceVertex(i, j));
        }
        // The source list is shared work space and is emptied right after the call, so an override
        // has to use or copy it before returning.
        P_TriangleMeshBase* triangles =
            createMesh(node, i, code, faceCount, vertexCount, sources ? &work.vertexSources : nullptr);
        work.vertexSources.clear();

        if (material) {
            P_PrimitiveInstance* instance = node->getPrimitiveInstance(i);
            instance->setMaterial(material->getMaterial());
            for (int j = 0; j < material->getTextureMatrixCount(); ++j) {
                instance->setTextureMatrix(material->getTextureMatrixIndex(j), material->getTextureMatrix(j));
            }
            if (material->getInstanceFlag()) {
                instance->setReceivesProjections(false);
            }
        }
        triangles->getTriangleBuffer()->setUsedCount(static_cast<unsigned>(faceCount));
        triangles->getVertexBuffer()->setUsedCount(static_cast<unsigned>(vertexCount));

        // The channels that carry coordinates for this primitive, taken in order by the textured layers of
        // every vertex.
        work.channels.clear();
        // A channel qualifies only if it covers every vertex of this primitive. The test for more
        // than zero matters for an empty primitive, where any count would satisfy the comparison
        // with vertexCount.
        for (int c = 0; c < kMaxTexCoordSets; ++c) {
            const KF_TexCoordSet& set = mesh.getTexCoordSet(c);
            if (mesh.hasTexCoordSet(c) && i < static_cast<int>(set.materialVertexCount.size()) &&
                mesh.getTexCoordCount(c, i) >= vertexCount && mesh.getTexCoordCount(c, i) > 0) {
                work.channels.push_back(c);
            }
        }
        triangles->lock();
        for (int j = 0; j < vertexCount; ++j) {
            triangles->setPosition(j, mesh.getPosition(i, j));
            triangles->setVertexNormal(j, mesh.getNormal(i, j));
            // Restarts for each vertex and advances only on textured layers. With three layers,
            // colourLayer 1 and channels 0 and 2, layer 0 reads channel 0, layer 1 gets (0, 0) and
            // layer 2 reads channel 2.
            std::size_t channel = 0;
            for (int k = 0; k < layers; ++k) {
                if (k == colourLayer) {
                    triangles->setTextureCoordinate(j, k, M_Vector2Template<float>(0.0f, 0.0f));
                } else if (channel < work.channels.size()) {
                    const KF_Vector& uv = mesh.getTexCoord(work.channels[channel++], i, j);
                    triangles->setTextureCoordinate(j, k, M_Vector2Template<float>(uv.x, uv.y));
                }
            }
            if (material && material->isTransparent()) {
                // Scales opacity to the 255 range of the vertex alpha: 0.5 becomes 127.5.
                triangles->setAlpha(j, material->getOpacity() * 255.0f);
            }
        }
        for (int f = 0; f < faceCount; ++f) {
            triangles->setTriangle(f, mesh.getIndex(i, f, 0), mesh.getIndex(i, f, 1), mesh.getIndex(i, f, 2));
        }
        triangles->unlock();
    }
    // Drops the material pointers so that none is kept past this mesh.
    work.materials.clear();
}

KF_ObjectAnimationKeyframeCallback::KF_ObjectAnimationKeyframeCallback(KF_ObjectAnimation& object, O_Script* script,
                                                                       bool withFloatKeys)
    : m_object(object), m_script(script), m_withFloatKeys(withFloatKeys)
{}

// Must be called before the chunks of each animation are read, since onChunk takes the index and
// the file name from here.
void KF_ObjectAnimationKeyframeCallback::setAnimation(int animation, const char* fileName)
{
    m_animation = animation;
    m_fileName = fileName ? fileName : "";
}

void KF_ObjectAnimationKeyframeCallback::onChunk(KF_KeyframeAnimationData& animation)
{
    auto* track = new KF_NodeKeyframes(animation, m_withFloatKeys, m_fileName.c_str());
    // The loader's own hold on the track goes on every exit path: the track lives on only in its holders.
    struct Drop
    {
        KF_NodeKeyframes* track;
        ~Drop()
        {
            // A count of 1 or less means nobody else took a hold, so the track is deleted. If the
            // object took one and the count is 2, only the loader's hold is given up.
            if (track->getHolderCount() <= 1) {
                delete track;
            } else {
                track->removeHolder();
            }
        }
    } drop{track};
    if (m_object.attachTrack(animation.header.name.c_str(), m_animation, track)) {
        return;
    }
    if (KF_ObjectKeyframeAnimationCallback* hook = getObjectKeyframeAnimationCallback()) {
        // The hook must take its own hold during this call if it wants to keep the track, because
        // drop runs on return.
        hook->onTrack(m_animation, track);
        return;
    }
    // Reached with no other holder, so drop deletes the track as the exception leaves. The script
    // serves only this message and may be null.
    O_Exception::raise<KF_Exception_AnimationTargetNotFound>(
        "KF2: Animation target not found and callback not set %s: %s",
        O_STR("%s %s, file %s", o_printable(m_script ? m_script->getScriptName() : "").c_str(),
              o_printable(m_script ? m_script->staticNesting() : "").c_str(), o_printable(m_fileName).c_str()),
        O_STR("Target name \"%s\"", o_printable(animation.header.name).c_str()));
}

} // namespace KF2
