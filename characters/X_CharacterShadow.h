#pragma once

// The shadow drawn under a character: a small mesh laid every frame on the level geometry under it (the
// geometry within a box about the shadow, cut to the box, textured with the shadow picture projected along the
// shadow's up axis and faded with the height difference). It is an engine object holding that mesh and, at the
// same time, a sphere in the rooms, so that the rooms draw it where it lies.
//
// Class-wide: the picture, the material, the radius and whether the shadows turn with their characters, set by
// the game mode for the whole run (one shadow under the whole character, or one under each foot). Each shadow
// keeps its builders' scratch storage, since every shadow is rebuilt every frame. Main thread only.

#include "runtime/X_LevelRuntimeShapes.h"

#include "O_String.h"
#include "P_VirtualObject.h"

#include <memory>
#include <vector>

class P_Map;
class P_Material;
class P_TriangleMesh;
class X_LevelDBImportBSP;

class X_CharacterShadow final : public P_VirtualObject, public X_LevelRuntimeSphereObjectBase
{
public:
    using V3 = X_LevelRuntimeObjectBase::V3;
    using M3 = X_LevelRuntimeObjectBase::M3;
    using M43 = X_LevelRuntimeObjectBase::M43;

    // What the class was last given.
    struct Settings
    {
        std::os texture;
        std::os alphaTexture;
        float radius = 0.0f;
        bool characterOriented = false;
    };

    // Loads the picture pair as the map "character shadow" and builds the material every shadow draws with;
    // replaces what an earlier call built. A radius not above 0 is refused with
    // X_CharacterException_ShadowRadius naming radiusKey; a picture that does not load passes the graphics
    // library's error on. Either way the class is left without shadows set.
    static void initClass(const std::os& texture, const std::os& alphaTexture, float radius, bool characterOriented,
                          const char* radiusKey = "shadow radius");
    // Frees the map and the material. Shadows still alive lose their meshes first, so nothing draws with what
    // was freed. Harmless when nothing was set.
    static void deinitClass();
    static bool isInitialised();
    static const Settings& getSettings();
    static bool isCharacterOriented();
    static P_Map* getMap();
    static P_Material* getMaterial();
    static int getLiveCount();

    // A sphere of the class radius holding one empty growable mesh, in no room. Throws what the mesh's creation
    // throws, released.
    X_CharacterShadow();
    ~X_CharacterShadow() override;
    X_CharacterShadow(const X_CharacterShadow&) = delete;
    X_CharacterShadow& operator=(const X_CharacterShadow&) = delete;

    void createMesh();
    void release();
    // Empties the mesh and takes the shadow out of the rooms until it is built again.
    void hide();
    // Placed in the room at the transform (rows x, up, z and origin in the room's frame), the mesh rebuilt from
    // the room geometry and the shown objects' geometry within reach. Nothing without a mesh.
    void build(X_LevelRuntimeRoom* room, const M43& transform);
    // Appends the shadow cast on one geometry: M carries the shadow's frame into the geometry's; engineObject
    // holds the triangles its collision tree indexes (null: none are read). The shadow must be in a room.
    void addGeometry(const M43& M, X_LevelDBImportBSP* geometry, P_VirtualObject* engineObject, const V3& offset);

    P_TriangleMesh* getShadowMesh() const { return m_triangleMesh; }
    bool isMeshCreated() const { return m_meshCreated; }

    // The engine object, placed at the sphere, while it holds the mesh; none otherwise.
    P_BaseObject* getEngineObject(bool lastUse) override;
    int getClassID() const override;

    // The mesh grows by this many triangles of headroom at a time.
    static constexpr int kTriangleHeadroom = 50;
    static constexpr int kInitialTriangles = 50;
    static constexpr int kInitialVertices = 100;
    static constexpr int kFlags = kNoCollisionClasses;

private:
    // The class-wide picture, material and settings, and every shadow alive: made on first use, owned by the
    // class for the program's life (the game mode sets them up once a run).
    struct ShadowClass;
    static ShadowClass& shadowClass();
    struct BuildScratch;

    P_TriangleMesh* m_triangleMesh = nullptr;
    bool m_meshCreated = false;
    // The builders' lists, made at the first build and kept between frames.
    std::unique_ptr<BuildScratch> m_scratch;
};
