#pragma once

// What the behaviour tests drive a machine with: leaves answered from a script (a value per code, set between
// updates, every question counted), an output that writes down every press in order, a character-like receiver
// that writes down the messages a behaviour sends it, and frames of a chosen length.

#include "ai/behaviour/Duskfall_AIAction.h"
#include "ai/behaviour/Duskfall_AICondition.h"

#include "messages/X_MessageNameTable.h"
#include "messages/X_ObjectID.h"
#include "messages/X_TimeUpdate.h"

#include <cstdio>
#include <map>
#include <string>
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
