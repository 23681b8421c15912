#pragma once

// The animated textures of a character's skin (a face that blinks, a texture that shows damage): scripts switch
// one to a frame with C_AnimateTexture, for good or for some seconds, addressing it by the group the skin gives
// it. Every character holds one; it is filled from the skin while the character has its mesh and hands changed
// frames to the mesh once per frame. Main thread only.

#include "O_Exception.h"
#include "O_String.h"

#include <map>

class X_CharacterMessage_AnimateTexture;
class X_TimeUpdate;

namespace KF2 {
class KF_VertexAnimationLODs;
} // namespace KF2

class X_CharacterTextureAnimationException : public O_Exception
{
};
class X_CharacterTextureAnimationException_TextureNotFound final : public X_CharacterTextureAnimationException
{
};
class X_CharacterTextureAnimationException_GroupOutOfBounds final : public X_CharacterTextureAnimationException
{
};
class X_CharacterTextureAnimationException_FrameOutOfBounds final : public X_CharacterTextureAnimationException
{
};

class X_CharacterTextureAnimation
{
public:
    X_CharacterTextureAnimation();
    ~X_CharacterTextureAnimation();
    X_CharacterTextureAnimation(const X_CharacterTextureAnimation&) = delete;
    X_CharacterTextureAnimation& operator=(const X_CharacterTextureAnimation&) = delete;

    void init();
    // An initialised one lets go of its mesh and textures.
    void deinit();
    void clear();
    bool isInitialised() const { return m_initialised; }

    // The character's mesh, observed while the character is in the scene; null lets go of it.
    void setMesh(KF2::KF_VertexAnimationLODs* mesh);
    // The skin's next animated texture under its group; the first texture of a group is the one the group
    // addresses. Throws X_CharacterTextureAnimationException_TextureNotFound, adding nothing.
    void addTexture(int group, const std::os& name);
    // The skin's check of a texture name against a mesh: an empty name passes, any other must name an animated
    // texture of the mesh's first level exactly, letter case included. Throws ..._TextureNotFound.
    static void checkTexture(KF2::KF_VertexAnimationLODs* mesh, const std::os& name);

    // C_AnimateTexture's check when a line is parsed: a group this character holds (..._GroupOutOfBounds) and
    // a frame below its texture's frame count (..._FrameOutOfBounds). The duration is not checked.
    void checkAnimateTexture(const X_CharacterMessage_AnimateTexture& message) const;
    // Its effect: the group's texture shows the frame from the next update; a group no longer held (the character
    // left the scene after the line was checked) changes nothing.
    void animateTexture(const X_CharacterMessage_AnimateTexture& message);
    // Once per frame: shows the frames asked for since the last update, then counts the durations down by the
    // step; one that runs out asks for frame 0, shown at the next update.
    void update(const X_TimeUpdate& timeUpdate);

    int getTextureCount() const { return static_cast<int>(m_textureNames.size()); }
    // The frame last given to the mesh, -1 before the first; 0 <= texture < getTextureCount().
    int getAppliedFrame(int texture) const { return m_appliedFrames[texture]; }

private:
    bool m_initialised = false;
    KF2::KF_VertexAnimationLODs* m_mesh = nullptr;
    // Per texture, by its position in the skin's order.
    std::ov<std::os> m_textureNames;
    std::map<int, int> m_groups; // group -> texture
    std::ov<int> m_requestedFrames;
    std::ov<int> m_appliedFrames;
    std::ov<float> m_durations; // seconds left before frame 0; 0 means no limit
};
