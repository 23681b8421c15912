// The hand-to-hand rush and the mercenaries' fighting. A mercenary's dispatcher fights nothing itself: once
// alerted it pushes the band behaviour that fits the distance to a visible target, and each band hands control
// back with the empty name when the target leaves its band, so the dispatcher, run afresh, chooses again. The
// bands are left farther out than they are entered, so a target near a boundary does not swap them every frame.
// The defensive mercenaries keep more distance and never run after an unseen target; their family differs from
// the mercenaries' only in the band distances and in what the dispatcher does about a target out of sight, so
// both are made from one set of rows. Prototypes built before main and registered by name.

#include "aiengine/Duskfall_AIBehaviourDefinition.h"
#include "aiengine/Duskfall_AIStateMachine.h"

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kMercHandBack = "this->C_RequestStateMachineChange( \"\" );";
constexpr const char* kMercAimed = "(EnemyAiming or AllyAiming)";

// The last rows of every fighting state list: turn toward a target off to one side, and fire in every case.
// before and after are the actions that come before the turn and between it and the shot.
std::vector<Duskfall_AIStateDefinition> mercAimAndFire(std::deque<std::string>& texts, std::string_view before,
                                                       std::string_view after)
{
    const std::string& left = texts.emplace_back(std::string(before) + "TurnLeft, " + std::string(after) + "Shoot");
    const std::string& right = texts.emplace_back(std::string(before) + "TurnRight, " + std::string(after) + "Shoot");
    const std::string& ahead = texts.emplace_back(std::string(before) + std::string(after) + "Shoot");
    return {
        {"TargetOnLeft", left, "always"},
        {"TargetOnRight", right, "always"},
        {"always", ahead, "always"},
    };
}

const Duskfall_AIBehaviourDefinition kMeleeRun = {
    "",
    {
        {"TargetOnLeft", "MoveForward, TurnLeft", "always"},
        {"TargetOnRight", "MoveForward, TurnRight", "always"},
        {"always", "MoveForward", "always"},
    },
};

std::unique_ptr<Duskfall_AIStateMachine> buildMeleeCombat()
{
    std::deque<std::string> texts;
    std::vector<Duskfall_AIStateDefinition> rows = {
        {"not Alerted", "none", "Alerted"},
        {"Alerted and not TargetVisible", "ChaseTarget", "TargetVisible"},
        {"TargetFartherThan(1)", "", "TargetCloserThan(1) or not TargetVisible", {}, {}, &kMeleeRun},
    };
    for (Duskfall_AIStateDefinition& row : mercAimAndFire(texts, "", "")) {
        rows.push_back(row);
    }
    return Duskfall_AIBehaviourText::build({"MeleeCombat", rows});
}

const std::unique_ptr<Duskfall_AIStateMachine> sMeleeCombat = buildMeleeCombat();

// Strafing while turning toward the target and firing.
const Duskfall_AIBehaviourDefinition kMercStrafeLeft = {
    "",
    {
        {"TargetOnLeft", "TurnLeft, StrafeLeft, Shoot", "always"},
        {"TargetOnRight", "TurnRight, StrafeLeft, Shoot", "always"},
        {"always", "StrafeLeft, Shoot", "always"},
    },
};

const Duskfall_AIBehaviourDefinition kMercStrafeRight = {
    "",
    {
        {"TargetOnLeft", "TurnLeft, StrafeRight, Shoot", "always"},
        {"TargetOnRight", "TurnRight, StrafeRight, Shoot", "always"},
        {"always", "StrafeRight, Shoot", "always"},
    },
};

// What sets a family apart: its names, the distances at which the dispatcher enters the bands and those at which
// the bands hand back, and what the dispatcher does with a target it cannot see. The distances are condition
// arguments, written as the conditions read them.
struct MercFamily
{
    std::string_view prefix;
    std::string_view closeBelow; // the dispatcher's bands, entered below these
    std::string_view midBelow;
    std::string_view farBelow;
    std::string_view closeUntil; // the bands hand back at these or beyond
    std::string_view strafeUntil;
    std::string_view midUntil;
    std::string_view farUntil;
    // Whether the dispatcher, for a target it cannot see or one in no band, sends the enemy after it facing the
    // player; otherwise it has it turn toward an unseen target and stands idle while a seen one is in no band.
    bool approaches;
};

constexpr MercFamily kMercenary = {"MercCombat", "6.4", "9.6", "19.2", "8", "12", "12", "24", true};
// 14.400001 is the float just above 14.4: a target 14.4 units away (as a float) still counts as in the mid band.
constexpr MercFamily kDefensiveMercenary = {
    "MercCombatDefensive", "8", "14.400001", "24", "10", "18", "18", "30", false};

// The texts of one family's behaviours, kept alive while they are built.
class MercFamilyText
{
public:
    explicit MercFamilyText(const MercFamily& family) : m_family(family) {}

    std::string_view name(std::string_view suffix) { return keep(std::string(m_family.prefix) + std::string(suffix)); }
    std::string_view request(std::string_view suffix)
    {
        return keep("this->C_RequestStateMachineChange( " + std::string(m_family.prefix) + std::string(suffix) + " );");
    }
    std::string_view keep(std::string text) { return m_texts.emplace_back(std::move(text)); }
    std::deque<std::string>& texts() { return m_texts; }
    const MercFamily& family() const { return m_family; }

private:
    const MercFamily& m_family;
    std::deque<std::string> m_texts;
};

std::unique_ptr<Duskfall_AIStateMachine> buildMercDispatcher(const MercFamily& family)
{
    MercFamilyText t(family);
    const auto visibleBelow = [&t](std::string_view distance) {
        return t.keep("TargetVisible and TargetCloserThan(" + std::string(distance) + ")");
    };
    std::vector<Duskfall_AIStateDefinition> rows = {
        {"not Alerted", "none", "Alerted"},
        {visibleBelow(family.closeBelow), "none", "always", {t.request("_CloseCombat")}},
        {visibleBelow(family.midBelow), "none", "always", {t.request("_MidCombat")}},
        {visibleBelow(family.farBelow), "none", "always", {t.request("_FarCombat")}},
        {"TargetVisible and TargetFartherThan(100)", "none", "always", {t.request("_MaximumCombatDistance")}},
    };
    if (family.approaches) {
        rows.push_back(
            {"always", "none", "always", {"this->c_keeporientationtoplayer( 1 );", t.request("_ApproachEnemy")}});
    } else {
        rows.push_back({"Alerted and not TargetVisible", "none", "always", {t.request("_TurnToEnemy")}});
        rows.push_back({"always", "none", "always"});
    }
    return Duskfall_AIBehaviourText::build({family.prefix, rows});
}

// Picks one of the two close-combat styles; a resumed chooser picks again.
std::unique_ptr<Duskfall_AIStateMachine> buildMercCloseCombat(const MercFamily& family)
{
    MercFamilyText t(family);
    return Duskfall_AIBehaviourText::build({
        t.name("_CloseCombat"),
        {
            {t.keep("not TargetVisible or TargetFartherThan(" + std::string(family.closeUntil) + ")"),
             "none",
             "always",
             {kMercHandBack}},
            {"RandomPick(1, 2)", "none", "always", {t.request("_CloseCombat_Move")}},
            {"always", "none", "always", {t.request("_CloseCombat_CrouchAndDodge")}},
        },
    });
}

// The close-combat styles end after 5 seconds too, so that the chooser draws a style again.
std::string_view mercCloseHandBack(MercFamilyText& t)
{
    return t.keep("not TargetVisible or TargetFartherThan(" + std::string(t.family().closeUntil) +
                  ") or TimeInBehaviour(5)");
}

std::unique_ptr<Duskfall_AIStateMachine> buildMercCloseCombatMove(const MercFamily& family)
{
    MercFamilyText t(family);
    const auto strafeUntil = [&t](std::string_view side) {
        return t.keep("TimeInState(1) or not CanDodge" + std::string(side) +
                      " or not TargetVisible or TargetFartherThan(" + std::string(t.family().strafeUntil) + ")");
    };
    // The picks 1 to 3 of 7 move nowhere.
    std::vector<Duskfall_AIStateDefinition> rows = {
        {mercCloseHandBack(t), "none", "always", {kMercHandBack}},
        {"RandomPick(5, 7) and CanDodgeLeft", "JumpLeft", "always"},
        {"RandomPick(7, 7) and CanDodgeRight", "JumpRight", "always"},
        {"RandomPick(4, 7) and CanDodgeLeft", "", strafeUntil("Left"), {}, {}, &kMercStrafeLeft},
        {"RandomPick(6, 7) and CanDodgeRight", "", strafeUntil("Right"), {}, {}, &kMercStrafeRight},
    };
    for (Duskfall_AIStateDefinition& row : mercAimAndFire(t.texts(), "", "")) {
        rows.push_back(row);
    }
    return Duskfall_AIBehaviourText::build({t.name("_CloseCombat_Move"), rows});
}

// A band that jumps aside, where there is room, while someone aims at the character, with the two sides drawn as
// left and right of outOf numbers; then the band's own way of turning and firing.
std::unique_ptr<Duskfall_AIStateMachine> buildMercDodgingBand(MercFamilyText& t, std::string_view suffix,
                                                              std::string_view handBack, std::string_view left,
                                                              std::string_view right, std::string_view before,
                                                              std::string_view after)
{
    const auto dodge = [&t](std::string_view side, std::string_view pick) {
        return t.keep(std::string(kMercAimed) + " and CanDodge" + std::string(side) + " and RandomPick(" +
                      std::string(pick) + ")");
    };
    std::vector<Duskfall_AIStateDefinition> rows = {
        {handBack, "none", "always", {kMercHandBack}},
        {dodge("Left", left), "JumpLeft", "always"},
        {dodge("Right", right), "JumpRight", "always"},
    };
    for (Duskfall_AIStateDefinition& row : mercAimAndFire(t.texts(), before, after)) {
        rows.push_back(row);
    }
    return Duskfall_AIBehaviourText::build({t.name(suffix), rows});
}

std::unique_ptr<Duskfall_AIStateMachine> buildMercCrouchAndDodge(const MercFamily& family)
{
    MercFamilyText t(family);
    return buildMercDodgingBand(t, "_CloseCombat_CrouchAndDodge", mercCloseHandBack(t), "1, 5", "3, 5", "", "Crouch, ");
}

std::unique_ptr<Duskfall_AIStateMachine> buildMercMidCombat(const MercFamily& family)
{
    MercFamilyText t(family);
    const std::string_view handBack = t.keep("not TargetVisible or TargetCloserThan(" + std::string(family.closeBelow) +
                                             ") or TargetFartherThan(" + std::string(family.midUntil) + ")");
    return buildMercDodgingBand(t, "_MidCombat", handBack, "1, 2", "2, 2", "MoveForward, ", "");
}

std::unique_ptr<Duskfall_AIStateMachine> buildMercFarCombat(const MercFamily& family)
{
    MercFamilyText t(family);
    const std::string_view handBack = t.keep("not TargetVisible or TargetFartherThan(" + std::string(family.farUntil) +
                                             ") or TargetCloserThan(" + std::string(family.midBelow) + ")");
    return buildMercDodgingBand(t, "_FarCombat", handBack, "1, 2", "2, 2", "", "Crouch, ");
}

// Standing and firing until a hand-back condition holds.
std::unique_ptr<Duskfall_AIStateMachine> buildMercStanding(const MercFamily& family, std::string_view suffix,
                                                           std::string_view handBack)
{
    MercFamilyText t(family);
    std::vector<Duskfall_AIStateDefinition> rows = {{handBack, "none", "always", {kMercHandBack}}};
    for (Duskfall_AIStateDefinition& row : mercAimAndFire(t.texts(), "", "")) {
        rows.push_back(row);
    }
    return Duskfall_AIBehaviourText::build({t.name(suffix), rows});
}

// The far end: hands back well inside 100 units, where the dispatcher entered it.
std::unique_ptr<Duskfall_AIStateMachine> buildMercMaximum(const MercFamily& family)
{
    return buildMercStanding(family, "_MaximumCombatDistance", "not TargetVisible or TargetCloserThan(80)");
}

// The mercenary faces the player while it runs after the target, firing now and then once it sees it. The facing
// is let go after the hand-back request, in the same list, so that it still reaches the character.
const std::unique_ptr<Duskfall_AIStateMachine> sMercCombatApproachEnemy = Duskfall_AIBehaviourText::build({
    "MercCombat_ApproachEnemy",
    {
        {"not Alerted or (TargetCloserThan(9.6) and TargetVisible)",
         "none",
         "always",
         {kMercHandBack, "this->c_keeporientationtoplayer( 0 );"}},
        {"TargetVisible and Periodic(1, 3)", "Shoot, ChaseTarget", "always"},
        {"always", "ChaseTarget", "always"},
    },
});

const std::unique_ptr<Duskfall_AIStateMachine> sMercCombat = buildMercDispatcher(kMercenary);
const std::unique_ptr<Duskfall_AIStateMachine> sMercCombatCloseCombat = buildMercCloseCombat(kMercenary);
const std::unique_ptr<Duskfall_AIStateMachine> sMercCombatCloseCombatMove = buildMercCloseCombatMove(kMercenary);
const std::unique_ptr<Duskfall_AIStateMachine> sMercCombatCrouchAndDodge = buildMercCrouchAndDodge(kMercenary);
const std::unique_ptr<Duskfall_AIStateMachine> sMercCombatMidCombat = buildMercMidCombat(kMercenary);
const std::unique_ptr<Duskfall_AIStateMachine> sMercCombatFarCombat = buildMercFarCombat(kMercenary);
const std::unique_ptr<Duskfall_AIStateMachine> sMercCombatMaximum = buildMercMaximum(kMercenary);
// Set from outside only: it fires at a seen target until it loses sight of it.
const std::unique_ptr<Duskfall_AIStateMachine> sMercCombatTurnToEnemy =
    buildMercStanding(kMercenary, "_TurnToEnemy", "not TargetVisible");

const std::unique_ptr<Duskfall_AIStateMachine> sMercDefensive = buildMercDispatcher(kDefensiveMercenary);
const std::unique_ptr<Duskfall_AIStateMachine> sMercDefensiveCloseCombat = buildMercCloseCombat(kDefensiveMercenary);
const std::unique_ptr<Duskfall_AIStateMachine> sMercDefensiveCloseCombatMove =
    buildMercCloseCombatMove(kDefensiveMercenary);
const std::unique_ptr<Duskfall_AIStateMachine> sMercDefensiveCrouchAndDodge =
    buildMercCrouchAndDodge(kDefensiveMercenary);
const std::unique_ptr<Duskfall_AIStateMachine> sMercDefensiveMidCombat = buildMercMidCombat(kDefensiveMercenary);
const std::unique_ptr<Duskfall_AIStateMachine> sMercDefensiveFarCombat = buildMercFarCombat(kDefensiveMercenary);
const std::unique_ptr<Duskfall_AIStateMachine> sMercDefensiveMaximum = buildMercMaximum(kDefensiveMercenary);
// The dispatcher sends an unseen target here; turning toward it and firing, the enemy hands back as soon as it
// sees it, so that the dispatcher picks the band. Handing back while it is unseen instead would only make the
// dispatcher send it here again on the next frame, and it would never turn.
const std::unique_ptr<Duskfall_AIStateMachine> sMercDefensiveTurnToEnemy =
    buildMercStanding(kDefensiveMercenary, "_TurnToEnemy", "TargetVisible");

} // namespace
