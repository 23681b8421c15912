#pragma once

// What the behaviour tests drive a machine with: leaves answered from a script (a value per code, set between
// updates, every question counted), leaves that also measure a target's distance and read the input's counters,
// an output that writes down every press in order, a character-like receiver that writes down the messages a
// behaviour sends it, frames of a chosen length, and an enemy's behaviour-name stack in small.

#include "aiengine/Duskfall_AIAction.h"
#include "aiengine/Duskfall_AICondition.h"
#include "aiengine/Duskfall_AIStateMachine.h"
#include "aiengine/Duskfall_AIStateMachineRegistry.h"

#include "messages/X_MessageNameTable.h"
#include "messages/X_ObjectID.h"
#include "messages/X_TimeUpdate.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class X_CharacterMessage_KeepOrientationToPlayer;
class X_CharacterMessage_RequestStateMachineChange;

// Codes 1-23 answer the no-argument question, 24-34 the one-argument question, 35-36 the two-argument question;
// a code asked the wrong way answers false, as the enemy's input does. TimeInState and TimeInBehaviour read the
// machine's timers; every other leaf answers its scripted value (false until set).
class ScriptedLeaves final : public Duskfall_AIConditionEvaluationInterface
{
public:
    void set(Duskfall_AILeaf code, bool value) { m_values[static_cast<int>(code)] = value; }
    int asked(Duskfall_AILeaf code) const
    {
        const auto it = m_asked.find(static_cast<int>(code));
        return it == m_asked.end() ? 0 : it->second;
    }
    void clearCounts() { m_asked.clear(); }

    bool evaluateTwoArguments(const X_TimeUpdate&, const X_TimeUpdate&, std::int32_t code, float, float) override
    {
        ++m_asked[code];
        return code >= 35 && code <= 36 && value(code);
    }
    bool evaluateOneArgument(const X_TimeUpdate& behaviourTimer, const X_TimeUpdate& stateTimer, std::int32_t code,
                             float a) override
    {
        ++m_asked[code];
        if (code == static_cast<int>(Duskfall_AILeaf::TimeInState)) {
            return stateTimer.getTime() >= a;
        }
        if (code == static_cast<int>(Duskfall_AILeaf::TimeInBehaviour)) {
            return behaviourTimer.getTime() >= a;
        }
        return code >= 24 && code <= 34 && value(code);
    }
    bool evaluateNoArgument(const X_TimeUpdate&, const X_TimeUpdate&, std::int32_t code) override
    {
        ++m_asked[code];
        if (code == static_cast<int>(Duskfall_AILeaf::Always)) {
            return true;
        }
        return code >= 1 && code <= 23 && value(code);
    }

private:
    bool value(int code) const
    {
        const auto it = m_values.find(code);
        return it != m_values.end() && it->second;
    }

    std::map<int, bool> m_values;
    std::map<int, int> m_asked;
};

// The leaves whose arguments decide a fight answered as the enemy's input answers them: TargetCloserThan and
// TargetFartherThan measure the distance to the target; RandomPick reads the random counter, Periodic the AI
// clock, Chance the random draw and ShotsFiredAtLeast the burst counter, each once it is given. Every other leaf,
// and each of those four while its number is not given, is scripted.
class TargetLeaves final : public Duskfall_AIConditionEvaluationInterface
{
public:
    // The distance the enemy's input reports while it has no target.
    static constexpr float kNoTarget = std::numeric_limits<float>::max();

    ScriptedLeaves scripted;
    float distance = kNoTarget;
    std::optional<int> randomCounter;
    std::optional<float> clock;
    std::optional<float> draw;
    std::optional<int> shots;

    bool evaluateTwoArguments(const X_TimeUpdate& behaviourTimer, const X_TimeUpdate& stateTimer, std::int32_t code,
                              float a, float b) override
    {
        if (code == static_cast<int>(Duskfall_AILeaf::RandomPick) && randomCounter) {
            return *randomCounter % static_cast<int>(b) + 1 == static_cast<int>(a);
        }
        if (code == static_cast<int>(Duskfall_AILeaf::Periodic) && clock) {
            return std::fmod(*clock, a + b) <= a;
        }
        return scripted.evaluateTwoArguments(behaviourTimer, stateTimer, code, a, b);
    }
    bool evaluateOneArgument(const X_TimeUpdate& behaviourTimer, const X_TimeUpdate& stateTimer, std::int32_t code,
                             float a) override
    {
        if (code == static_cast<int>(Duskfall_AILeaf::TargetCloserThan)) {
            return distance < a;
        }
        if (code == static_cast<int>(Duskfall_AILeaf::TargetFartherThan)) {
            return distance >= a;
        }
        if (code == static_cast<int>(Duskfall_AILeaf::Chance) && draw) {
            return *draw <= a;
        }
        if (code == static_cast<int>(Duskfall_AILeaf::ShotsFiredAtLeast) && shots) {
            return *shots >= static_cast<int>(a);
        }
        return scripted.evaluateOneArgument(behaviourTimer, stateTimer, code, a);
    }
    bool evaluateNoArgument(const X_TimeUpdate& behaviourTimer, const X_TimeUpdate& stateTimer,
                            std::int32_t code) override
    {
        return scripted.evaluateNoArgument(behaviourTimer, stateTimer, code);
    }
};

// Every press as "name(value)" or "name(value, value)", in order.
class RecordingOutput final : public Duskfall_AIOutputInterface
{
public:
    std::vector<std::string> calls;

    void setForwardAxis(float v) override { axis("setForwardAxis", v); }
    void setStrafeAxis(float v) override { axis("setStrafeAxis", v); }
    void setTurnAxis(float v) override { axis("setTurnAxis", v); }
    void setPitchAxis(float v) override { axis("setPitchAxis", v); }
    void setFire(bool v, bool shortWindow) override
    {
        calls.push_back(std::string("setFire(") + flag(v) + ", " + flag(shortWindow) + ")");
    }
    void reservedOutput6(bool v) override { button("reservedOutput6", v); }
    void setReload(bool v) override { button("setReload", v); }
    void setCrouch(bool v) override { button("setCrouch", v); }
    void setJumpLeft(bool v) override { button("setJumpLeft", v); }
    void setJumpRight(bool v) override { button("setJumpRight", v); }
    void setJumpForward(bool v) override { button("setJumpForward", v); }
    void setJumpBackward(bool v) override { button("setJumpBackward", v); }
    void setDodgeLeft(bool v) override { button("setDodgeLeft", v); }
    void setDodgeRight(bool v) override { button("setDodgeRight", v); }
    void setDodgeForward(bool v) override { button("setDodgeForward", v); }
    void setDodgeBackward(bool v) override { button("setDodgeBackward", v); }
    void setJump(bool v) override { button("setJump", v); }
    void setChase(bool v) override { button("setChase", v); }
    void setFollowOrder(bool v) override { button("setFollowOrder", v); }
    void acquireOrderedTarget(bool v) override { button("acquireOrderedTarget", v); }

    std::string joined() const
    {
        std::string all;
        for (const std::string& call : calls) {
            all += all.empty() ? call : " " + call;
        }
        return all;
    }

private:
    static const char* flag(bool v) { return v ? "true" : "false"; }
    void axis(const char* name, float v) { calls.push_back(std::string(name) + "(" + number(v) + ")"); }
    void button(const char* name, bool v) { calls.push_back(std::string(name) + "(" + flag(v) + ")"); }
    static std::string number(float v)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
        return text;
    }
};

// Stands for an enemy: an object of its own that takes the two messages behaviours send their character and
// writes them down as "C_RequestStateMachineChange()" and "C_KeepOrientationToPlayer(1)".
class BehaviourTestReceiver
{
public:
    explicit BehaviourTestReceiver(const char* name = nullptr);
    ~BehaviourTestReceiver();
    BehaviourTestReceiver(const BehaviourTestReceiver&) = delete;
    BehaviourTestReceiver& operator=(const BehaviourTestReceiver&) = delete;

    X_ObjectID getID() const { return m_id; }
    // A table binding "this" to this receiver, as the character's own table does.
    X_MessageNameTable names() const;

    void onRequest(const X_CharacterMessage_RequestStateMachineChange& message);
    void onKeepOrientation(const X_CharacterMessage_KeepOrientationToPlayer& message);

    std::vector<std::string> received;

private:
    X_ObjectID m_id;
};

// One frame of the given length, as the enemy's input hands its machine.
inline X_TimeUpdate behaviourFrame(float seconds)
{
    return X_TimeUpdate(seconds, 0.0f, 1.0f);
}

// An enemy's behaviour-name stack in small, bound to a stand-in enemy: a request pushes its name, the empty name
// pops (never the last name), and after the update in which a request arrived a fresh clone of the name on top
// runs, as the character carries its requests out.
class BehaviourStackRun
{
public:
    explicit BehaviourStackRun(std::vector<std::string> stack) : m_stack(std::move(stack)) { start(); }

    TargetLeaves leaves;

    bool exists() const { return m_machine != nullptr; }
    const std::string& top() const { return m_stack.back(); }
    // The state of the behaviour that ran the last update, after it.
    int state() const { return m_state; }
    // The names bottom first, joined by " > ".
    std::string stack() const
    {
        std::string all;
        for (const std::string& name : m_stack) {
            all += all.empty() ? name : " > " + name;
        }
        return all;
    }
    void set(const std::vector<std::pair<Duskfall_AILeaf, bool>>& values)
    {
        for (const auto& [leaf, value] : values) {
            leaves.scripted.set(leaf, value);
        }
    }

    // One update of the top behaviour: its presses, then " | " and each message the enemy received.
    std::string update(float seconds)
    {
        RecordingOutput output;
        m_enemy.received.clear();
        m_machine->execute(behaviourFrame(seconds), output, leaves);
        m_state = m_machine->getCurrentState();
        std::string text = output.joined();
        bool requested = false;
        const std::string request = "C_RequestStateMachineChange(";
        for (const std::string& message : m_enemy.received) {
            text += " | " + message;
            if (message.rfind(request, 0) == 0) {
                requested = true;
                const std::string name = message.substr(request.size(), message.size() - request.size() - 1);
                if (!name.empty()) {
                    m_stack.push_back(name);
                } else if (m_stack.size() > 1) {
                    m_stack.pop_back();
                }
            }
        }
        if (requested) {
            start();
        }
        return text;
    }

private:
    void start()
    {
        m_machine = Duskfall_AIStateMachineRegistry::createByName(top());
        if (m_machine) {
            m_machine->bindMessagesAndSender(m_enemy.names());
        }
    }

    std::vector<std::string> m_stack;
    BehaviourTestReceiver m_enemy;
    std::unique_ptr<Duskfall_AIStateMachine> m_machine;
    int m_state = -1;
};
