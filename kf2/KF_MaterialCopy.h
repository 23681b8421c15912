#pragma once

// Copies of engine materials for the pictures and keyframe objects that share a prototype: each copy holds its
// own textures and states, so a change to one never reaches the others.

#include <memory>

class P_Material;

// A new material copy-constructed from the prototype. Throws O_MemoryException_Allocation.
std::unique_ptr<P_Material> newMaterialCopy(const P_Material& prototype);
