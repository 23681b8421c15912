#include "menus/Duskfall_MenuMode.h"

#include "audio/X_AudioMessage.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"

X_REGISTER_MESSAGE_RECEIVER(Duskfall_MenuMode, X_AudioMessage_PlaySound, &X_ReceiverSound::playSound,
                            &X_ReceiverSound::checkPlaySound);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_MenuMode, X_AudioMessage_PlayMusic, &X_ReceiverMusic::playMusicMessage,
                            &X_ReceiverMusic::checkPlayMusic);

Duskfall_MenuMode::Duskfall_MenuMode(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance,
                                     HWND window, const X_ObjectID*, const X_ObjectID* ownerID,
                                     Duskfall_SaveGameInterface*, Duskfall_GameInfo*, bool developer)
    : X_MenuModeBase(renderer, audio, instance, window, developer), Duskfall_GlobalInputHandler(ownerID)
{
    auto& pool = X_ObjectIDImplementation<Duskfall_MenuMode>::instance();
    m_objectID = pool.allocateID(this);
    try {
        pool.setName(m_objectID.getObjectNumber(), kReceiverName);
        m_names.bind(m_objectID, "this");
        sendOnInitMessages(m_objectID);
    } catch (O_Exception*) {
        release();
        throw;
    }
}

Duskfall_MenuMode::~Duskfall_MenuMode()
{
    release();
}

void Duskfall_MenuMode::release()
{
    m_names.removeAll();
    if (m_objectID.isValid()) {
        X_ObjectIDImplementation<Duskfall_MenuMode>::instance().freeID(m_objectID);
        m_objectID.invalidate();
    }
    clearTarget();
}

bool Duskfall_MenuMode::handleKey(int virtualKey, int character)
{
    return Duskfall_GlobalInputHandler::handleKey(virtualKey, character);
}
