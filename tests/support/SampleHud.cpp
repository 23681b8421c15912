/*
 * Enters the receiver into its object pool under the name the death lines use, and ties each
 * message class to its handler.
 */
#include "tests/support/SampleHud.h"

#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"

SampleHud::SampleHud()
{
    auto& pool = X_ObjectIDImplementation<SampleHud>::instance();
    m_id = pool.allocateID(this);
    pool.setName(m_id.getObjectNumber(), "Duskfall_HUDMode");
}

SampleHud::~SampleHud()
{
    // The pool was given this object's address, so the entry must go with it.
    X_ObjectIDImplementation<SampleHud>::instance().freeID(m_id);
}

X_REGISTER_MESSAGE_RECEIVER(SampleHud, SampleHudPrintMessage, &SampleHud::onPrint, nullptr);
X_REGISTER_MESSAGE_RECEIVER(SampleHud, SampleHudPrintIfSavedMessage, &SampleHud::onPrintIfSaved, nullptr);
X_REGISTER_MESSAGE_RECEIVER(SampleHud, SampleHudFlashMessage, &SampleHud::onFlash, nullptr);
