/*
 * Copies and resets a message level by level: the lag and its flag here, the rest through
 * X_Message.
 */
#include "messages/X_LaggedMessage.h"

#include <typeinfo>

void X_LaggedMessage::copy(const X_Message& other)
{
    // Without this test, copying a message onto itself would reset the lag before copyLevel reads
    // it.
    if (&other == this) {
        return;
    }
    const auto* source = dynamic_cast<const X_LaggedMessage*>(&other);
    if (!source) {
        // Has to throw, as source is null here and is dereferenced below.
        raiseCopyMismatch(other, typeid(X_LaggedMessage));
    }
    reset();
    copyLevel(*source);
}

void X_LaggedMessage::copyLevel(const X_LaggedMessage& other)
{
    X_Message::copyLevel(other);
    m_initialised = other.m_initialised;
    m_lag = other.m_lag;
}

void X_LaggedMessage::reset()
{
    if (m_initialised) {
        m_lag.reset();
        m_initialised = false;
    }
    X_Message::reset();
}

void X_LaggedMessage::reinitialise()
{
    reset();
    initialiseLevel();
    m_initialised = true;
}
