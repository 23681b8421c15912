// The mobster's fighting behaviours and those of its defensive kind. A dispatcher requests the band behaviour that
// fits the distance to a visible target; each band behaviour fights inside its band and hands control back once
// the target leaves it, so that the dispatcher picks again. The mobster closes in: it backs away from a target
// too close and chases one out of reach or out of sight. The defensive mobster holds its ground and turns toward
// a target it cannot see. Both kinds are made from the same rows and differ only where their thresholds and
// requests do. Prototypes built before main and registered by name; enemies run clones of them.

#include "aiengine/Duskfall_AIBehaviourDefinition.h"
#include "aiengine/Duskfall_AIStateMachine.h"

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr const char* kMobsterHandBack = "this->C_RequestStateMachineChange( \"\" );";

using MobsterRows = std::vector<Duskfall_AIStateDefinition>;
using MobsterPrototypes = std::vector<std::unique_ptr<Duskfall_AIStateMachine>>;

// The definitions only view their texts; what a family composes lives here until its machines are built. A deque
// never moves its strings, so the views stay valid while it grows.
class MobsterTexts
{
public:
    std::string_view keep(std::string text)
    {
        m_texts.push_back(std::move(text));
        return m_texts.back();
    }

private:
    std::deque<std::string> m_texts;
};

// Turn toward a target off to one side and fire, fire at one ahead: before goes ahead of the turn, between after
// it, so that a move keeps its place among the presses.
MobsterRows mobsterAimAndFire(MobsterTexts& texts, std::string_view before, std::string_view between)
{
    const std::string common = std::string(between) + "Shoot";
    return {
        {"TargetOnLeft", texts.keep(std::string(before) + "TurnLeft, " + common), "always"},
        {"TargetOnRight", texts.keep(std::string(before) + "TurnRight, " + common), "always"},
        {"always", texts.keep(std::string(before) + common), "always"},
    };
}

// A band behaviour: hand back once handBackWhen holds, otherwise aim and fire, with a move if given.
MobsterRows mobsterBandRows(MobsterTexts& texts, std::string_view handBackWhen, std::string_view before,
                            std::string_view between)
{
    MobsterRows rows{{handBackWhen, "none", "always", {kMobsterHandBack}}};
    const MobsterRows fire = mobsterAimAndFire(texts, before, between);
    rows.insert(rows.end(), fire.begin(), fire.end());
    return rows;
}

std::string mobsterRequest(std::string_view name)
{
    return "this->C_RequestStateMachineChange( " + std::string(name) + " );";
}

// One dispatcher state after the first: its entry condition, the band it requests (none when empty) and a message
// sent ahead of the request.
struct MobsterDispatch
{
    std::string_view enterWhen;
    std::string_view band;
    std::string_view ahead = {};
};

// Where the two kinds differ. Every other row is shared, the strafing machines of close combat included.
struct MobsterFamily
{
    std::string_view prefix;
    std::vector<MobsterDispatch> dispatch;
    std::string_view closeHandBack;
    std::string_view strafeEnds; // after the shared reasons: the side is taken, the target is not visible
    std::string_view maximumHandBack;
    std::string_view midHandBack;
    std::string_view turnHandBack;
};

MobsterPrototypes buildMobsterFamily(const MobsterFamily& family)
{
    MobsterTexts texts;
    const auto name = [&](std::string_view suffix) {
        return texts.keep(std::string(family.prefix) + std::string(suffix));
    };

    MobsterRows dispatcher{{"not Alerted", "none", "Alerted"}};
    for (const MobsterDispatch& d : family.dispatch) {
        std::vector<std::string_view> onEntry;
        if (!d.ahead.empty()) {
            onEntry.push_back(d.ahead);
        }
        if (!d.band.empty()) {
            onEntry.push_back(texts.keep(mobsterRequest(name(d.band))));
        }
        dispatcher.push_back({d.enterWhen, "none", "always", onEntry});
    }

    // Close combat strafes toward a free side picked at random, turning toward the target and firing on the way.
    struct Side
    {
        std::string_view pick;
        std::string_view freeSide;
        std::string_view strafe;
    };
    const Side sides[] = {{"RandomPick(1, 10)", "CanDodgeLeft", "StrafeLeft, "},
                          {"RandomPick(6, 10)", "CanDodgeRight", "StrafeRight, "}};
    std::deque<Duskfall_AIBehaviourDefinition> strafing;
    MobsterRows close{{family.closeHandBack, "none", "always", {kMobsterHandBack}}};
    for (const Side& side : sides) {
        strafing.push_back({"", mobsterAimAndFire(texts, "", side.strafe)});
        Duskfall_AIStateDefinition row{texts.keep(std::string(side.pick) + " and " + std::string(side.freeSide)), "",
                                       texts.keep("TimeInState(3) or not " + std::string(side.freeSide) +
                                                  " or not TargetVisible or " + std::string(family.strafeEnds))};
        row.nested = &strafing.back();
        close.push_back(row);
    }
    const MobsterRows standing = mobsterAimAndFire(texts, "", "");
    close.insert(close.end(), standing.begin(), standing.end());

    MobsterPrototypes built;
    built.push_back(Duskfall_AIBehaviourText::build({family.prefix, dispatcher}));
    built.push_back(Duskfall_AIBehaviourText::build({name("_CloseCombat"), close}));
    built.push_back(Duskfall_AIBehaviourText::build(
        {name("_MaximumCombatDistance"), mobsterBandRows(texts, family.maximumHandBack, "", "")}));
    built.push_back(Duskfall_AIBehaviourText::build(
        {name("_MidCombat"), mobsterBandRows(texts, family.midHandBack, "MoveForward, ", "")}));
    built.push_back(
        Duskfall_AIBehaviourText::build({name("_TurnToEnemy"), mobsterBandRows(texts, family.turnHandBack, "", "")}));
    return built;
}

const MobsterPrototypes sMobsterCombat = buildMobsterFamily({
    "MobsterCombat",
    {
        {"TargetVisible and TargetCloserThan(1)", "_BackAway"},
        {"TargetVisible and TargetCloserThan(4)", "_CloseCombat"},
        {"TargetVisible and TargetCloserThan(9.6)", "_MidCombat"},
        {"TargetVisible and TargetFartherThan(100)", "_MaximumCombatDistance"},
        {"always", "_ApproachEnemy", "this->c_keeporientationtoplayer( 1 );"},
    },
    "not TargetVisible or TargetFartherThan(5) or TargetCloserThan(1)",
    "TargetFartherThan(12) or TargetCloserThan(1)",
    "not TargetVisible or TargetCloserThan(80)",
    "not TargetVisible or TargetCloserThan(4) or TargetFartherThan(12)",
    "TargetVisible",
});

// Too close, the mobster backs off while it keeps firing.
const std::unique_ptr<Duskfall_AIStateMachine> sMobsterCombatBackAway = [] {
    MobsterTexts texts;
    return Duskfall_AIBehaviourText::build(
        {"MobsterCombat_BackAway",
         mobsterBandRows(texts, "not TargetVisible or TargetFartherThan(1.25)", "", "MoveBackward, ")});
}();

// The chase keeps the enemy facing the player; it fires only one second in four, and only at a target in sight.
const std::unique_ptr<Duskfall_AIStateMachine> sMobsterCombatApproachEnemy = Duskfall_AIBehaviourText::build({
    "MobsterCombat_ApproachEnemy",
    {
        {"not Alerted or (TargetCloserThan(9.6) and TargetVisible)",
         "none",
         "always",
         {kMobsterHandBack, "this->c_keeporientationtoplayer( 0 );"}},
        {"TargetVisible and Periodic(1, 3)", "Shoot, ChaseTarget", "always"},
        {"always", "ChaseTarget", "always"},
    },
});

// 7.2000003 is one float step above 7.2f: a target at 7.2f still counts as close.
const MobsterPrototypes sMobsterCombatDefensive = buildMobsterFamily({
    "MobsterCombatDefensive",
    {
        {"TargetVisible and TargetCloserThan(7.2000003)", "_CloseCombat"},
        {"TargetVisible and TargetCloserThan(12.8)", "_MidCombat"},
        {"TargetVisible", "_MaximumCombatDistance"},
        {"Alerted and not TargetVisible", "_TurnToEnemy"},
        {"always", ""},
    },
    "TargetFartherThan(9)",
    "TargetFartherThan(16)",
    "not TargetVisible or TargetCloserThan(12.8)",
    "not TargetVisible or TargetCloserThan(7.2000003) or TargetFartherThan(16)",
    "TargetVisible or not Alerted",
});

} // namespace
