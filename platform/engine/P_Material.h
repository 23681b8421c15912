#pragma once

// A material: an ordered list of layers (textures and vertex-colour operations, each blended with what is
// below), its texture maps, colours and states. validate() has the initialised render driver compile it into
// passes; P_DriverException_Failed tells that the driver cannot draw it. A material observes its maps (it does
// not own them) and owns what the driver made for it. Every material is on one global list.

#include "P_LayerArray.h"
#include "P_MaterialDefinitions.h"
#include "P_MaterialInfo.h"
#include "P_VertexFormat.h"

#include "G_Color.h"

#include <memory>
#include <string>

class P_DeviceDependentPixelShader;
class P_DeviceDependentVertexShader;
class P_DeviceMaterialInfo;
class P_Driver;
class P_Map;
class P_Material;

// Called with the material around a material switch while drawing; no material of ours has one.
class P_MaterialSwitchObject
{
public:
    virtual ~P_MaterialSwitchObject() = default;
    virtual void switchMaterial(P_Material* material) = 0;
};

class P_Material : public P_MaterialDefinitions
{
public:
    static constexpr int kTextureSlots = 8;

    P_Material();
    // An independent copy: layers, texture slots, colours and states; the driver's part is made anew when the
    // copy is validated.
    P_Material(const P_Material& other);
    P_Material& operator=(const P_Material&) = delete;
    ~P_Material() override;

    // Compiles the material for the initialised driver, which must have a display mode open. Throws
    // P_DriverException_Failed when the driver cannot draw it (or there is no display mode).
    virtual void validate();
    // True until validated for the initialised driver, and again after a layer change.
    bool needsValidation() const;

    // Starts the layer list afresh; texture slots named later must be below textureCount. coordinateSetCount
    // is the number of sets the vertices carry (getMappingCount).
    void init(int textureCount, int coordinateSetCount);
    int getTextureCount() const { return m_textureCount; }
    // The layer word is composed exactly from the arguments (a zero filter takes the default filter). Throws
    // P_DriverException_Failed for a slot beyond the count given to init or a set outside 0..7; a set at or
    // above init's count is kept in the word as given.
    void addTextureLayer(int textureIndex, int coordinateSet, BLENDING_MODE blending, FILTER_MODE filter,
                         TEXTURE_ADDRESS_MODE addressMode);
    // A vertex-colour operation. With onLayerBelow it works on the layer added last, whose word takes the
    // operation: a blended texture keeps its vertex colour that way, since nothing may join a vertex-alpha layer's
    // pass after it. Without it, or when there is no such layer (none yet, the fog layer, or one that already has
    // an operation of that kind), it is a layer of its own.
    void addShadingLayer(SHADING_MODE mode, bool onLayerBelow);
    void addFogLayer();
    const P_LayerArray& getLayerArray() const { return m_layers; }

    // Shaders in the device's assembly language, made at the material's next validation (which throws
    // P_DriverException_Failed when the driver cannot assemble or make one); an empty source takes the shader
    // away. The vertex shader reads vertices of `format`, one register each for the position, blend weights and
    // indices, normal, colours, texture sets and shader vectors, in that order.
    void setVertexShaderSource(const char* source, P_VertexFormat format);
    void setPixelShaderSource(const char* source);

    // Any time, also after validation. Throws P_DriverException_Failed for a slot outside 0..7.
    void setTexture(int slot, P_Map* map);
    P_Map* getTexture(int slot) const;

    void setAlphaSource(int source) { m_alphaSource = source; }
    void setDiffuseSource(int source) { m_diffuseSource = source; }
    void setVertexNormalSource(int source) { m_vertexNormalSource = source; }
    // Bits 0-1 ambient, 2-3 diffuse, 4-5 specular, 6-7 emissive; each 0 material, 1 colour 1, 2 colour 2.
    void setLightingColorSource(int source);
    int getAlphaSource() const { return m_alphaSource; }
    int getDiffuseSource() const { return m_diffuseSource; }
    int getVertexNormalSource() const { return m_vertexNormalSource; }
    int getLightingColorSource() const { return m_lightingColorSource; }

    void enableLighting(bool on);
    void disableLighting() { enableLighting(false); }
    void enableSpecular(bool on);
    void enableFogging(bool on);
    bool isLightingEnabled() const { return m_lighting; }
    bool isSpecularEnabled() const { return m_specular; }
    bool isFoggingEnabled() const { return m_info.m_fog; }

    // Colours on 0..255.
    void setAmbientColor(const G_FColor& c);
    void setAmbientColor(float r, float g, float b, float a) { setAmbientColor(G_FColor(r, g, b, a)); }
    void setDiffuseColor(const G_FColor& c);
    void setDiffuseColor(float r, float g, float b, float a) { setDiffuseColor(G_FColor(r, g, b, a)); }
    void setSpecularColor(const G_FColor& c);
    void setSpecularColor(float r, float g, float b, float a) { setSpecularColor(G_FColor(r, g, b, a)); }
    void setEmissiveColor(const G_FColor& c);
    void setEmissiveColor(float r, float g, float b, float a) { setEmissiveColor(G_FColor(r, g, b, a)); }
    void setSpecularExponent(float exponent);
    void setFogColor(const G_FColor& c);
    const G_FColor& getAmbientColor() const { return m_ambient; }
    const G_FColor& getDiffuseColor() const { return m_diffuse; }
    const G_FColor& getSpecularColor() const { return m_specularColor; }
    const G_FColor& getEmissiveColor() const { return m_emissive; }
    const G_FColor& getFogColor() const { return m_fogColor; }
    float getSpecularExponent() const { return m_specularExponent; }

    void enableAlphaTest(bool on);
    void setAlphaReference(int reference);
    void forceBlendingOff();
    int getAlphaReference() const { return m_alphaReference; }
    bool isAlphaTestEnabled() const { return m_info.m_alphaTest; }

    // 0 no test, no write; 1 test only; 2 write only; 3 test and write (the default).
    void setDepthBufferMode(int mode);
    int getDepthBufferMode() const { return m_depthBufferMode; }
    void setDetailOffset(float offset); // depth bias
    float getDetailOffset() const { return m_detailOffset; }
    void setSortPriority(int priority); // order among sorted instances, ascending
    int getSortPriority() const { return m_sortPriority; }
    void setBackfaceCullingMode(int mode); // 0 none, 1 and 2 the two windings
    int getBackfaceCullingMode() const { return m_backfaceCulling; }

    void setTextureCoordinateSource(int set, int source);
    void enableTextureTransformation(int set, bool on);
    void enableTextureProjection(int set, bool on);

    // Texture-coordinate sets the vertices need.
    int getMappingCount() const;
    // The first layer blends nothing (or blending is forced off).
    bool isOpaque() const;

    // What the render driver reads while drawing.
    std::uint32_t getFactor() const { return m_factor; } // texture factor colour, 0xAARRGGBB
    int getFogSource() const;                            // 2 linear, 3 exp, 4 exp2; 0 none
    float getTesselation() const { return 1.0f; }        // 1.0: no N-patch tessellation
    int getPipelineTextureCoordinateCount() const { return getMappingCount(); }
    P_VertexFormat getPipelineVertexFormat() const;
    P_MaterialSwitchObject* getMaterialSwitchObjectBefore() const { return nullptr; }
    P_MaterialSwitchObject* getMaterialSwitchObjectAfter() const { return nullptr; }
    bool isChanged() const { return m_changed; }
    void clearChanged() { m_changed = false; }
    P_MaterialInfo* getMaterialInfo() { return &m_info; }
    const P_MaterialInfo* getMaterialInfo() const { return &m_info; }
    P_DeviceMaterialInfo* getDeviceMaterialInfo() const { return m_deviceInfo.get(); }
    P_DeviceDependentVertexShader* getDeviceVertexShader() const { return m_vertexShader.get(); }
    P_DeviceDependentPixelShader* getDevicePixelShader() const { return m_pixelShader.get(); }

    static FILTER_MODE getDefaultFilter() { return sm_defaultFilter; }
    static void setDefaultFilter(FILTER_MODE filter) { sm_defaultFilter = filter; }
    // Defaults for materials created later.
    static void setDefaultFogSource(int source) { sm_defaultFogSource = source; }
    static void setDefaultFogEnable(bool on) { sm_defaultFogEnable = on; }
    static void setDefaultFogColor(const G_FColor& c) { sm_defaultFogColor = c; }
    // Switches fog of every material on or off while drawing (the sky pass, the end of camera scenes).
    static void setRuntimeFogEnable(bool on) { sm_runtimeFogEnable = on; }
    static bool getRuntimeFogEnable() { return sm_runtimeFogEnable; }

    static P_Material* getFirstMaterial();
    static P_Material* getNextMaterial(const P_Material* material);

    // Deletes what driver made for every material; they must be validated again.
    static void deleteDeviceDependentAll(P_Driver* driver);

private:
    void link();
    void changed() { m_changed = true; }

    P_LayerArray m_layers;
    P_MaterialInfo m_info;
    P_Map* m_textures[kTextureSlots] = {};
    int m_textureCount = kTextureSlots;
    int m_coordinateSetCount = -1; // -1 until init: the sets the layers name
    bool m_layersChanged = true;

    int m_alphaSource = 0;
    int m_diffuseSource = 0;
    int m_vertexNormalSource = 0;
    int m_lightingColorSource = 0;
    bool m_lighting = false;
    bool m_specular = false;
    int m_fogSource;
    G_FColor m_ambient{255.0f, 255.0f, 255.0f, 255.0f};
    G_FColor m_diffuse{255.0f, 255.0f, 255.0f, 255.0f};
    G_FColor m_specularColor{0.0f, 0.0f, 0.0f, 255.0f};
    G_FColor m_emissive{0.0f, 0.0f, 0.0f, 255.0f};
    G_FColor m_fogColor;
    float m_specularExponent = 0.0f;
    int m_alphaReference = 0;
    int m_depthBufferMode = 3;
    float m_detailOffset = 0.0f;
    int m_sortPriority = 0;
    int m_backfaceCulling = 1;
    std::uint32_t m_factor = 0xFFFFFFFF;
    bool m_changed = true;

    std::string m_vertexShaderSource;
    P_VertexFormat m_vertexShaderFormat;
    std::string m_pixelShaderSource;

    std::unique_ptr<P_DeviceMaterialInfo> m_deviceInfo;
    std::unique_ptr<P_DeviceDependentVertexShader> m_vertexShader;
    std::unique_ptr<P_DeviceDependentPixelShader> m_pixelShader;
    P_Driver* m_deviceInfoOwner = nullptr; // the driver that made m_deviceInfo

    P_Material* m_previous = nullptr;
    P_Material* m_next = nullptr;

    static FILTER_MODE sm_defaultFilter;
    static int sm_defaultFogSource;
    static bool sm_defaultFogEnable;
    static bool sm_runtimeFogEnable;
    static G_FColor sm_defaultFogColor;
};
