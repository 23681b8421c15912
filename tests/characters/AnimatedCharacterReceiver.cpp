/*
 * Turns five kinds of message into lines of text, so that a test can compare what was sent to this
 * object with what it expected. The registrations at the end tie each message type to its handler,
 * and each handler passes its message to record(), which appends to lines in order of arrival. The
 * object can be addressed by its ID from construction until the destructor gives the ID back.
 */
#include "tests/characters/AnimatedCharacterReceiver.h"

#include "audio/X_AudioMessage.h"
#include "characters/X_CharacterMessage.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"
#include "weapons/X_ProjectileMessage.h"
#include "weapons/X_WeaponSetMessage.h"

AnimatedCharacterReceiver::AnimatedCharacterReceiver()
{
    // The pool is handed this object's address, which is why the class cannot be copied.
    auto& pool = X_ObjectIDImplementation<AnimatedCharacterReceiver>::instance();
    m_id = pool.allocateID(this);
    pool.setName(m_id.getObjectNumber(), "character");
}

AnimatedCharacterReceiver::~AnimatedCharacterReceiver()
{
    X_ObjectIDImplementation<AnimatedCharacterReceiver>::instance().freeID(m_id);
}

void AnimatedCharacterReceiver::onSound(const X_AudioMessage_Play3DSound& message)
{
    record(message);
}

void AnimatedCharacterReceiver::onProjectile(const X_ProjectileMessage_CreateProjectileToBone& message)
{
    record(message);
}

void AnimatedCharacterReceiver::onUse(const X_CharacterMessage_Use& message)
{
    record(message);
}

void AnimatedCharacterReceiver::onReload(const X_CharacterMessage_Reload& message)
{
    record(message);
}

void AnimatedCharacterReceiver::onShooting(const X_WeaponSetMessage_AnimateShooting& message)
{
    record(message);
}

void AnimatedCharacterReceiver::record(const X_Message& message)
{
    // The text must fit 300 characters with its closing zero, since the concatenation below reads
    // up to that zero. A line reads as the message's name, then its arguments in round brackets.
    char arguments[300];
    message.printArguments(arguments, sizeof arguments);
    lines.push_back(std::string(message.getName()) + "(" + arguments + ")");
}

X_REGISTER_MESSAGE_RECEIVER(AnimatedCharacterReceiver, X_AudioMessage_Play3DSound, &AnimatedCharacterReceiver::onSound,
                            nullptr);
X_REGISTER_MESSAGE_RECEIVER(AnimatedCharacterReceiver, X_ProjectileMessage_CreateProjectileToBone,
                            &AnimatedCharacterReceiver::onProjectile, nullptr);
X_REGISTER_MESSAGE_RECEIVER(AnimatedCharacterReceiver, X_CharacterMessage_Use, &AnimatedCharacterReceiver::onUse,
                            nullptr);
X_REGISTER_MESSAGE_RECEIVER(AnimatedCharacterReceiver, X_CharacterMessage_Reload,
                            &AnimatedCharacterReceiver::onReload, nullptr);
X_REGISTER_MESSAGE_RECEIVER(AnimatedCharacterReceiver, X_WeaponSetMessage_AnimateShooting,
                            &AnimatedCharacterReceiver::onShooting, nullptr);
