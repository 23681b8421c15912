#pragma once

// The node header of every node chunk of a keyframe file (chunk 0x10000) and the camera chunk built on it
// (0x10001). Mesh chunks, camera handlers and the object loaders read a node's name, parent and local
// transform from here.

#include "M_Matrix4x3Template.h"
#include "O_String.h"

class O_MemoryFile;

namespace KF2 {

constexpr unsigned kChunkNodeHeader = 0x10000;
constexpr unsigned kChunkCamera = 0x10001;

class KF_NodeHeaderData
{
public:
    // Opens chunk 0x10000 at the file's position, reads it and continues behind its end. Short reads and a
    // wrong identifier throw the memory file's exceptions.
    void read(O_MemoryFile& f);
    // Empty names, identity rotation, zero translation, no parent.
    void clear();

    std::os name;
    std::os parentName;
    // Local transform: three rotation rows, then the translation.
    M_Matrix4x3Template<float> transform;
    bool hasParent = false;
    // Stored from chunk version 1 on; nothing else reads it.
    std::os extraName;
};

class KF_CameraData
{
public:
    // Opens chunk 0x10001: the node header, then field of view, front and back plane.
    void read(O_MemoryFile& f);

    KF_NodeHeaderData header;
    float fieldOfView = 0.0f;
    float frontPlane = 0.0f;
    float backPlane = 0.0f;
};

} // namespace KF2
