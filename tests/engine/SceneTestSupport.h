/*
 * Supplies scene tests with ready cubes and materials, and reads back from the recording log which
 * objects were rendered and in what order. A test builds the material first and keeps it, because
 * the cube's mesh takes only a raw pointer.
 */
#pragma once

// Builders shared by the scene tests: cubes with a material, and the calls of one render.

#include "P_Camera.h"
#include "P_Material.h"
#include "P_Primitive.h"
#include "P_Scene.h"
#include "P_VirtualObject.h"
#include "tests/engine/EngineTestSupport.h"

#include <memory>
#include <string>
#include <vector>

// A cube of side 2 around its origin: 8 vertices, 12 triangles.
inline std::unique_ptr<P_VirtualObject> makeCube(const char* name, P_Material* material, float x, float y, float z)
{
    auto cube = std::make_unique<P_VirtualObject>(1);
    cube->setName(name);
    P_TriangleMesh* mesh = cube->createTriangleMesh(0, material, P_VertexFormat(0x31));
    mesh->allocate(12, 8, false);
    mesh->lock();
    for (int i = 0; i < 8; ++i) {
        // The bits of i choose the signs of x, y and z: vertex 5 (binary 101) lies at (1, -1, 1).
        mesh->setPosition(i, {(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f});
    }
    // Each pair of triangles covers one face, in the order z = -1, z = 1, y = -1, y = 1, x = -1, x
    // = 1, all wound the same way.
    static const int kFaces[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                                      {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
    for (int t = 0; t < 12; ++t) {
        mesh->setTriangle(t, kFaces[t][0], kFaces[t][1], kFaces[t][2]);
    }
    mesh->unlock();
    cube->setPosition(x, y, z);
    cube->calculateBoundingVolumes();
    return cube;
}

inline std::unique_ptr<P_Material> makeMaterial(P_MaterialDefinitions::BLENDING_MODE blending, int sortPriority = 0)
{
    auto material = std::make_unique<P_Material>();
    // The blending mode travels in a texture layer, so an opaque material gets only the shading
    // layer.
    if (blending != P_MaterialDefinitions::BLEND_OPAQUE) {
        material->init(1, 1);
        material->addTextureLayer(0, 0, blending, P_MaterialDefinitions::FILTER_DEFAULT,
                                  P_MaterialDefinitions::ADDRESS_WRAP);
    }
    material->addShadingLayer(P_MaterialDefinitions::SHADING_DIFFUSE_COPY, false);
    material->setSortPriority(sortPriority);
    return material;
}

// The names of the objects rendered, in order.
inline std::vector<std::string> renderedNames(const RecordingLog& log)
{
    std::vector<std::string> names;
    for (const RecordedCall* call : log.all("render")) {
        names.push_back(call->text);
    }
    return names;
}
