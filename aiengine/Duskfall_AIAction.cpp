/*
 * Turns a list of action codes into calls on an output interface, the way a player's presses would
 * drive a character. Executing walks the list in order and hands each code to one switch, which
 * sets an axis or raises a flag. The list is the object's whole state here: cloning copies it and
 * dumping prints it, while saving and loading handle only a versioned chunk that carries none of
 * it.
 */
#include "aiengine/Duskfall_AIAction.h"

#include "messages/X_Dump.h"

#include "O_ChunkVersions.h"
#include "O_MemoryFile.h"

#include <cstdio>
#include <utility>

Duskfall_AIAction::Duskfall_AIAction(std::initializer_list<Duskfall_AIActionCode> codes) : m_codes(codes)
{}

Duskfall_AIAction::Duskfall_AIAction(std::vector<Duskfall_AIActionCode> codes) : m_codes(std::move(codes))
{}

void Duskfall_AIAction::execute(const X_TimeUpdate&, Duskfall_AIOutputInterface& output,
                                Duskfall_AIConditionEvaluationInterface&)
{
    // Order matters when two codes set the same axis: with MoveForward then WalkForward, the
    // output is given 1.0 first and 0.5 last. The time and the conditions play no part.
    for (const Duskfall_AIActionCode code : m_codes) {
        press(code, output);
    }
}

void Duskfall_AIAction::press(Duskfall_AIActionCode code, Duskfall_AIOutputInterface& output)
{
    using C = Duskfall_AIActionCode;
    switch (code) {
    case C::MoveForward:
        output.setForwardAxis(1.0f);
        break;
    case C::WalkForward:
        output.setForwardAxis(0.5f);
        break;
    case C::MoveBackward:
        output.setForwardAxis(-1.0f);
        break;
    // A diagonal code sets both axes, whereas a plain move or strafe touches only its own, so the
    // two can be combined in one list.
    case C::MoveForwardStrafeLeft:
        output.setForwardAxis(1.0f);
        output.setStrafeAxis(1.0f);
        break;
    case C::MoveBackwardStrafeLeft:
        output.setForwardAxis(-1.0f);
        output.setStrafeAxis(1.0f);
        break;
    case C::StrafeLeft:
        output.setStrafeAxis(1.0f);
        break;
    case C::MoveForwardStrafeRight:
        output.setForwardAxis(1.0f);
        output.setStrafeAxis(-1.0f);
        break;
    case C::MoveBackwardStrafeRight:
        output.setForwardAxis(-1.0f);
        output.setStrafeAxis(-1.0f);
        break;
    case C::StrafeRight:
        output.setStrafeAxis(-1.0f);
        break;
    case C::Crouch:
        output.setCrouch(true);
        break;
    case C::TurnLeft:
        // The turn axis has the opposite sign to the strafe axis: left is -1 here but +1 when
        // strafing.
        output.setTurnAxis(-1.0f);
        break;
    case C::TurnRight:
        output.setTurnAxis(1.0f);
        break;
    case C::Shoot:
        output.setFire(true, false);
        break;
    case C::ShootOnSight:
        // Differs from Shoot only in the second flag.
        output.setFire(true, true);
        break;
    case C::Reserved15:
        output.reservedOutput6(false);
        break;
    case C::Reload:
        output.setReload(true);
        break;
    case C::Jump:
        output.setJump(true);
        break;
    case C::JumpLeft:
        output.setJumpLeft(true);
        break;
    case C::JumpRight:
        output.setJumpRight(true);
        break;
    case C::JumpForward:
        output.setJumpForward(true);
        break;
    case C::JumpBackward:
        output.setJumpBackward(true);
        break;
    case C::DodgeLeft:
        output.setDodgeLeft(true);
        break;
    case C::DodgeRight:
        output.setDodgeRight(true);
        break;
    case C::DodgeForward:
        output.setDodgeForward(true);
        break;
    case C::DodgeBackward:
        output.setDodgeBackward(true);
        break;
    case C::ChaseTarget:
        output.setChase(true);
        break;
    case C::FollowOrder:
        output.setFollowOrder(true);
        break;
    case C::AcquireTarget:
        output.acquireOrderedTarget(true);
        break;
    case C::Nothing:
        break;
    }
}

std::unique_ptr<Duskfall_AIActionOutputInterface> Duskfall_AIAction::clone() const
{
    // The copy has its own code list, and the caller owns it.
    return std::make_unique<Duskfall_AIAction>(*this);
}

void Duskfall_AIAction::dump(const char* prefix) const
{
    // One line: the printer indents each piece, so the codes are gathered first.
    char line[X_Dump::kLineSize];
    int used = std::snprintf(line, sizeof line, "%sAction codes:", prefix);
    for (const Duskfall_AIActionCode code : m_codes) {
        // snprintf returns the length it wanted, not what it stored. With 3 bytes left, " 12" is
        // cut to " 1", used reaches the buffer size and later codes are skipped, so the remaining
        // size never wraps below zero.
        if (used > 0 && used < static_cast<int>(sizeof line)) {
            used +=
                std::snprintf(line + used, sizeof line - static_cast<std::size_t>(used), " %d", static_cast<int>(code));
        }
    }
    X_Dump::printf("%s\n", line);
}

void Duskfall_AIAction::save(O_MemoryFile& file) const
{
    // The chunk stays empty; the codes are not written.
    file.createChunk(kChunk, kVersion);
    file.closeChunk();
}

void Duskfall_AIAction::load(O_MemoryFile& file)
{
    O_ChunkVersions::only(kVersion).open<O_MemoryFileException_WrongChunk>(file, kChunk, "Duskfall_AIAction chunk");
    // The codes the object was built with stay as they are.
    file.skipChunk();
}
