#pragma once

// One page of the graphic novel: a small keyframe-animated scene read from its page definition, seen through the
// camera its file carries, with the messages sent when it starts and when the player leaves the novel from it,
// and the player's progress on it (found, read, available). Its files are read only when the page or one of its
// neighbours is about to be shown. Main thread only.

#include "kf2/KF_FileReader.h"
#include "kf2/KF_Material.h"
#include "kf2/KF_ObjectAnimation.h"
#include "kf2/KF_Texture.h"

#include "M_Matrix4x3Template.h"
#include "O_String.h"

#include <memory>

class O_MemoryFile;
class P_Camera;
class P_Scene;
class X_Message;
class X_MessageNameTable;
class X_SharedDBGraphicNovelPage;

class Duskfall_GraphicNovelPage
{
public:
    static constexpr unsigned kStateChunk = 0;
    static constexpr unsigned kStateVersion = 1;

    // Keeps the camera chunk of the page's file.
    class CameraCallback final : public KF2::KF_CameraCallback
    {
    public:
        void onChunk(KF2::KF_CameraData& camera) override;

        M_Matrix4x3Template<float> transform;
        float frontPlane = 1.0f;
        float backPlane = 1000.0f;
        float fieldOfView = 1.0f;
    };
    // Page pictures are never shrunk by the texture-detail setting.
    class TextureCallback final : public KF2::KF_TextureCallback
    {
    public:
        void onTexture(P_Map* map, const KF2::KF_TextureInfo* info) override;
    };
    // Page materials take their alpha and colour from the vertices, so that the fade reaches them.
    class MaterialCallback final : public KF2::KF_MaterialCallback
    {
    public:
        void onMaterial(P_Material* material, const KF2::KF_MaterialData* data) override;
        void onLayerCounts(int* layerCount, int* coordinateSetCount, const KF2::KF_MaterialData* data) override;
    };
    // Tracks of nodes the page lacks are dropped.
    class IgnoreAnimation final : public KF2::KF_ObjectKeyframeAnimationCallback
    {
    public:
        void onTrack(int animation, KF2::KF_NodeKeyframes* track) override;
    };

    // The definition, the scene and the names are observed and outlive the page. The definition's message lines
    // are parsed now: a bad line throws X_MessageException_General naming it.
    Duskfall_GraphicNovelPage(const X_SharedDBGraphicNovelPage& definition, P_Scene* scene,
                              const X_MessageNameTable& names);
    virtual ~Duskfall_GraphicNovelPage();
    Duskfall_GraphicNovelPage(const Duskfall_GraphicNovelPage&) = delete;
    Duskfall_GraphicNovelPage& operator=(const Duskfall_GraphicNovelPage&) = delete;

    // The fade-out of every page's fade mesh after its animation, and that mesh's name (matched regardless of
    // case; empty for none). Set by the mode's configuration.
    static void setPageFadeOutTime(float seconds);
    static float getPageFadeOutTime();
    static void setPageFadeMeshName(const std::os& name);
    static const std::os& getPageFadeMeshName();

    // Reads the page's files unless they are read. Throws the script's, the file layer's and the keyframe
    // library's exceptions, naming the file; the keyframe hooks and the current directory are then as before.
    void loadAnimation();
    // Loads, copies the page's camera into camera and puts the page's scene into the mode's.
    void setupCamera(P_Camera& camera);
    // Sends the start messages and rewinds.
    void restart();
    void sendEndMessages();
    bool isAnimating();
    // Far enough past the end that every fade is over.
    void setEndState();
    // Takes the scene out of the mode's (at its end state); with unload its data go too.
    void stop(bool unload);
    // Moves the clock by dt seconds and sets the nodes' alpha from their tracks; the fade mesh's also fades
    // with the mode (modeFade) and after the animation.
    void advance(float dt, float modeFade);

    void save(O_MemoryFile& file) const;
    // The flags and the clock of another page of the same definition.
    void copyProgress(const Duskfall_GraphicNovelPage& other);
    // Throws Duskfall_GraphicNovelModeException_Version naming the file for a chunk of another version, cut short or
    // with a time outside X_SavedNumbers::kAnywhere (naming its byte); the page is then unchanged.
    void load(O_MemoryFile& file);

    const X_SharedDBGraphicNovelPage& getDefinition() const { return m_definition; }
    bool isFound() const { return m_found; }
    bool isRead() const { return m_read; }
    bool isAvailable() const { return m_available; }
    bool isSelectable() const { return m_found && m_available; }
    void setFound(bool on) { m_found = on; }
    void setRead(bool on) { m_read = on; }
    void setAvailable(bool on) { m_available = on; }
    bool isLoaded() const { return m_loaded; }
    bool isInScene() const;
    float getTime() const { return m_time; }
    // Length of animation 0; 0 without one.
    float getLength();
    const CameraCallback& getCamera() const { return m_camera; }
    KF2::KF_ObjectAnimation& getObject() { return *m_object; }

private:
    void releaseMessages();

    const X_SharedDBGraphicNovelPage& m_definition;
    std::ov<X_Message*> m_startMessages;
    std::ov<X_Message*> m_endMessages;
    bool m_found = false;
    bool m_read = false;
    bool m_available = true;
    std::unique_ptr<KF2::KF_ObjectAnimation> m_object;
    CameraCallback m_camera;
    float m_time = 0.0f;
    P_Scene* m_scene;
    bool m_loaded = false;

    // Class-wide, as the setters say: one fade for every page of the mode.
    static inline float sm_pageFadeOutTime = 0.0f;
    static inline std::os sm_pageFadeMeshName;
};
