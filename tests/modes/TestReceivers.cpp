/*
 * Binds the receivers' methods to their message classes and gives each receiver object an ID and a
 * name for as long as it lives, so that the object can be looked up by that name.
 */
#include "tests/modes/TestReceivers.h"

#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"
#include "modes/X_SystemMessage.h"

X_REGISTER_MESSAGE_RECEIVER(DfsTestReceiver, Duskfall_SystemMessage_ConsoleModeToggle, &DfsTestReceiver::onConsole,
                            nullptr);
X_REGISTER_MESSAGE_RECEIVER(DfsTestReceiver, Duskfall_SystemMessage_StatisticsModeToggle,
                            &DfsTestReceiver::onStatistics, nullptr);
X_REGISTER_MESSAGE_RECEIVER(DfsTestReceiver, Duskfall_SystemMessage_SaveScreenShot, &DfsTestReceiver::onScreenShot,
                            nullptr);
X_REGISTER_MESSAGE_RECEIVER(HudTestReceiver, TestHUDMessage_PrintDirect, &HudTestReceiver::onPrint, nullptr);

DfsTestReceiver::DfsTestReceiver(std::vector<std::string>& journal) : m_journal(journal)
{
    // The name is attached to the object number, so the ID has to be allocated before setName()
    // can be called.
    auto& pool = X_ObjectIDImplementation<DfsTestReceiver>::instance();
    m_id = pool.allocateID(this);
    pool.setName(m_id.getObjectNumber(), "Duskfall_ModeSwitch");
}

DfsTestReceiver::~DfsTestReceiver()
{
    // The pool was handed this object's address in the constructor, so the ID has to go back
    // before the object is gone.
    X_ObjectIDImplementation<DfsTestReceiver>::instance().freeID(m_id);
}

HudTestReceiver::HudTestReceiver()
{
    auto& pool = X_ObjectIDImplementation<HudTestReceiver>::instance();
    m_id = pool.allocateID(this);
    pool.setName(m_id.getObjectNumber(), "Duskfall_HUDMode");
}

HudTestReceiver::~HudTestReceiver()
{
    X_ObjectIDImplementation<HudTestReceiver>::instance().freeID(m_id);
}
