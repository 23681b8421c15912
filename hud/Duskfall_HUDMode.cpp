#include "hud/Duskfall_HUDMode.h"

#include "audio/X_AudioMessage.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"

#include "O_MemoryFile.h"

X_REGISTER_MESSAGE_RECEIVER(Duskfall_HUDMode, X_AudioMessage_PlaySound, &X_ReceiverSound::playSound,
                            &X_ReceiverSound::checkPlaySound);

namespace {
constexpr const char* kObjectName = "Duskfall_HUDMode";
}

Duskfall_HUDMode::Duskfall_HUDMode(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance,
                                   HWND window, Duskfall_GameInfo*, X_SharedDB* sharedDB)
    : X_HUDMode(renderer, audio, instance, window), m_sharedDB(sharedDB), m_camera(X_Camera::forAudio(audio))
{
    auto& pool = X_ObjectIDImplementation<Duskfall_HUDMode>::instance();
    const X_ObjectID id = pool.allocateID(this);
    pool.setName(id.getObjectNumber(), kObjectName);
    setObjectID(id);
}

Duskfall_HUDMode::~Duskfall_HUDMode()
{
    X_ObjectIDImplementation<Duskfall_HUDMode>::instance().freeID(*getObjectID());
}

void Duskfall_HUDMode::update(float frameTime)
{
    X_OverlaidModeBase::update(frameTime);
    VisibilityFade& fade = m_visibility;
    if (fade.timeLeft > 0.0f) {
        fade.timeLeft -= frameTime;
        if (fade.timeLeft < 0.0f) {
            fade.current = fade.target;
        } else {
            const float q = fade.timeLeft / fade.duration;
            fade.current = (1.0f - q) * fade.target + q * fade.start;
        }
    }
}

void Duskfall_HUDMode::render()
{}

void Duskfall_HUDMode::save(O_MemoryFile& file)
{
    file.createChunk(kStateChunk, kStateVersion);
    file.closeChunk();
}

void Duskfall_HUDMode::load(O_MemoryFile& file)
{
    const unsigned at = file.getPosition();
    const unsigned version = file.openChunk(kStateChunk);
    if (version < 1 || version > kStateVersion) {
        O_Exception::raise<Duskfall_HUDModeException_Version>(
            "%s: HUD chunk at byte %u has version %u, this game reads versions 1 to %u", file.getFilename(), at,
            version, kStateVersion);
    }
    file.skipChunk();
}
