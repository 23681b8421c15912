// Nothing outside this file names anything in it; the registration below only exists in the test program if
// its archive is linked whole.

#include "messages/X_MessageReceiver.h"
#include "messages/X_MessageTemplate.h"

class UnreferencedMessage final : public X_MessageTemplate<UnreferencedMessage, X_Message, "T_Unreferenced", "">
{
};

class UnreferencedReceiver
{
public:
    void onMessage(const UnreferencedMessage&) {}
};

X_REGISTER_MESSAGE_RECEIVER(UnreferencedReceiver, UnreferencedMessage, &UnreferencedReceiver::onMessage, nullptr);
