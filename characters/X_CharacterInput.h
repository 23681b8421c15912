#pragma once

// Between a character's command source and its animator: once per sub-step it polls the input object (the
// player's controls or an AI; none is allowed), turns the animation states of both body halves into animation
// indices through the shared pair table, writes an animation request for each half whose animation changes,
// times the shots of the active weapon, keeps the crouching, aiming, shoot-dodge, landing, look-at, weapon and
// activation-group values of the properties up to date, and leaves the turn, pitch, movement, lean and the time to
// the next shot event for the character. The pair table is created by the first attached input and deleted by the
// last one detached. Main thread only.

#include "characters/X_AnimationRequest.h"

#include "M_Vector3Template.h"

class O_MemoryFile;
class X_AnimationPairTable;
class X_CharacterInputBase;
class X_CharacterProperties;
class X_SharedDBAnimationSet;
class X_TimeUpdate;
class X_WeaponArsenal;

class X_CharacterInput
{
public:
    using V3 = M_Vector3Template<float>;
    static constexpr int kNone = 2147483647;
    static constexpr int kIdleState = 12;
    static constexpr int kCrouchState = 13;

    // Detached, no input object, nothing playing.
    X_CharacterInput();
    // detach.
    virtual ~X_CharacterInput();
    X_CharacterInput(const X_CharacterInput&) = delete;
    X_CharacterInput& operator=(const X_CharacterInput&) = delete;

    // detach, then attached to both (observed) with the pair table taken, both requests valid and reset. On an
    // exception (O_MemoryException_Allocation while creating the table) the input is detached and it passes on.
    void attach(X_CharacterProperties* properties, X_WeaponArsenal* arsenal);
    // Gives the pair table back (the last one deletes it), releases both requests and clears everything.
    void detach();
    bool isAttached() const { return m_attached; }

    // Observed; null for none.
    void setInputObject(X_CharacterInputBase* input) { m_inputObject = input; }
    X_CharacterInputBase* getInputObject() const { return m_inputObject; }
    // The skin's set (observed; null: no reverts) and the skeleton's running lean limit (degrees) and speed
    // (degrees per second).
    void setAnimationSet(const X_SharedDBAnimationSet* animationSet) { m_animationSet = animationSet; }
    void setLeaningLimits(float maxLeanAngle, float leanSpeed);

    // Nothing playing, both animation ends pending (the next update notifies the input of both and starts both
    // halves afresh), the input object's states reset.
    virtual void reset();
    // One sub-step.
    virtual void update(const X_TimeUpdate& timeUpdate);
    // The idle pose on both halves at once, without crossfade.
    void snapToIdle();
    // Through X_Dump, with the input object's own dump.
    virtual void dump();

    // The animation index of a state: its group by the two-handed and wounded flags, a weapon-specific state by
    // the current WeaponID, then the animation set's reverts. A weapon-specific state while the WeaponID names
    // no weapon of the table resolves to none.
    int resolveAnimation(int state) const;

    float getTurnAngle() const { return m_turnAngle; }
    float getPitchAngle() const { return m_pitchAngle; }
    float getLeanAngle() const { return m_leanAngle; } // degrees
    const V3& getMovementVector() const { return m_movementVector; }
    float getMovementFactor() const { return m_movementFactor; }
    float getEventTime() const { return m_eventTime; }
    void setEventTime(float seconds) { m_eventTime = seconds; }
    int getShotPhase() const { return m_shotPhase; }
    const X_AnimationRequest& getUpperBodyRequest() const { return m_upperBodyRequest; }
    const X_AnimationRequest& getLowerBodyRequest() const { return m_lowerBodyRequest; }
    X_CharacterProperties* getProperties() const { return m_properties; }
    static X_AnimationPairTable* getPairTable() { return s_pairTable; }

    // The character's sub-step stopped at this event.
    void setUpperBodyAnimationEnded(bool on) { m_upperBodyAnimationEnded = on; }
    void setLowerBodyAnimationEnded(bool on) { m_lowerBodyAnimationEnded = on; }
    void setShotEventReached(bool on) { m_shotEventReached = on; }
    bool isUpperBodyAnimationEnded() const { return m_upperBodyAnimationEnded; }
    bool isLowerBodyAnimationEnded() const { return m_lowerBodyAnimationEnded; }
    bool isShotEventReached() const { return m_shotEventReached; }

    int getUpperBodyState() const { return m_upperBodyState; }
    int getLowerBodyState() const { return m_lowerBodyState; }
    int getUpperBodyAnimation() const { return m_upperBodyAnimation; }
    int getLowerBodyAnimation() const { return m_lowerBodyAnimation; }

    // Chunk 0, version 1, with both requests' chunks nested; the movement factor and the links are not stored.
    // load refuses another version or a short chunk with X_CharacterException_Version naming the file, the byte
    // and the version, a number not within a level's reach with X_CharacterException_BadVector naming its byte; the
    // input stays as it was.
    void save(O_MemoryFile& file) const;
    void load(O_MemoryFile& file);

private:
    struct Saved;

    void clear();
    void startAnimation(X_AnimationRequest& request, int newAnimation, int previousAnimation) const;
    void updateCrouching(float dt, int lowerState);
    void updateShotTiming();
    void updateRepeatedShot(int upperAnimation, int lowerAnimation);
    void updateProperties(float dt);
    void updateBoneGroupFlags(int upperAnimation, int lowerAnimation);
    void synchronizeBlendModes();
    void updateLeanAngle(float dt, float turn);

    static X_AnimationPairTable* s_pairTable;
    static int s_pairTableUsers;

    bool m_attached = false;
    X_CharacterInputBase* m_inputObject = nullptr;
    X_CharacterProperties* m_properties = nullptr;
    X_AnimationRequest m_upperBodyRequest;
    X_AnimationRequest m_lowerBodyRequest;
    int m_shotPhase = 0;
    float m_eventTime = 0.0f;
    bool m_shotEventReached = false;
    bool m_upperBodyAnimationEnded = true;
    bool m_lowerBodyAnimationEnded = true;
    int m_lowerBodyState = kNone;
    int m_upperBodyState = kNone;
    int m_lowerBodyAnimation = kNone;
    int m_upperBodyAnimation = kNone;
    X_WeaponArsenal* m_weaponArsenal = nullptr;
    const X_SharedDBAnimationSet* m_animationSet = nullptr;
    float m_turnAngle = 0.0f;
    float m_pitchAngle = 0.0f;
    float m_leanAngle = 0.0f;
    V3 m_movementVector;
    float m_maxLeanAngle = 0.0f;
    float m_leanSpeed = 0.0f;
    float m_movementFactor = 0.0f;
};
