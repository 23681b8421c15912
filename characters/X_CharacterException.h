#pragma once

// What goes wrong with a character: its saved chunks, and the skin, skeleton and animations it is set up from.
// Every skin finding names the skin or skeleton and the part that is wrong, so that the artist knows what to mend.

#include "O_Exception.h"

class X_CharacterException : public O_Exception
{
};
// A save game's character chunk of a version this game does not read.
class X_CharacterException_Version final : public X_CharacterException
{
};
// A value of a save game's character chunks that no running game could have written: a number that is not one,
// infinite, beyond any level or outside its own range (a ratio above 1, a negative duration), or an index beyond its
// table.
class X_CharacterException_BadVector final : public X_CharacterException
{
};

// The active weapon's crosshair sphere is not smaller than the character's capsule, so its casts would start outside
// the character.
class X_CharacterException_CrosshairNotInside final : public X_CharacterException
{
};

// The arsenal the skin gives lacks the painkiller weapon the settings name.
class X_CharacterException_WeaponNotFound final : public X_CharacterException
{
};
// No weapon of the character has ammunition without end, so it has nothing to hold at the level's start.
class X_CharacterException_WeaponWithInfiniteAmmoNotFound final : public X_CharacterException
{
};

// ---- the skin's own record and content
class X_CharacterException_CharacterCapsuleTooLarge final : public X_CharacterException
{
};
class X_CharacterException_InvalidSkinItemAttachBone final : public X_CharacterException
{
};
// An obligatory or weapon index the skin's animations do not play, and an index they define that nothing plays.
class X_CharacterException_MissingAnimationDefinition final : public X_CharacterException
{
};
class X_CharacterException_BadAnimationIndex final : public X_CharacterException
{
};
// Every animation fault of the skin at once, one line each.
class X_CharacterException_InvalidAnimations final : public X_CharacterException
{
};

// ---- bones the skeleton record names that its keyframe object lacks
class X_CharacterException_BonegroupBoneNotFound final : public X_CharacterException
{
};
class X_CharacterException_BoneNameTooLong final : public X_CharacterException
{
};
class X_CharacterException_GunBoneNotFound final : public X_CharacterException
{
};
class X_CharacterException_AimingPivotBoneNotFound final : public X_CharacterException
{
};
class X_CharacterException_LookAtBoneNotFound final : public X_CharacterException
{
};
class X_CharacterException_ShadowBoneNotFound final : public X_CharacterException
{
};
class X_CharacterException_AIAimingTargetBoneNotFound final : public X_CharacterException
{
};
class X_CharacterException_DeadBodyMidpointBoneNotFound final : public X_CharacterException
{
};
class X_CharacterException_DeathAngleHeadBoneNotFound final : public X_CharacterException
{
};
class X_CharacterException_DeathAngleLeftFootBoneNotFound final : public X_CharacterException
{
};
class X_CharacterException_DeathAngleRightFootBoneNotFound final : public X_CharacterException
{
};

// ---- the shoot-dodges, which must play as one set whatever the heading
class X_CharacterException_ShootDodgeMessages final : public X_CharacterException
{
};
class X_CharacterException_ShootDodgeSameLength final : public X_CharacterException
{
};

// A scripted kill asked for a death animation other than the two custom ones.
class X_CharacterException_InvalidDeathAnimation final : public X_CharacterException
{
};

// ---- script lines addressed to a character, refused when they are read
class X_CharacterException_InvalidHealthValue final : public X_CharacterException
{
};
class X_CharacterException_NegativeHealthValue final : public X_CharacterException
{
};
// An order that needs the character's input object, before one is set.
class X_CharacterException_InputObjectNotSet final : public X_CharacterException
{
};
class X_CharacterException_TargetObjectNotFound final : public X_CharacterException
{
};
// The orders' machines start through their own lines, which give the place to go to.
class X_CharacterException_CannotSetStateMachine final : public X_CharacterException
{
};
class X_CharacterException_StateMachineNotDefined final : public X_CharacterException
{
};
class X_CharacterException_WaypointNotFound final : public X_CharacterException
{
};
class X_CharacterException_RoomsNotConnected final : public X_CharacterException
{
};
class X_CharacterException_InvalidIdleAnimation final : public X_CharacterException
{
};
class X_CharacterException_ProjectileBoneNotFound final : public X_CharacterException
{
};
// The settings give the character shadows a radius not above 0, which would put their texture nowhere.
class X_CharacterException_ShadowRadius final : public X_CharacterException
{
};
