#pragma once

// The behaviours are written as data, one row per state, in the notation of the behaviour tables: the entry and
// yield conditions as infix text over the leaf names ("Chance(0.6) and (EnemyAiming or AllyAiming)", "always"),
// the action names in order ("TurnLeft, Shoot, Crouch", "none") or a nested machine, and the message texts of the
// two lists. build turns a definition into its machine once, at start-up, through the condition builders; a
// name nobody knows, an unbalanced text or a wrong argument count is refused naming the behaviour and the state.

#include "aiengine/Duskfall_AIAction.h"
#include "aiengine/Duskfall_AICondition.h"

#include <memory>
#include <string_view>
#include <vector>

class Duskfall_AIStateMachine;
struct Duskfall_AIBehaviourDefinition;

struct Duskfall_AIStateDefinition
{
    std::string_view enterWhen;
    std::string_view actions; // ignored when nested is given
    std::string_view yieldsWhen;
    std::vector<std::string_view> onEntry = {};
    std::vector<std::string_view> onExit = {};
    const Duskfall_AIBehaviourDefinition* nested = nullptr; // observed; a machine without name
};

struct Duskfall_AIBehaviourDefinition
{
    std::string_view name; // empty for a nested machine
    std::vector<Duskfall_AIStateDefinition> states;
};

class Duskfall_AIBehaviourText
{
public:
    // The machine of the definition, registered under its name when it has one. Throws
    // Duskfall_AIException_BadDefinition.
    [[nodiscard]] static std::unique_ptr<Duskfall_AIStateMachine>
    build(const Duskfall_AIBehaviourDefinition& definition);

    // One condition; behaviour and state only name the place in the error text.
    static Duskfall_AICondition parseCondition(std::string_view text, std::string_view behaviour, int state);
    // One to three action names, comma-separated; "none" is the code Nothing.
    static std::vector<Duskfall_AIActionCode> parseActions(std::string_view text, std::string_view behaviour,
                                                           int state);
};
