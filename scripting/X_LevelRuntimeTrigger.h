#pragma once

// A trigger: a state machine in the level whose sphere sets off its "T_Activate" handler when the player presses
// the action button at it, a character walks into it, a projectile hits it, or a script sends it T_Activate; it
// goes off at most once a frame. Scripts switch it on and off with T_Enable. It answers as two objects: the
// state machine under the record name less ".TRIGGER" (FSM_ messages) and the trigger under the full record
// name (T_ messages, and the ID the rooms see). Main thread only.

#include "scripting/X_LevelRuntimeFSM.h"

#include "messages/X_ObjectID.h"

#include "O_Exception.h"
#include "O_String.h"

#include <cstdint>

class X_LevelDBTrigger;
class X_LevelRuntimeCharacterLink;
class X_LevelRuntimeTriggerMessage_Activate;
class X_LevelRuntimeTriggerMessage_Enable;

class X_LevelRuntimeTriggerException : public X_LevelRuntimeFSMException
{
};
// The record cannot stand as a trigger: its name lacks the ".TRIGGER" ending or it has no state machine.
class X_LevelRuntimeTriggerException_InvalidDefinition final : public X_LevelRuntimeTriggerException
{
};

class X_LevelRuntimeTrigger : public X_LevelRuntimeFSM
{
public:
    // Activation kinds of the record.
    static constexpr std::int32_t kActionButton = 0;
    static constexpr std::int32_t kPlayerCollision = 1;
    static constexpr std::int32_t kProjectileCollision = 2;
    static constexpr std::int32_t kCharacterCollision = 3;
    static constexpr std::int32_t kPlayerTouch = 4;

    static constexpr const char* kNameSuffix = ".TRIGGER";
    static constexpr const char* kActivateHandler = "T_Activate";
    static constexpr unsigned kChunk = 0;
    static constexpr unsigned kChunkVersion = 1;

    // clock: the idle timer's time source (observed); null takes the monotonic clock.
    explicit X_LevelRuntimeTrigger(const O_Clock* clock = nullptr);
    ~X_LevelRuntimeTrigger() override;

    // Releases, then stands the trigger's sphere (the record's radius) in the room at its state machine's
    // transform and takes the record (observed; it outlives the trigger). Throws
    // X_LevelRuntimeTriggerException_InvalidDefinition naming the record when its name does not end in
    // ".TRIGGER" or it has no state machine; any failure leaves the trigger released.
    void setUp(const std::os& recordName, const X_LevelDBTrigger* definition, X_LevelRuntimeRoom* room,
               X_AudioImplementation* audio, X_ParticleSystemImplementation* particles,
               X_ProjectileInterface* projectiles);
    // The trigger part of set-up: enabled, not fired, out of contact until its first update with time passing,
    // a hit target for kind 2, a number of the trigger pool under the full name, and the record's parent.
    void init(const std::os& recordName, const X_LevelDBTrigger* definition);
    // Gives back the trigger number, then the state machine part; safe on a released trigger.
    void release();
    void reset();

    // Runs the "T_Activate" handler with the activator (null for none) bound as "activator", when enabled and
    // not yet fired in this frame. A machine without that handler runs nothing (reported once through the dump).
    void fire(X_LevelRuntimeCharacterLink* activator);

    std::int32_t getActivationType() const;
    bool isCollisionKind() const;
    bool isEnabled() const { return m_enabled; }
    bool isFired() const { return m_fired; }
    bool isTriggerInitialised() const { return m_triggerInitialised; }
    const std::os& getName() const { return m_triggerName; }
    const std::os& getDescription() const { return m_description; }
    const X_ObjectID& getTriggerID() const { return m_triggerID; }
    const X_LevelDBTrigger* getTriggerDefinition() const { return m_triggerDefinition; }

    // Clears fired; with time passing, contacts follow the enabled switch again and are gathered anew.
    void update(const X_TimeUpdate& update) override;

    // After a move of the trigger: each character gathered in the rooms of the move is offered the contact.
    void onCollision(const M43& transform, V3& motion, X_LevelRuntimeCollisionInfo& info, int mode) override;
    // Tells a character that accepts the trigger whether the sphere, moving by motion, touches its capsule placed
    // by its transform followed by contactTransform (the character's room frame into the trigger's).
    virtual void onCharacterContact(const M43& transform, V3& motion, X_LevelRuntimeCharacterLink& character,
                                    const M43& contactTransform, X_LevelRuntimeCollisionInfo& info, int mode);
    // Only kind 2 triggers are hit targets; a hit fires with no activator.
    void onProjectileHit(X_ObjectID* attacker, float factor, const M43& contactTransform, X_LevelRuntimeRoom* room,
                         const V3& centre, X_AreaHitDescription description) override;

    // Chunk 0, version 1: the state machine's chunk, then enabled. Fired is not saved. load refuses another
    // version, a short chunk or an enabled flag other than 0 or 1 with O_MemoryFileException_* naming the file and
    // the trigger, changing nothing.
    void load(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms) override;
    void save(O_MemoryFile& file) override;
    X_ObjectID* getObjectID() override { return &m_triggerID; }
    int getClassID() const override;

    // The T_ handlers.
    void onEnable(const X_LevelRuntimeTriggerMessage_Enable& message);
    void onActivate(const X_LevelRuntimeTriggerMessage_Activate& message);

private:
    void releaseTriggerPart();
    void setEnabledColour();
    void runActivateHandler(float lag, const X_ObjectID* activator);

    bool m_triggerInitialised = false;
    X_ObjectID m_triggerID;
    const X_LevelDBTrigger* m_triggerDefinition = nullptr;
    std::os m_triggerName;
    std::os m_description;
    bool m_enabled = false;
    bool m_fired = false;
    // The missing handler is reported once per set-up, not at every touch.
    bool m_missingHandlerReported = false;
};
