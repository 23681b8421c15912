#pragma once

// The skin data of a skinned object (a ".SKD" file of one chunk 0x10014): for every vertex of every skin
// object, the bones that move it and their weights, with the names of the skin objects and of the bones in
// the order of the skin object's and the skeleton's nodes. Vertex v of object o is vertex
// getFirstVertex(o) + v of the flat arrays; its influences are consecutive.

#include "O_String.h"

class O_MemoryFile;

namespace KF2 {

class KF_SkinData
{
public:
    // Bone and vertex indices at or above this are refused: far beyond what a skin can draw, and they size
    // the arrays.
    static constexpr int kIndexLimit = 1 << 20;

    KF_SkinData() = default;
    // Reads the file (load); throws as load does.
    explicit KF_SkinData(const char* fileName);

    // Replaces the record by the file's skin data. Failures leave the record cleared: the memory file's
    // exceptions for a file that cannot be read, a missing chunk or a short one; KF_Exception_InvalidGeometry
    // naming the file for counts that do not add up and indices out of range.
    void load(const char* fileName);
    // Reads chunk 0x10014 at the file's position; failures as load.
    void read(O_MemoryFile& f);
    void clear();

    bool isLoaded() const { return m_loaded; }
    // True when read from a chunk of version 1 or above (and when empty).
    bool isMultiObjectLayout() const { return m_multiObject; }

    int getSkinObjectCount() const { return static_cast<int>(m_firstVertex.size()); }
    int getVertexCount(int object) const { return m_vertexCount[static_cast<std::size_t>(object)]; }
    int getFirstVertex(int object) const { return m_firstVertex[static_cast<std::size_t>(object)]; }
    // Callers keep object and vertex inside the counts.
    int getInfluenceCount(int object, int vertex) const { return m_influenceCount[flat(object, vertex)]; }
    int getBoneIndex(int object, int vertex, int k) const { return m_boneIndex[influence(object, vertex, k)]; }
    float getWeight(int object, int vertex, int k) const { return m_weight[influence(object, vertex, k)]; }

    int getSkinObjectNameCount() const { return static_cast<int>(m_objectNames.size()); }
    int getBoneCount() const { return static_cast<int>(m_boneNames.size()); }
    const std::os& getSkinObjectName(int i) const { return m_objectNames[static_cast<std::size_t>(i)]; }
    const std::os& getBoneName(int i) const { return m_boneNames[static_cast<std::size_t>(i)]; }

private:
    std::size_t flat(int object, int vertex) const
    {
        return static_cast<std::size_t>(m_firstVertex[static_cast<std::size_t>(object)] + vertex);
    }
    std::size_t influence(int object, int vertex, int k) const
    {
        return static_cast<std::size_t>(m_firstInfluence[flat(object, vertex)] + k);
    }
    void readMultiObject(O_MemoryFile& f);
    void readSingleObject(O_MemoryFile& f);
    void readNames(O_MemoryFile& f);
    void checkBones(const char* fileName) const;

    bool m_loaded = false;
    std::ov<std::os> m_objectNames;
    std::ov<std::os> m_boneNames;
    std::ov<int> m_firstVertex;
    std::ov<int> m_vertexCount;
    std::ov<int> m_influenceCount;
    std::ov<int> m_firstInfluence;
    std::ov<int> m_boneIndex;
    std::ov<float> m_weight;
    bool m_multiObject = true;
};

} // namespace KF2
