#pragma once

// The base of most script messages: an X_Message with a lag. A sender that triggers a message at a moment inside
// the current frame (the animation message player, level state machines) sets the lag to the part of the frame
// that remains after that moment, so the receiver can catch up; the queue copies the lag with the message.

#include "messages/X_Message.h"
#include "messages/X_TimeUpdate.h"

class X_LaggedMessage : public X_Message
{
public:
    // Copies the lagged level; throws X_MessageException when other is no X_LaggedMessage.
    void copy(const X_Message& other) override;

    void setLag(const X_TimeUpdate& lag) { m_lag = lag; }
    const X_TimeUpdate& getTimeUpdate() const { return m_lag; }

    // This level: lag back to (0, 0, scale 1), flag cleared; then the X_Message level.
    void reset();
    // reset, then this level and the X_Message level as newly constructed.
    void reinitialise();
    bool isInitialised() const { return m_initialised; }

protected:
    X_LaggedMessage() = default;
    void copyLevel(const X_LaggedMessage& other);

private:
    X_TimeUpdate m_lag;
    bool m_initialised = true;
};
