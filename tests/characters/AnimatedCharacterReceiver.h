#pragma once

// What a character's own receiver and its gun will get from its animations: the footsteps, the shots, the reloads
// and the use of a switch, written down. Bound as "this" and "RightHandWeapon", it lets the sample skeleton's message
// lines parse.

#include "messages/X_ObjectID.h"

#include <string>
#include <vector>

class X_AudioMessage_Play3DSound;
class X_CharacterMessage_Reload;
class X_CharacterMessage_Use;
class X_Message;
class X_ProjectileMessage_CreateProjectileToBone;
class X_WeaponSetMessage_AnimateShooting;

class AnimatedCharacterReceiver
{
public:
    AnimatedCharacterReceiver();
    ~AnimatedCharacterReceiver();
    AnimatedCharacterReceiver(const AnimatedCharacterReceiver&) = delete;
    AnimatedCharacterReceiver& operator=(const AnimatedCharacterReceiver&) = delete;

    X_ObjectID getObjectID() const { return m_id; }
    void onSound(const X_AudioMessage_Play3DSound& message);
    void onProjectile(const X_ProjectileMessage_CreateProjectileToBone& message);
    void onReload(const X_CharacterMessage_Reload& message);
    void onUse(const X_CharacterMessage_Use& message);
    // Bound as the hand's gun too: the shooting frames address the gun in the right hand.
    void onShooting(const X_WeaponSetMessage_AnimateShooting& message);

    std::vector<std::string> lines;

private:
    void record(const X_Message& message);

    X_ObjectID m_id;
};
