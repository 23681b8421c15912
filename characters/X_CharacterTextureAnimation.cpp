/*
 * Keeps for each animated texture the frame asked for, the frame last handed to the mesh and the
 * seconds left, in parallel lists sharing one index. addTexture grows the lists together and maps
 * a group number to that index. animateTexture merely stores a request; checkAnimateTexture is the
 * separate step that throws on a bad group or frame. update hands changed frames to the mesh and
 * runs the durations down.
 */
#include "characters/X_CharacterTextureAnimation.h"

#include "characters/X_CharacterMessage.h"
#include "kf2/KF_MemoryContainer.h"
#include "kf2/KF_ObjectAnimation.h"
#include "kf2/KF_VertexAnimation.h"
#include "kf2/KF_VertexAnimationLODs.h"
#include "messages/X_TimeUpdate.h"

#include "O_String.h"

namespace {
// The skin object of the mesh's first level, whose materials hold the animated textures; null when the mesh
// has none.
KF2::KF_ObjectAnimation* skinObjectOf(KF2::KF_VertexAnimationLODs* mesh)
{
    KF2::KF_VertexAnimation* const first = mesh ? mesh->getLOD(0) : nullptr;
    return first ? first->getSkinObject() : nullptr;
}
} // namespace

X_CharacterTextureAnimation::X_CharacterTextureAnimation()
{
    clear();
    init();
}

X_CharacterTextureAnimation::~X_CharacterTextureAnimation()
{
    deinit();
}

void X_CharacterTextureAnimation::init()
{
    deinit();
    m_initialised = true;
}

void X_CharacterTextureAnimation::deinit()
{
    // clear() also lowers the flag, so a second call does nothing.
    if (m_initialised) {
        clear();
    }
}

void X_CharacterTextureAnimation::clear()
{
    m_initialised = false;
    m_mesh = nullptr;
    m_textureNames.clear();
    m_groups.clear();
    m_requestedFrames.clear();
    m_appliedFrames.clear();
    m_durations.clear();
}

void X_CharacterTextureAnimation::setMesh(KF2::KF_VertexAnimationLODs* mesh)
{
    m_mesh = mesh;
    for (int& frame : m_requestedFrames) {
        frame = -1;
    }
}

void X_CharacterTextureAnimation::checkTexture(KF2::KF_VertexAnimationLODs* mesh, const std::os& name)
{
    if (name.empty()) {
        return;
    }
    const KF2::KF_ObjectAnimation* skin = skinObjectOf(mesh);
    const KF2::KF_MemoryContainer* materials = skin ? skin->getSharedData() : nullptr;
    // A missing mesh, first level or skin object ends in the same exception as an unknown name, so
    // a named texture can be added only after setMesh().
    if (!materials || !materials->hasTextureAnimation(name)) {
        O_Exception::raise<X_CharacterTextureAnimationException_TextureNotFound>(
            "Texture \"%s\" not defined in object \"%s\"", o_printable(name).c_str(),
            o_printable(mesh ? mesh->getName() : "").c_str());
    }
}

void X_CharacterTextureAnimation::addTexture(int group, const std::os& name)
{
    // Runs before the lists grow, so a throw leaves them equally long.
    checkTexture(m_mesh, name);
    // The size before push_back is the new index. emplace keeps an existing entry: two textures
    // added under group 3 to an empty object leave 3 at index 0, and the second is held at index
    // 1.
    m_groups.emplace(group, static_cast<int>(m_textureNames.size()));
    m_textureNames.push_back(name);
    // -1 differs from every frame, so the first update shows frame 0.
    m_requestedFrames.push_back(0);
    m_appliedFrames.push_back(-1);
    m_durations.push_back(0.0f);
}

void X_CharacterTextureAnimation::checkAnimateTexture(const X_CharacterMessage_AnimateTexture& message) const
{
    const auto found = m_groups.find(message.getGroup());
    if (found == m_groups.end()) {
        O_Exception::raise<X_CharacterTextureAnimationException_GroupOutOfBounds>("Group %d out of bounds",
                                                                                  message.getGroup());
    }
    const std::os& name = m_textureNames[static_cast<std::size_t>(found->second)];
    if (name.empty()) {
        return;
    }
    KF2::KF_ObjectAnimation* skin = skinObjectOf(m_mesh);
    // Without a skin object the count is 0 and each frame is refused; with a count of 4, frames 0
    // to 3 pass.
    const int count = skin ? skin->getTextureAnimationFrameCount(name, 0) : 0;
    // Taken as unsigned, a negative frame is out of bounds too.
    if (static_cast<unsigned>(message.getFrame()) >= static_cast<unsigned>(count)) {
        O_Exception::raise<X_CharacterTextureAnimationException_FrameOutOfBounds>(
            "Frame %d out of bounds for object \"%s\"; frame count %d", message.getFrame(),
            o_printable(skin ? skin->getName() : "").c_str(), count);
    }
}

void X_CharacterTextureAnimation::animateTexture(const X_CharacterMessage_AnimateTexture& message)
{
    const auto found = m_groups.find(message.getGroup());
    if (found == m_groups.end()) {
        return;
    }
    const auto i = static_cast<std::size_t>(found->second);
    m_requestedFrames[i] = message.getFrame();
    m_durations[i] = message.getDuration();
}

void X_CharacterTextureAnimation::update(const X_TimeUpdate& timeUpdate)
{
    if (!m_mesh) {
        return;
    }
    for (std::size_t i = 0; i < m_textureNames.size(); ++i) {
        if (m_requestedFrames[i] != m_appliedFrames[i]) {
            m_mesh->setTextureAnimationFrame(m_textureNames[i],
                                             static_cast<float>(static_cast<unsigned>(m_requestedFrames[i])));
            m_appliedFrames[i] = m_requestedFrames[i];
        }
        // Time comes off after the frame is handed over: 0.5 s at steps of 0.2 leaves 0.3, then
        // 0.1, runs out in the third update, and frame 0 reaches the mesh in the fourth.
        if (m_durations[i] != 0.0f) {
            m_durations[i] -= timeUpdate.getDelta();
            // The negated test also ends a duration that is negative or NaN.
            if (!(m_durations[i] > 0.0f)) {
                m_requestedFrames[i] = 0;
                m_durations[i] = 0.0f;
            }
        }
    }
}
