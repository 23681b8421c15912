#include "hud/Duskfall_GraphicNovelMode.h"

#include "audio/X_AudioMessage.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"

#include "O_MemoryFile.h"

X_REGISTER_MESSAGE_RECEIVER(Duskfall_GraphicNovelMode, X_AudioMessage_PlaySound, &X_ReceiverSound::playSound,
                            &X_ReceiverSound::checkPlaySound);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GraphicNovelMode, X_AudioMessage_PlayMusic, &X_ReceiverMusic::playMusicMessage,
                            &X_ReceiverMusic::checkPlayMusic);

Duskfall_GraphicNovelMode::Duskfall_GraphicNovelMode(X_VideoInterface* renderer, X_AudioImplementation* audio,
                                                     HINSTANCE instance, HWND window, X_SharedDB*, const X_ObjectID*,
                                                     const X_ObjectID* ownerID)
    : X_GraphicNovelMode(renderer, audio, instance, window), Duskfall_GlobalInputHandler(ownerID),
      m_camera(X_Camera::forAudio(audio))
{
    auto& pool = X_ObjectIDImplementation<Duskfall_GraphicNovelMode>::instance();
    const X_ObjectID id = pool.allocateID(this);
    pool.setName(id.getObjectNumber(), "Duskfall_GraphicNovelMode");
    setObjectID(id);
}

Duskfall_GraphicNovelMode::~Duskfall_GraphicNovelMode()
{
    X_ObjectIDImplementation<Duskfall_GraphicNovelMode>::instance().freeID(*getObjectID());
}

void Duskfall_GraphicNovelMode::update(float frameTime)
{
    X_GraphicNovelMode::update(frameTime);
    handleTypedKeys();
}

bool Duskfall_GraphicNovelMode::handleKey(int virtualKey, int character)
{
    return Duskfall_GlobalInputHandler::handleKey(virtualKey, character);
}

void Duskfall_GraphicNovelMode::save(O_MemoryFile& file)
{
    file.createChunk(kStateChunk, kStateVersion);
    file << 0 << m_currentPage;
    file.closeChunk();
}

void Duskfall_GraphicNovelMode::load(O_MemoryFile& file)
{
    const unsigned at = file.getPosition();
    const unsigned version = file.openChunk(kStateChunk);
    if (version != kStateVersion) {
        O_Exception::raise<Duskfall_GraphicNovelModeException_Version>(
            "%s: graphic-novel chunk at byte %u has version %u, this game reads version %u", file.getFilename(), at,
            version, kStateVersion);
    }
    int pages = 0;
    file >> pages;
    for (int i = 0; i < pages; ++i) {
        std::os name;
        file >> name;
        if (!file.peekChunk().isValid()) {
            O_Exception::raise<Duskfall_GraphicNovelModeException_Version>(
                "%s: graphic-novel page %d has no state chunk at byte %u", file.getFilename(), i, file.getPosition());
        }
        file.skipChunk();
    }
    // No page is known, so none can be current.
    int current = 0;
    file >> current;
    m_currentPage = -1;
    file.skipChunk();
}
