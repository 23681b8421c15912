/*
 * Gives a test receiver an object ID when it is built, takes the ID back on destruction, and
 * registers its handlers for two messages.
 */
#include "tests/hud/GraphicNovelModeFixture.h"

#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"

NovelTestReceiver::NovelTestReceiver()
{
    auto& pool = X_ObjectIDImplementation<NovelTestReceiver>::instance();
    m_id = pool.allocateID(this);
    // The name is stored under the object number, so the ID comes first.
    pool.setName(m_id.getObjectNumber(), "NovelTestReceiver");
}

NovelTestReceiver::~NovelTestReceiver()
{
    X_ObjectIDImplementation<NovelTestReceiver>::instance().freeID(m_id);
}

X_REGISTER_MESSAGE_RECEIVER(NovelTestReceiver, NovelTestMessage_Record, &NovelTestReceiver::onRecord, nullptr);
X_REGISTER_MESSAGE_RECEIVER(NovelTestReceiver, X_SystemMessage_ModeSwitch, &NovelTestReceiver::onModeSwitch, nullptr);
