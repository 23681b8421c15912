#pragma once

// Decides once per character sub-step what the character's lower and upper body do, each as an animation state
// (a group-0 index of the animation pair table or one of its weapon-specific first indices), from the bound player
// input, the character's properties and its arsenal. Two machines, one per body half, run over the same eleven
// input states; each half chooses only among what the other allows. The fire control times shots for the two
// states that can fire. Reads no device and drives no animation: the character input reads the two choices. The
// properties and the arsenal are observed between attach and detach. Main thread only.

#include "player/X_InputStateEvaluator.h"
#include "player/X_PlayerInputStateBase.h"

#include <cstdint>

class O_MemoryFile;
class X_WeaponArsenal;

class X_PlayerInputEvaluator
{
public:
    // The shot timing and the pending reload of the two states that fire.
    class FireControl
    {
    public:
        FireControl() { reset(); }
        void attach(X_WeaponArsenal* arsenal, X_CharacterProperties* properties);
        void detach();
        // Everything but the pending reload back to rest.
        void reset();
        // The time to the first shot event from the active weapon's shooting frequency; 0 without a weapon or a
        // frequency.
        void startFiring();
        void repeatFiring();
        void stopFiring();
        void setRapidFire(bool on);

        bool isActive() const { return m_active; }
        float getShotEventTime() const { return m_shotEventTime; }
        std::uint32_t getShotPhase() const { return m_shotPhase; }
        void setShotPhase(std::uint32_t phase) { m_shotPhase = phase; }
        bool isShotRestartPending() const { return m_shotRestartPending; }
        void setShotRestartPending(bool on) { m_shotRestartPending = on; }
        bool isReloadPending() const { return m_reloadPending; }
        void setReloadPending(bool on) { m_reloadPending = on; }
        bool isFireAllowed() const { return m_fireAllowed; }
        void setFireAllowed(bool on) { m_fireAllowed = on; }
        bool isHeldFireAllowed() const { return m_heldFireAllowed; }
        void setHeldFireAllowed(bool on) { m_heldFireAllowed = on; }
        bool isRepeatShot() const { return m_repeatShot; }
        void setRepeatShot(bool on) { m_repeatShot = on; }
        bool isRapidFire() const { return m_rapidFire; }

        // Chunk 0, version 1; load refuses like the states, and a shot event time below 0, beyond a million
        // seconds or not a number and a shot phase past 3 naming their byte, changing nothing.
        void load(O_MemoryFile& file);
        void save(O_MemoryFile& file) const;

    private:
        bool m_active = false;
        float m_shotEventTime = 0.0f;
        std::uint32_t m_shotPhase = 0;
        bool m_repeatShot = false;
        bool m_fireAllowed = true;
        bool m_heldFireAllowed = true;
        bool m_rapidFire = false;
        bool m_shotRestartPending = false;
        bool m_reloadPending = false;
        X_WeaponArsenal* m_arsenal = nullptr;
        X_CharacterProperties* m_properties = nullptr;
    };

#define DF_SIMPLE_INPUT_STATE(Name)                                                                                    \
    class Name final : public X_PlayerInputStateBase                                                                   \
    {                                                                                                                  \
    public:                                                                                                            \
        bool evaluate(std::int32_t& animationState) override;                                                          \
        bool isInterruptible() override;                                                                               \
                                                                                                                       \
    protected:                                                                                                         \
        const char* getClassName() const override { return "X_PlayerInputEvaluator::" #Name; }                         \
    };
    // Always willing and always interruptible: the fallback of both halves; plays a custom idle once.
    DF_SIMPLE_INPUT_STATE(State_StandIdle)
    // Falls while falling, lands once on the ground; left only after the landing.
    DF_SIMPLE_INPUT_STATE(State_FallLand)
    // Never chosen; keeps its index in both machines.
    DF_SIMPLE_INPUT_STATE(State_Turn180)
    DF_SIMPLE_INPUT_STATE(State_Jump)
    DF_SIMPLE_INPUT_STATE(State_GetDamage)
    DF_SIMPLE_INPUT_STATE(State_Use)
    DF_SIMPLE_INPUT_STATE(State_Death)
    // Never chosen; keeps its index in both machines.
    DF_SIMPLE_INPUT_STATE(State_Peek)
#undef DF_SIMPLE_INPUT_STATE

    // Walks, runs, strafes, turns on the spot and crouches; never interrupted.
    class State_Movement final : public X_PlayerInputStateBase
    {
    public:
        // Turns on the spot start at this aim axis (the settings' TurningThresholdValue).
        void attach(X_CharacterProperties* properties, float turnThreshold);
        void release();
        float getTurnThreshold() const { return m_turnThreshold; }
        bool evaluate(std::int32_t& animationState) override;
        bool isInterruptible() override { return false; }
        // The state's chunk nested, then the threshold.
        void load(O_MemoryFile& file) override;
        void save(O_MemoryFile& file) override;

    protected:
        const char* getClassName() const override { return "X_PlayerInputEvaluator::State_Movement"; }

    private:
        float m_turnThreshold = 0.0f;
    };

    // The two states that fire: the shared fire and reload test over the fire control and the arsenal.
    class State_ShootingBase : public X_PlayerInputStateBase
    {
    public:
        void attach(X_CharacterProperties* properties, FireControl* fireControl, X_WeaponArsenal* arsenal);
        void release();
        // Fires when allowed, the shoot control is down and a weapon holds bullets; marks a reload wanted when
        // the weapons are empty or reload is held, until the clips are full. No input or no active weapon: no,
        // nothing changes.
        bool evaluateShooting(bool& reloadWanted, std::int32_t& animationState);
        bool isInterruptible() override { return isFinished(); }

    protected:
        ~State_ShootingBase() = default;
        FireControl* getFireControl() const { return m_fireControl; }
        X_WeaponArsenal* getArsenal() const { return m_arsenal; }

    private:
        FireControl* m_fireControl = nullptr;
        X_WeaponArsenal* m_arsenal = nullptr;
    };

    // Shoots, reloads and changes weapons: holster or mode switch or discard, then the draw.
    class State_WeaponSpecific final : public State_ShootingBase
    {
    public:
        void release();
        bool evaluate(std::int32_t& animationState) override;
        void enter(std::int32_t animationState) override;
        void leave(std::int32_t animationState) override;
        void resume(std::int32_t animationState) override;
        void onAnimationFinished(std::int32_t animationState) override;
        bool isShootingAnimation(std::int32_t animationState) override;
        bool isWeaponChangeReady() const { return m_changeReady; }
        // A WeaponID, -1 for none.
        std::int32_t getWeaponChangeTarget() const { return m_targetWeaponID; }
        bool isDrawPending() const { return m_drawPending; }
        // The character now holds the weapon.
        void clearWeaponChange();
        // The state's chunk nested, then the change.
        void load(O_MemoryFile& file) override;
        void save(O_MemoryFile& file) override;

    protected:
        const char* getClassName() const override { return "X_PlayerInputEvaluator::State_WeaponSpecific"; }

    private:
        void reportSelectedWeapon(std::int32_t animationState);

        std::int32_t m_targetWeaponID = -1;
        bool m_drawPending = false;
        bool m_changeReady = false;
    };

    // Dodges and jumps sideways or back, and the shoot dodge: started with the dodge heading, re-fired while it
    // runs, ended by heading once the properties allow.
    class State_DodgeSpecific final : public State_ShootingBase
    {
    public:
        bool evaluate(std::int32_t& animationState) override;
        void enter(std::int32_t animationState) override;
        void resume(std::int32_t animationState) override;
        bool isShootingAnimation(std::int32_t animationState) override { return isShootDodgeAnimation(animationState); }
        static bool isShootDodgeAnimation(std::int32_t animationState);
        bool hasDodgeOrMoveInput() const;

    protected:
        const char* getClassName() const override { return "X_PlayerInputEvaluator::State_DodgeSpecific"; }

    private:
        bool evaluateStart(std::int32_t& animationState);
    };

    // The indices of each machine.
    static constexpr int kStateCount = 11;

    X_PlayerInputEvaluator() = default;
    virtual ~X_PlayerInputEvaluator()
    {
        detach();
    }
    X_PlayerInputEvaluator(const X_PlayerInputEvaluator&) = delete;
    X_PlayerInputEvaluator& operator=(const X_PlayerInputEvaluator&) = delete;

    // Builds both machines over the states; nothing allocates in update afterwards. On a failure it detaches and
    // rethrows.
    void attach(X_CharacterProperties* properties, X_WeaponArsenal* arsenal, float movementStateParameter);
    void detach();
    bool isAttached() const
    {
        return m_attached;
    }
    // Every state's flags and both machines back to rest, without leaving; the next update enters anew. The fire
    // control and the weapon change stay.
    void reset();
    void setPlayerInput(X_PlayerInputInterface* input);
    // One sub-step; only while attached.
    void update();
    void onLowerBodyAnimationFinished()
    {
        m_lowerBody.notifyAnimationFinished();
    }
    void onUpperBodyAnimationFinished()
    {
        m_upperBody.notifyAnimationFinished();
    }
    std::int32_t getLowerBodyAnimationState() const
    {
        return m_lowerBody.getCurrentAnimationState();
    }
    std::int32_t getUpperBodyAnimationState() const
    {
        return m_upperBody.getCurrentAnimationState();
    }

    float getShotEventTime() const
    {
        return m_fireControl.getShotEventTime();
    }
    std::uint32_t getShotPhase() const
    {
        return m_fireControl.getShotPhase();
    }
    bool isShotRestartPending() const
    {
        return m_fireControl.isShotRestartPending();
    }
    void clearShotRestartPending()
    {
        m_fireControl.setShotRestartPending(false);
    }
    void allowFire()
    {
        m_fireControl.setFireAllowed(true);
    }
    void allowHeldFire()
    {
        m_fireControl.setHeldFireAllowed(true);
    }
    bool wantsRepeatedShot() const
    {
        return m_fireControl.isRepeatShot();
    }
    std::int32_t getShootAnimationState() const;
    bool isWeaponChangeReady() const
    {
        return m_weaponSpecific.isWeaponChangeReady();
    }
    std::int32_t getWeaponChangeTarget() const
    {
        return m_weaponSpecific.getWeaponChangeTarget();
    }
    void clearWeaponChange()
    {
        m_weaponSpecific.clearWeaponChange();
    }

    // Chunk 0, version 1: the fire control, the eleven states, both machines, each nested. load reads the whole
    // chunk before anything changes: a refused part (another version, a short chunk, an index or animation state
    // out of range; O_MemoryFileException_* naming file, byte and class) leaves the evaluator as it was.
    void load(O_MemoryFile& file);
    void save(O_MemoryFile& file);
    // The legends and both machines' transitions through X_Dump.
    void dump() const;

    // The end of a sub-step, once both halves have selected: each half leaves what it ran, commits and enters or
    // resumes its choice, where an animation state the other half runs is neither left nor entered twice; then
    // the fire control starts, repeats or stops by the upper half's shooting. The upper half's states are
    // player-input states. Public so that it can be shown over states of a test's own.
    static void switchStates(X_InputStateEvaluator& upper, X_InputStateEvaluator& lower, FireControl& fireControl);

    // For tests and the character's dump.
    const X_InputStateEvaluator& getLowerBody() const
    {
        return m_lowerBody;
    }
    const X_InputStateEvaluator& getUpperBody() const
    {
        return m_upperBody;
    }
    const FireControl& getFireControl() const
    {
        return m_fireControl;
    }
    const State_WeaponSpecific& getWeaponSpecific() const
    {
        return m_weaponSpecific;
    }

private:
    void build(X_WeaponArsenal* arsenal, float movementStateParameter);
    void readChunk(O_MemoryFile& file);
    void switchStates();

    bool m_attached = false;
    X_CharacterProperties* m_properties = nullptr;
    FireControl m_fireControl;
    State_StandIdle m_standIdle;
    State_FallLand m_fallLand;
    State_Movement m_movement;
    State_Turn180 m_turn180;
    State_WeaponSpecific m_weaponSpecific;
    State_Jump m_jump;
    State_GetDamage m_getDamage;
    State_Use m_use;
    State_Death m_death;
    State_DodgeSpecific m_dodgeSpecific;
    State_Peek m_peek;
    X_InputStateEvaluator m_lowerBody;
    X_InputStateEvaluator m_upperBody;
    // Scratch rows of update, in lower-body and upper-body order; sized at attach.
    X_InputStateEvaluator::BitRow m_lowerRow;
    X_InputStateEvaluator::BitRow m_upperRow;
};
