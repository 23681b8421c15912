#include "menus/Duskfall_MenuMode.h"

#include "audio/X_AudioMessage.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"
#include "modes/X_PictureViewer.h"

#include "G_Color.h"
#include "O_Exception.h"
#include "O_System.h"

namespace {
// The sample content's menu background; the menu's own settings will name it once the menu reads them.
const char* const kBackground = "Pictures\\MenuBackground.tga";
constexpr int kPictureMapKind = 4;
constexpr int kOpaque = 0;
} // namespace

X_REGISTER_MESSAGE_RECEIVER(Duskfall_MenuMode, X_AudioMessage_PlaySound, &X_ReceiverSound::playSound,
                            &X_ReceiverSound::checkPlaySound);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_MenuMode, X_AudioMessage_PlayMusic, &X_ReceiverMusic::playMusicMessage,
                            &X_ReceiverMusic::checkPlayMusic);

Duskfall_MenuMode::Duskfall_MenuMode(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance,
                                     HWND window, const X_ObjectID*, const X_ObjectID* ownerID,
                                     Duskfall_SaveGameInterface*, Duskfall_GameInfo*, bool)
    : X_BasicModeBase(renderer, audio, instance, window), Duskfall_GlobalInputHandler(ownerID),
      m_camera(X_Camera::forAudio(audio))
{
    auto& pool = X_ObjectIDImplementation<Duskfall_MenuMode>::instance();
    m_objectID = pool.allocateID(this);
    pool.setName(m_objectID.getObjectNumber(), "Duskfall_MenuMode");
}

Duskfall_MenuMode::~Duskfall_MenuMode()
{
    m_background.reset();
    X_ObjectIDImplementation<Duskfall_MenuMode>::instance().freeID(m_objectID);
    clearTarget();
}

void Duskfall_MenuMode::update(float frameTime)
{
    X_BasicModeBase::update(frameTime);
    handleTypedKeys();
}

bool Duskfall_MenuMode::handleKey(int virtualKey, int character)
{
    return Duskfall_GlobalInputHandler::handleKey(virtualKey, character);
}

void Duskfall_MenuMode::onNextModeFade(float)
{}

void Duskfall_MenuMode::onActivated(bool)
{}

void Duskfall_MenuMode::render()
{
    if (!m_backgroundTried) {
        m_backgroundTried = true;
        try {
            m_background = std::make_unique<X_PictureViewer>(kBackground, "", kPictureMapKind, kOpaque);
        } catch (O_Exception* e) {
            // Content without the picture shows a menu without a background; the game goes on.
            Sys.verbose("Menu: no background picture: %s\n", e->getErrorMessage());
        }
    }
    // Through the mode's renderer, which then knows the screen is cleared and drawn: the overlays drawn after the
    // menu clear only the depth.
    if (m_background) {
        renderScene(m_background->getScene(), m_background->getCamera(), true, 3, G_Color(0, 0, 0, 255));
    }
}
