#pragma once

// What a state of a behaviour runs every frame while it is current: an action list (this file) or a whole nested
// machine, both behind one interface. An action list turns each of its codes into one or two presses of the AI's
// virtual controls. The presses are levels: the input clears them before each update, so an action acts only in
// the frames its state runs. Main thread only.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

class Duskfall_AIConditionEvaluationInterface;
class O_MemoryFile;
class X_MessageNameTable;
class X_TimeUpdate;

// The virtual controls the AI presses. A positive strafe moves left, a negative turn turns left, a positive
// forward moves along the facing.
class Duskfall_AIOutputInterface
{
public:
    virtual ~Duskfall_AIOutputInterface() = default;
    virtual void setForwardAxis(float value) = 0;
    virtual void setStrafeAxis(float value) = 0;
    virtual void setTurnAxis(float value) = 0;
    virtual void setPitchAxis(float value) = 0;
    virtual void setFire(bool value, bool shortWindow) = 0;
    virtual void reservedOutput6(bool value) = 0;
    virtual void setReload(bool value) = 0;
    virtual void setCrouch(bool value) = 0;
    virtual void setJumpLeft(bool value) = 0;
    virtual void setJumpRight(bool value) = 0;
    virtual void setJumpForward(bool value) = 0;
    virtual void setJumpBackward(bool value) = 0;
    virtual void setDodgeLeft(bool value) = 0;
    virtual void setDodgeRight(bool value) = 0;
    virtual void setDodgeForward(bool value) = 0;
    virtual void setDodgeBackward(bool value) = 0;
    virtual void setJump(bool value) = 0;
    virtual void setChase(bool value) = 0;
    virtual void setFollowOrder(bool value) = 0;
    virtual void acquireOrderedTarget(bool value) = 0;
};

// Something a state runs: an action list or a nested machine.
class Duskfall_AIActionOutputInterface
{
public:
    virtual ~Duskfall_AIActionOutputInterface() = default;
    // Parse the message lists held inside with the table; the second also takes "this" as their sender.
    virtual void bindMessages(const X_MessageNameTable& names) = 0;
    virtual void bindMessagesAndSender(const X_MessageNameTable& names) = 0;
    // The state that runs this is being left.
    virtual void stop() = 0;
    // One frame of work.
    virtual void execute(const X_TimeUpdate& timeUpdate, Duskfall_AIOutputInterface& output,
                         Duskfall_AIConditionEvaluationInterface& conditions) = 0;
    [[nodiscard]] virtual std::unique_ptr<Duskfall_AIActionOutputInterface> clone() const = 0;
    virtual void dump(const char* prefix) const = 0;
    virtual void load(O_MemoryFile& file) = 0;
    virtual void save(O_MemoryFile& file) const = 0;
};

// The action codes; the gaps (18, 19) and every code outside 0-30 press nothing.
enum class Duskfall_AIActionCode : std::int32_t
{
    Nothing = 0,
    MoveForward = 1,
    WalkForward = 2,
    MoveBackward = 3,
    MoveForwardStrafeLeft = 4,
    MoveBackwardStrafeLeft = 5,
    StrafeLeft = 6,
    MoveForwardStrafeRight = 7,
    MoveBackwardStrafeRight = 8,
    StrafeRight = 9,
    Crouch = 10,
    TurnLeft = 11,
    TurnRight = 12,
    Shoot = 13,
    ShootOnSight = 14,
    Reserved15 = 15,
    Reload = 16,
    Jump = 17,
    JumpLeft = 20,
    JumpRight = 21,
    JumpForward = 22,
    JumpBackward = 23,
    DodgeLeft = 24,
    DodgeRight = 25,
    DodgeForward = 26,
    DodgeBackward = 27,
    ChaseTarget = 28,
    FollowOrder = 29,
    AcquireTarget = 30,
};

class Duskfall_AIAction final : public Duskfall_AIActionOutputInterface
{
public:
    static constexpr unsigned kChunk = 0;
    static constexpr unsigned kVersion = 1;

    // One to three codes, run in the given order.
    Duskfall_AIAction(std::initializer_list<Duskfall_AIActionCode> codes);
    explicit Duskfall_AIAction(std::vector<Duskfall_AIActionCode> codes);
    Duskfall_AIAction(const Duskfall_AIAction& other) = default;
    Duskfall_AIAction& operator=(const Duskfall_AIAction&) = delete;

    void bindMessages(const X_MessageNameTable&) override {}
    void bindMessagesAndSender(const X_MessageNameTable&) override {}
    void stop() override {}
    void execute(const X_TimeUpdate& timeUpdate, Duskfall_AIOutputInterface& output,
                 Duskfall_AIConditionEvaluationInterface& conditions) override;
    [[nodiscard]] std::unique_ptr<Duskfall_AIActionOutputInterface> clone() const override;
    // "<prefix>Action codes: 13 10"
    void dump(const char* prefix) const override;
    // The codes come from the behaviour's definition: the chunk is empty. load refuses (naming the file, the
    // class and the byte, O_MemoryFileException_WrongChunk) a chunk of a version below 1.
    void load(O_MemoryFile& file) override;
    void save(O_MemoryFile& file) const override;

    const std::vector<Duskfall_AIActionCode>& getCodes() const { return m_codes; }

    // The presses of one code on the output; unknown codes press nothing.
    static void press(Duskfall_AIActionCode code, Duskfall_AIOutputInterface& output);

private:
    std::vector<Duskfall_AIActionCode> m_codes;
};
