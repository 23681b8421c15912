#pragma once

// The messages of a weapon in a character's hand, sent by the character's animations to "RightHandWeapon" and
// "LeftHandWeapon": play an animation of the weapon's mesh, fire one bullet with the shooting animation (or play
// the empty-gun animation), hide or show the weapon. They go to one weapon set, never to all.

#include "messages/X_LaggedMessage.h"
#include "messages/X_MessageTemplate.h"

class X_WeaponSetMessage : public X_MessageFamily<X_LaggedMessage>
{
};

class X_WeaponSetMessage_Animate final
    : public X_MessageTemplate<X_WeaponSetMessage_Animate, X_WeaponSetMessage, "WS_Animate", "%d">
{
public:
    int getAnimation() const { return m_animation; }
    X_MESSAGE_ARGUMENTS(&X_WeaponSetMessage_Animate::m_animation)

private:
    int m_animation = -1;
};

class X_WeaponSetMessage_AnimateShooting final
    : public X_MessageTemplate<X_WeaponSetMessage_AnimateShooting, X_WeaponSetMessage, "WS_AnimateShooting", "%d,%d">
{
public:
    int getShootingAnimation() const { return m_shootingAnimation; }
    int getEmptyAnimation() const { return m_emptyAnimation; }
    X_MESSAGE_ARGUMENTS(&X_WeaponSetMessage_AnimateShooting::m_shootingAnimation,
                        &X_WeaponSetMessage_AnimateShooting::m_emptyAnimation)

private:
    int m_shootingAnimation = -1;
    int m_emptyAnimation = -1;
};

class X_WeaponSetMessage_Hide final
    : public X_MessageTemplate<X_WeaponSetMessage_Hide, X_WeaponSetMessage, "WS_Hide", "%d">
{
public:
    bool isHidden() const { return m_hide; }
    X_MESSAGE_ARGUMENTS(&X_WeaponSetMessage_Hide::m_hide)

private:
    bool m_hide = false;
};
