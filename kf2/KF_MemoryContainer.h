#pragma once

// The materials one keyframe object loaded from its file: in file order, by name, and grouped into texture
// animations (every animated texture layer of every material under the name of its map, so that one name
// drives them together). The object owns its container; a clone gets a deep copy and its nodes are pointed
// at the copies (rebindMaterials), so that every instance animates its textures alone.

#include "O_String.h"

#include <map>
#include <memory>
#include <utility>

class P_Material;
class P_PrimitiveInstance;
class P_VirtualObject;

namespace KF2 {

class KF_Material;
class KF_MaterialData;

class KF_MemoryContainer
{
public:
    KF_MemoryContainer();
    KF_MemoryContainer(const KF_MemoryContainer& source);
    KF_MemoryContainer& operator=(const KF_MemoryContainer&) = delete;
    ~KF_MemoryContainer();

    // Deletes the materials and entries (when valid) and empties the indexes.
    void release();
    // Empties the indexes without deleting anything; the container is then no longer valid.
    void clearIndexes();
    // release, then valid and empty.
    void reset();
    // A deep copy of the source's materials, entered and grouped as addMaterial does. A failing copy leaves
    // this container released.
    void assign(const KF_MemoryContainer& source);
    bool isValid() const { return m_valid; }

    // Builds the material and files it (fileName is for error texts). A second material of an existing name
    // is kept in order but findMaterial answers the first.
    KF_Material* addMaterial(const KF_MaterialData& data, const char* fileName = "");
    // Exact, case-sensitive name; null when there is none.
    KF_Material* findMaterial(const std::os& name) const;
    int getMaterialCount() const { return static_cast<int>(m_materials.size()); }
    KF_Material* getMaterial(int index) const { return m_materials[index].get(); }

    // Points each primitive instance of the node from the previous container's engine material to this
    // container's material of the same name. An instance whose material is not the previous container's
    // keeps it. A name this container lacks throws KF_Exception_InvalidGeometry before anything is changed.
    void rebindMaterials(P_VirtualObject* node, const KF_MemoryContainer* previous);
    // Throws what rebindMaterials would throw for the node, and changes nothing.
    void checkRebind(P_VirtualObject* node, const KF_MemoryContainer* previous) const;
    void addTexturesToTextureMemory();

    // Texture animations by name (case-sensitive); unknown names and entries answer false or 0.
    bool hasTextureAnimation(const std::os& name) const;
    bool hasTextureAnimationEntry(const std::os& name, int entry) const;
    int getTextureAnimationCount() const { return static_cast<int>(m_groups.size()); }
    int getTextureAnimationEntryCount(const std::os& name) const;
    int getTextureAnimationFrameCount(const std::os& name, int entry) const;
    // Seconds.
    float getTextureAnimationLength(const std::os& name, int entry) const;
    float getTextureAnimationFrameRate(const std::os& name, int entry) const;
    // Rounded to the nearest integer, halves to the even one.
    void setTextureAnimationFrameRate(const std::os& name, int entry, float rate);
    // Every entry shows frame trunc(rate x time); true when the name is known and an entry has its layer.
    bool setTextureAnimationTime(const std::os& name, float time);
    // Every entry shows the frame rounded to the nearest integer, halves to the even one.
    bool setTextureAnimationFrame(const std::os& name, float frame);

    // One animated layer: the material and its layer kind (0 base, 1 reflection, 2 detail).
    struct Entry
    {
        KF_Material* material = nullptr;
        int channel = 0;
    };
    // The group of a name in entry order; null for an unknown name.
    const std::ov<std::unique_ptr<Entry>>* getTextureAnimationGroup(const std::os& name) const;

private:
    using Rebinding = std::ov<std::pair<P_PrimitiveInstance*, P_Material*>>;
    Rebinding planRebind(P_VirtualObject* node, const KF_MemoryContainer* previous) const;
    void enter(std::unique_ptr<KF_Material> material);
    const Entry* entryOf(const std::os& name, int entry) const;

    bool m_valid = false;
    std::map<std::os, KF_Material*> m_materialsByName;
    std::ov<std::unique_ptr<KF_Material>> m_materials;
    std::map<std::os, int> m_textureAnimationsByName;
    std::ov<std::ov<std::unique_ptr<Entry>>> m_groups;
};

} // namespace KF2
