#pragma once

// Keyframe materials: an engine material set up from a material record of a keyframe file (colours, up to
// three textured layers, a flat-colour layer, shading and specular layers, fog, culling, transparency) with
// the frame lists of its textured layers, so that animated textures switch frame by frame. Equal records are
// built once: later equal materials get a copy of the engine material already built. Copies share the engine
// material unless one of its textures is animated. The material cache, the white map of the flat-colour
// layers and the material hook are module-wide (main thread only).

#include "kf2/KF_Texture.h"

#include "M_Matrix4Template.h"
#include "M_Vector4Template.h"
#include "O_String.h"

#include <map>

class P_Material;

namespace KF2 {

class KF_MaterialData;

// Lets the game adjust every material it loads (weapons, graphic-novel pages).
class KF_MaterialCallback
{
public:
    virtual ~KF_MaterialCallback() = default;
    // After the material is set up, before it is validated.
    virtual void onMaterial(P_Material* material, const KF_MaterialData* data) = 0;
    // Before the layer list starts; may change the texture-layer and coordinate-set counts.
    virtual void onLayerCounts(int* layerCount, int* coordinateSetCount, const KF_MaterialData* data) = 0;
};

// One global hook for the loads that follow; while one is installed equal materials are not shared.
void setMaterialCallback(KF_MaterialCallback* callback);
KF_MaterialCallback* getMaterialCallback();

// Engine materials the cache keeps for sharing; empty once no keyframe material is left.
int getMaterialCacheSize();
// Materials that use the shared white map; the map exists while this is above 0.
int getWhiteMapUserCount();
P_Map* getWhiteMap();

class KF_Material
{
public:
    // The textured layers, by kind.
    static constexpr int kLayerBase = 0;
    static constexpr int kLayerReflection = 1;
    static constexpr int kLayerDetail = 2;
    static constexpr int kLayerKinds = 3;

    KF_Material() = default;
    // fileName is for error texts. Throws KF_Exception_InvalidMaterial for blend or filter codes outside
    // their tables, the texture and engine exceptions of its maps; a failing build leaves it released.
    explicit KF_Material(const KF_MaterialData& data, const char* fileName = "");
    KF_Material(const KF_Material& other);
    KF_Material& operator=(const KF_Material& other);
    ~KF_Material();

    void build(const KF_MaterialData& data, const char* fileName = "");
    void release();

    P_Material* getMaterial() const { return m_material; }
    const std::os& getName() const { return m_name; }
    // Materials sharing the engine material and frame lists; 0 when this one owns its own.
    int getShareCount() const { return m_shareCount ? *m_shareCount : 0; }

    // The texture transformations the mesh builder applies, in registration order, by coordinate set.
    int getTextureMatrixCount() const { return static_cast<int>(m_matrixIndices.size()); }
    int getTextureMatrixIndex(int i) const { return m_matrixIndices[i]; }
    const M_Matrix4Template<float>& getTextureMatrix(int i) const { return m_matrices[i]; }

    bool usesWhiteMap() const { return m_usesWhiteMap; }
    // Coordinate set of the flat-colour layer, -1 without one.
    int getColourIndex() const { return m_colourIndex; }
    const M_Vector4Template<float>& getColour() const { return m_colour; }
    bool isTransparent() const { return m_transparent; }
    float getOpacity() const { return m_opacity; }
    bool hasSpecular() const { return m_specular; }
    // The primitive instances drawn with the material do not receive projected decals and shadows.
    bool getInstanceFlag() const { return m_instanceFlag; }
    // Texture-coordinate sets a vertex drawn with the material carries.
    int getCoordinateSetCount() const;

    // Per textured layer (kind 0 base, 1 reflection, 2 detail): its engine texture slot (-1 without one)
    // and frame list (null without one).
    int getLayerIndex(int kind) const { return m_layers[kind].index; }
    const KF_TextureFrames* getLayerFrames(int kind) const { return m_layers[kind].frames; }
    int getLayerFrameCount(int kind) const;
    float getLayerFrameRate(int kind) const;
    // Frame count / frame rate in seconds; 0 without a list.
    float getLayerLength(int kind) const;
    // Rounded to the nearest integer, halves to the even one.
    void setLayerFrameRate(int kind, float rate);
    // Shows frame trunc(rate x time); false without a list.
    bool setLayerTime(int kind, float time);
    // Shows the frame rounded to the nearest integer, halves to the even one; false without a list.
    bool setLayerFrame(int kind, float frame);
    std::os getLayerTextureName(int kind, int frame) const;
    // Every frame of the three lists.
    void addToTextureMemory();

private:
    struct Layer
    {
        int index = -1;
        KF_TextureFrames* frames = nullptr; // owned, or shared with the materials counted in m_shareCount
    };
    struct Builder;

    void showFrame(int kind, int frame);
    void registerMatrix(int coordinateSet, const M_Matrix4Template<float>& matrix);

    bool m_loaded = false;
    std::os m_name;
    P_Material* m_material = nullptr; // owned, or shared with the materials counted in m_shareCount
    int* m_shareCount = nullptr;
    bool m_specular = false;
    std::map<int, M_Matrix4Template<float>> m_matrixByIndex;
    std::ov<int> m_matrixIndices;
    std::ov<M_Matrix4Template<float>> m_matrices;
    Layer m_layers[kLayerKinds];
    int m_colourIndex = -1;
    bool m_usesWhiteMap = false;
    M_Vector4Template<float> m_colour{0.0f, 0.0f, 0.0f, 0.0f};
    bool m_transparent = false;
    bool m_instanceFlag = false;
    float m_opacity = 0.0f;
};

} // namespace KF2
