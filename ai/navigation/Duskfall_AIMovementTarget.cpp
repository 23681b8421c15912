/*
 * Holds where an enemy is heading, as a fixed place, a patrol of three points or a chased
 * character, and writes that state to a saved game and back. Each order first asks ordersIgnored,
 * then records its goal in the members and has requestPath plan the way. A patrol and a replan
 * both go through setMovementTarget, which ends patrolling, so they set the patrolling flag again
 * afterwards. Loading reads the whole chunk into a record before it touches a member, then plans
 * the paths anew. The target character is kept both here and in the shooting probe, and the two
 * must agree.
 */
#include "ai/navigation/Duskfall_AIMovementTarget.h"

#include "characters/X_Character.h"
#include "messages/X_Dump.h"
#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_SavedNumbers.h"
#include "runtime/X_LevelRuntimeRoom.h"

#include "O_ChunkVersions.h"
#include "O_Exception.h"
#include "O_MemoryFile.h"
#include "O_String.h"

#include <cmath>

namespace {

// A chased character that moved less than this from where the chase was planned keeps the plan.
constexpr float kMovementTargetChaseSlack = 2.5f;
// Runs only while the chased character is out of sight, in the unit of the frame time. When it is
// used up, the chase is planned again even if the character has hardly moved.
constexpr float kMovementTargetReplanPeriod = 2.0f;

// Rooms are saved by name, because a pointer means nothing in another session. No room and a room
// without a name both give an empty string. The returned text belongs to the room and lives no
// longer than its name.
const char* movementTargetRoomName(const X_LevelRuntimeRoom* room)
{
    const std::os* name = room ? room->getName() : nullptr;
    return name ? name->c_str() : "";
}

// The counterpart of readChunkCharacter: no character is written as an empty name, which is read
// back as null.
std::os movementTargetObjectName(X_Character* character)
{
    if (!character) {
        return std::os();
    }
    const char* name = X_ObjectIDImplementationBase::getObjectName(*character->getObjectID());
    return name ? std::os(name) : std::os();
}

// Everything the chunk holds, read whole before the movement target changes.
struct MovementTargetRecord
{
    using V3 = Duskfall_AIMovementTarget::V3;
    float lineOfFireTimer = 0.0f;
    bool lineOfFireBlocked = false;
    V3 lineOfFireStart, lineOfFireEnd;
    float nearDistance = 2.0f;
    bool hasTargetRoom = false;
    std::os targetRoom;
    V3 targetPosition;
    Duskfall_AIMovementTarget::M3 targetOrientation;
    bool hasChaseRoom = false;
    std::os chaseRoom;
    V3 chasePosition;
    bool hasPatrol = false;
    bool patrolling = false;
    // Stays -1 when the chunk has no patrol, the same value that load then gives m_patrolIndex.
    int patrolIndex = -1;
    std::os patrolRooms[3];
    V3 patrolPositions[3];
    float directionTable[32] = {};
    bool targetingCharacter = false;
    V3 moveVector, movementDirection;
    bool movementTargetSet = false;
    float reachRadius = 0.0f;
    // In file order: orienting, line of sight clear, enemy seen, was getting damage, enemy
    // perceived. Saving, reading and copying rely on this order.
    bool flags[5] = {};
    // In file order: enemy interest, activation timeout, visual scan, replan timer.
    float times[4] = {};
    V3 eyePoint, sightTargetPoint;
    bool blockedByOther = false;
};

using MovementTargetValues = X_SavedValues<O_MemoryFileException_WrongChunk>;

// A room of the level, by the name read at the file's position.
std::os readMovementTargetRoom(MovementTargetValues& values, X_LevelRuntimeRoomContainer* rooms, const char* what)
{
    // The name is checked against the level while it is being read. With no room container no name
    // passes, which is why load may later use rooms without asking again.
    return values.readName(what, [rooms](const std::os& name) { return rooms && rooms->findRoomByName(name); });
}

} // namespace

// Reads a character's name and returns the character, or null for an empty name. The lookup
// happens inside the name check, so a name that belongs to no living object is turned down at the
// place in the file where it stands.
X_Character* readChunkCharacter(O_MemoryFile& file, const char* chunk, const char* what)
{
    X_Character* character = nullptr;
    X_SavedValues<O_MemoryFileException_WrongChunk>(file, chunk).readName(what, [&character](const std::os& name) {
        if (name.empty()) {
            return true;
        }
        X_ObjectID id;
        // The class is compared first, since the object number is looked up among characters only
        // and could hit an unrelated one if it came from another class.
        if (X_ObjectIDImplementationBase::getObjectID(name.c_str(), id) &&
            id.getClassID() == X_ObjectIDImplementation<X_Character>::getClassID()) {
            character = X_ObjectIDImplementation<X_Character>::instance().getObject(id.getObjectNumber());
        }
        return character != nullptr;
    });
    return character;
}

// Created on first use, so it is ready even for callers that run during static initialization. The
// reference stays valid for later calls.
const M_Vector3Template<float>& zeroVector()
{
    static const M_Vector3Template<float> zero(0.0f, 0.0f, 0.0f);
    return zero;
}

Duskfall_AIMovementTarget::Duskfall_AIMovementTarget()
{
    m_lineOfSightProbe.setSensesContacts(true);
    m_canShootProbe.setSensesContacts(true);
    reset();
}

Duskfall_AIMovementTarget::~Duskfall_AIMovementTarget() = default;

// Drops every goal, path, perception and reference, including those inside the shooting probe. The
// direction table is not touched. Because the character and the global AI become null as well,
// both have to be set again before an order can take effect.
void Duskfall_AIMovementTarget::reset()
{
    m_reachRadius = 2.0f;
    m_targetingCharacter = false;
    m_orienting = false;
    m_patrolling = false;
    m_lineOfSightClear = false;
    m_targetRoom = nullptr;
    m_targetPosition = zeroVector();
    m_lastChaseRoom = nullptr;
    m_lastChasePosition = zeroVector();
    m_patrolIndex = 0;
    for (PatrolPoint& point : m_patrol) {
        point = PatrolPoint();
    }
    m_targetOrientation = M3();
    m_targetCharacter = nullptr;
    m_character = nullptr;
    m_globalAI = nullptr;
    m_nextNode = nullptr;
    m_nearDistance = 2.0f;
    m_eyePoint = zeroVector();
    m_sightTargetPoint = zeroVector();
    m_visualScanTime = 0.0f;
    m_replanTimer = 0.0f;
    m_lineOfFireTimer = 0.0f;
    m_lineOfFireBlocked = false;
    m_lineOfFireStart = zeroVector();
    m_lineOfFireEnd = zeroVector();
    m_enemySeen = false;
    m_wasGettingDamage = false;
    m_enemyPerceived = false;
    m_enemyInterestTime = 0.0f;
    m_activationTimeout = 0.0f;
    m_moveVector = zeroVector();
    m_movementDirection = zeroVector();
    m_movementTargetSet = false;
    m_highLevelPath.clear();
    m_lowLevelPath.clear();
    m_canShootProbe.nearestDistanceSquared = kLargest;
    m_canShootProbe.blockedByOther = false;
    m_canShootProbe.owner = nullptr;
    m_canShootProbe.designatedTarget = nullptr;
    m_canShootProbe.nearestCharacter = nullptr;
}

// The member is set before the direction table is built, because buildDirectionTable takes no
// argument. Load does not come through here: it takes the table from the chunk and sets the
// probe's owner itself.
void Duskfall_AIMovementTarget::setCharacter(X_Character* character)
{
    m_character = character;
    buildDirectionTable();
    m_canShootProbe.owner = character;
    m_canShootProbe.setSensesContacts(true);
    // The probe should sense what it meets without being an obstacle to others.
    m_canShootProbe.setTouchable(false);
    // Characters must not meet the sight probe either: it is a question, not a body.
    m_lineOfSightProbe.setTouchable(false);
}

// Both copies change together. If the probe kept the former target, it would judge shots by a
// character that is no longer aimed at.
void Duskfall_AIMovementTarget::setTargetCharacter(X_Character* character)
{
    m_targetCharacter = character;
    m_canShootProbe.designatedTarget = character;
}

// Returns true when the caller must drop its order: the global AI is missing or switched off. The
// warning is printed once and then withdrawn, so orders repeated each frame do not flood the dump.
// Without a global AI nothing is printed.
bool Duskfall_AIMovementTarget::ordersIgnored(const char* order)
{
    if (m_globalAI && m_globalAI->isAIEnabled()) {
        return false;
    }
    if (m_globalAI && m_globalAI->isWarningPending()) {
        X_Dump::printf("Ignoring %s (AI was disabled)\n", order);
        m_globalAI->setWarningPending(false);
    }
    return true;
}

// Sends the enemy to a fixed place. The goal is kept in the members as well as passed to
// requestPath, so that replanMovementTarget can give the same order again and save can write it.
void Duskfall_AIMovementTarget::setMovementTarget(X_LevelRuntimeRoom* room, const V3& position, const M3& orientation,
                                                  float speed)
{
    if (ordersIgnored("setMovementTarget")) {
        return;
    }
    m_patrolling = false;
    m_targetingCharacter = false;
    m_targetRoom = room;
    m_targetPosition = position;
    m_targetOrientation = orientation;
    requestPath(room, position, orientation, speed);
}

void Duskfall_AIMovementTarget::setPatrol(X_LevelRuntimeRoom* room1, const V3& position1, X_LevelRuntimeRoom* room2,
                                          const V3& position2, X_LevelRuntimeRoom* room3, const V3& position3,
                                          float speed)
{
    m_patrol[0] = {room1, position1};
    m_patrol[1] = {room2, position2};
    m_patrol[2] = {room3, position3};
    m_patrolIndex = 0;
    m_targetingCharacter = false;
    // Walks to the first point with the default orientation. The call clears m_patrolling, so the
    // flag can only be set after it.
    setMovementTarget(room1, position1, M3(), speed);
    m_patrolling = true;
}

// Meant to be called every frame of a chase, so it plans only when it has to: when the character
// changed rooms, moved more than 2.5 from where the last plan was made, stayed unseen until the
// timer ran out, or is not being chased yet.
void Duskfall_AIMovementTarget::setMovementTargetCharacter(float frameTime)
{
    if (ordersIgnored("setMovementTargetCharacter")) {
        return;
    }
    m_patrolling = false;
    // A target that is in no room gives the path nowhere to end, so the previous plan stays.
    if (!m_targetCharacter || !m_targetCharacter->getRoom()) {
        return;
    }
    const V3& now = m_targetCharacter->getPosition();
    if (m_targetCharacter->getRoom() == m_lastChaseRoom) {
        const V3 moved = now - m_lastChasePosition;
        const float d = std::sqrt(moved.dot(moved));
        // A move of (1.5, 0, 2) is exactly 2.5 and keeps the plan; (2, 0, 2) is about 2.83 and
        // plans again.
        bool replan = d > kMovementTargetChaseSlack;
        // With a frame time of 0.5 the timer goes from 2 through 1.5, 1 and 0.5 to 0, which still
        // keeps the plan. The fifth unseen call takes it to -0.5 and plans.
        if (!replan && !m_enemySeen) {
            m_replanTimer -= frameTime;
            replan = m_replanTimer < 0.0f;
        }
        // The plan is kept only if it already belongs to a chase. After a fixed target the first
        // call must plan, even when the character has not moved since an earlier chase.
        if (!replan && m_targetingCharacter) {
            return;
        }
    } else {
        m_lastChasePosition = now;
    }
    m_targetingCharacter = true;
    requestPath(m_targetCharacter->getRoom(), now, M3(), 1.0f);
    // Room and position become the reference for the next call's distance test, so slow movement
    // adds up until it passes the slack.
    m_lastChaseRoom = m_targetCharacter->getRoom();
    m_lastChasePosition = now;
    // With both paths empty there is nothing to walk. The target still counts as set, and what is
    // left to do is turn the character.
    if (m_highLevelPath.empty() && m_lowLevelPath.empty()) {
        m_orienting = true;
        m_movementTargetSet = true;
    }
    m_replanTimer = kMovementTargetReplanPeriod;
}

// Ends any walk, patrol or chase but leaves the target character and the perception as they are.
// Forgetting the chase room makes the next chase plan at once, since the character's room can then
// not match.
void Duskfall_AIMovementTarget::clearMovementTarget()
{
    m_movementTargetSet = false;
    m_nextNode = nullptr;
    // With the largest float as reach, any distance counts as arrived. Load has to let this value
    // through its check.
    m_reachRadius = kLargest;
    m_targetRoom = nullptr;
    m_targetPosition = zeroVector();
    m_patrolIndex = 0;
    // Save looks at the first point's room to decide whether there is a patrol, so the points must
    // be emptied too.
    for (PatrolPoint& point : m_patrol) {
        point = PatrolPoint();
    }
    m_targetingCharacter = false;
    m_orienting = false;
    m_patrolling = false;
    m_lastChaseRoom = nullptr;
    m_lastChasePosition = zeroVector();
    m_highLevelPath.clear();
    m_lowLevelPath.clear();
}

// Gives the order for the fixed target again, from wherever the enemy is now and at speed 1. Old
// paths are dropped even when there is no target room. As setMovementTarget also ends a chase,
// callers that are chasing must not use it.
void Duskfall_AIMovementTarget::replanMovementTarget()
{
    m_highLevelPath.clear();
    m_lowLevelPath.clear();
    if (m_targetRoom) {
        // setMovementTarget clears the flag. Without this copy a replan in the middle of a patrol
        // would turn it into a single walk.
        const bool patrolling = m_patrolling;
        setMovementTarget(m_targetRoom, m_targetPosition, m_targetOrientation, 1.0f);
        m_patrolling = patrolling;
    }
}

// Writes the values in exactly the order load reads them, so a change here needs the same change
// there and a new chunk version. A flag before each optional block tells load whether it follows.
// Paths and the next node are left out.
void Duskfall_AIMovementTarget::save(O_MemoryFile& file)
{
    file.createChunk(kChunk, kChunkVersion);
    file << m_lineOfFireTimer << m_lineOfFireBlocked << m_lineOfFireStart << m_lineOfFireEnd << m_nearDistance;
    file << (m_targetRoom != nullptr);
    if (m_targetRoom) {
        file << movementTargetRoomName(m_targetRoom) << m_targetPosition << m_targetOrientation;
    }
    file << (m_lastChaseRoom != nullptr);
    if (m_lastChaseRoom) {
        file << movementTargetRoomName(m_lastChaseRoom) << m_lastChasePosition;
    }
    // The first point stands for all three, since setPatrol fills them together and
    // clearMovementTarget empties them together.
    const bool hasPatrol = m_patrol[0].room != nullptr;
    file << hasPatrol;
    if (hasPatrol) {
        file << m_patrolling << m_patrolIndex;
        for (const PatrolPoint& point : m_patrol) {
            file << movementTargetRoomName(point.room) << point.position;
        }
    }
    for (const float angle : m_directionTable) {
        file << angle;
    }
    file << m_targetingCharacter << m_moveVector << m_movementDirection << m_movementTargetSet << m_reachRadius;
    // These five flags and the four times after them match the flags and times arrays of the
    // record, index by index.
    file << m_orienting << m_lineOfSightClear << m_enemySeen << m_wasGettingDamage << m_enemyPerceived;
    file << m_enemyInterestTime << m_activationTimeout << m_visualScanTime << m_replanTimer;
    file << m_eyePoint << m_sightTargetPoint;
    file << movementTargetObjectName(m_targetCharacter) << movementTargetObjectName(m_character);
    file << m_canShootProbe.blockedByOther;
    file.closeChunk();
}

// Works in three stages: read and check the chunk into a record, copy the record into the members,
// then plan the paths. The global AI is not part of the chunk and must be set beforehand, because
// ordersIgnored would otherwise drop the orders given at the end.
void Duskfall_AIMovementTarget::load(O_MemoryFile& file, X_LevelRuntimeRoomContainer* rooms)
{
    // Kept for the error messages, which name the byte where the chunk begins.
    const unsigned at = file.getPosition();
    O_MemoryFile::Chunk chunk;
    const unsigned version =
        O_ChunkVersions::only(kChunkVersion)
            .open<O_MemoryFileException_WrongChunk>(file, chunk, kChunk, "Duskfall_AIMovementTarget chunk");
    try {
        MovementTargetRecord r;
        X_SavedValues<O_MemoryFileException_WrongChunk> values(file, "Duskfall_AIMovementTarget chunk");
        values.read(r.lineOfFireTimer, "line-of-fire timer", X_SavedNumbers::kNotNegative);
        r.lineOfFireBlocked = values.readFlag("line-of-fire blocked flag");
        values.read(r.lineOfFireStart, "line-of-fire start");
        values.read(r.lineOfFireEnd, "line-of-fire end");
        values.read(r.nearDistance, "near distance", X_SavedNumbers::kNotNegative);
        r.hasTargetRoom = values.readFlag("has target room flag");
        if (r.hasTargetRoom) {
            r.targetRoom = readMovementTargetRoom(values, rooms, "target room");
            values.read(r.targetPosition, "target position");
            values.read(r.targetOrientation, "target orientation");
        }
        r.hasChaseRoom = values.readFlag("has chase room flag");
        if (r.hasChaseRoom) {
            r.chaseRoom = readMovementTargetRoom(values, rooms, "chase room");
            values.read(r.chasePosition, "chase position");
        }
        r.hasPatrol = values.readFlag("has patrol flag");
        if (r.hasPatrol) {
            r.patrolling = values.readFlag("patrolling flag");
            // Read without a check; the range is tested once the rest of the chunk has been read.
            file >> r.patrolIndex;
            for (int i = 0; i < 3; ++i) {
                r.patrolRooms[i] = readMovementTargetRoom(values, rooms, "patrol room");
                values.read(r.patrolPositions[i], "patrol position");
            }
        }
        for (float& angle : r.directionTable) {
            values.read(angle, "direction angle");
        }
        r.targetingCharacter = values.readFlag("targeting character flag");
        values.read(r.moveVector, "move vector");
        values.read(r.movementDirection, "movement direction");
        r.movementTargetSet = values.readFlag("movement target set flag");
        // The position is taken before reading, so that a failed check can point at the value
        // itself. The check cannot sit in the read, because the largest float needs an exception.
        const unsigned reachAt = file.getPosition();
        file >> r.reachRadius;
        // Between legs of a walk the reach is the largest float: any distance reaches the node.
        if (r.reachRadius != Duskfall_AIMovementTarget::kLargest) {
            values.check(reachAt, r.reachRadius, "reach radius", X_SavedNumbers::kNotNegative);
        }
        for (bool& flag : r.flags) {
            flag = values.readFlag("orienting, sight or perception flag");
        }
        // The interest, activation and replanning countdowns run on below zero until the next frame looks at them;
        // the sight scan stops at zero.
        values.read(r.times[0], "enemy interest time");
        values.read(r.times[1], "activation timeout");
        values.read(r.times[2], "visual scan time", X_SavedNumbers::kNotNegative);
        values.read(r.times[3], "replan timer");
        values.read(r.eyePoint, "eye point");
        values.read(r.sightTargetPoint, "sight target point");
        X_Character* targetCharacter = readChunkCharacter(file, "Duskfall_AIMovementTarget chunk", "target character");
        X_Character* character = readChunkCharacter(file, "Duskfall_AIMovementTarget chunk", "character");
        r.blockedByOther = values.readFlag("blocked by other flag");
        // The index selects one of three patrol points, so 3 would already lie outside the array.
        // It matters only when a patrol was saved.
        if (r.hasPatrol && (r.patrolIndex < 0 || r.patrolIndex > 2)) {
            O_Exception::raise<O_MemoryFileException_WrongChunk>(
                "%s: Duskfall_AIMovementTarget chunk at byte %u has patrol index %d, not 0 to 2", file.getFilename(),
                at, r.patrolIndex);
        }

        // Every name was looked up as it was read, before anything changes, so a refused chunk leaves the enemy as
        // it was.
        X_LevelRuntimeRoom* targetRoom = r.hasTargetRoom ? rooms->findRoomByName(r.targetRoom) : nullptr;
        // A name gets this far only if it was found through rooms, so rooms cannot be null when
        // the flag is set.
        X_LevelRuntimeRoom* chaseRoom = r.hasChaseRoom ? rooms->findRoomByName(r.chaseRoom) : nullptr;
        PatrolPoint patrol[3];
        if (r.hasPatrol) {
            for (int i = 0; i < 3; ++i) {
                patrol[i] = {rooms->findRoomByName(r.patrolRooms[i]), r.patrolPositions[i]};
            }
        }

        m_lineOfFireTimer = r.lineOfFireTimer;
        m_lineOfFireBlocked = r.lineOfFireBlocked;
        m_lineOfFireStart = r.lineOfFireStart;
        m_lineOfFireEnd = r.lineOfFireEnd;
        m_nearDistance = r.nearDistance;
        m_targetRoom = targetRoom;
        // Without a target room, position and orientation go back to their defaults rather than
        // keep the values from before loading.
        m_targetPosition = r.hasTargetRoom ? r.targetPosition : zeroVector();
        m_targetOrientation = r.hasTargetRoom ? r.targetOrientation : M3();
        m_lastChaseRoom = chaseRoom;
        m_lastChasePosition = r.hasChaseRoom ? r.chasePosition : zeroVector();
        m_patrolling = r.hasPatrol && r.patrolling;
        m_patrolIndex = r.hasPatrol ? r.patrolIndex : -1;
        for (int i = 0; i < 3; ++i) {
            m_patrol[i] = patrol[i];
        }
        for (int i = 0; i < 32; ++i) {
            m_directionTable[i] = r.directionTable[i];
        }
        m_targetingCharacter = r.targetingCharacter;
        m_moveVector = r.moveVector;
        m_movementDirection = r.movementDirection;
        m_movementTargetSet = r.movementTargetSet;
        m_reachRadius = r.reachRadius;
        m_orienting = r.flags[0];
        m_lineOfSightClear = r.flags[1];
        m_enemySeen = r.flags[2];
        m_wasGettingDamage = r.flags[3];
        m_enemyPerceived = r.flags[4];
        m_enemyInterestTime = r.times[0];
        m_activationTimeout = r.times[1];
        m_visualScanTime = r.times[2];
        m_replanTimer = r.times[3];
        m_eyePoint = r.eyePoint;
        m_sightTargetPoint = r.sightTargetPoint;
        m_targetCharacter = targetCharacter;
        m_character = character;
        m_canShootProbe.blockedByOther = r.blockedByOther;
        // The probe holds its own copies of both pointers, which would otherwise still name the
        // characters from before loading.
        m_canShootProbe.owner = character;
        m_canShootProbe.designatedTarget = targetCharacter;
        // The next node goes together with the paths, so nothing from the walk before loading is
        // followed.
        m_nextNode = nullptr;
        m_highLevelPath.clear();
        m_lowLevelPath.clear();

        // Paths are not saved: they are planned again from where the enemy stands now.
        if (m_targetingCharacter) {
            // Must be false for the call to plan. The chase room and position have just been
            // restored, so a character that has not moved would otherwise look like a chase with a
            // valid plan, and the call would return with both paths empty. The frame time of 0
            // leaves the replan timer unchanged.
            m_targetingCharacter = false;
            setMovementTargetCharacter(0.0f);
        } else if (m_movementTargetSet && !m_orienting && m_targetRoom) {
            const bool patrolling = m_patrolling;
            setMovementTarget(m_targetRoom, m_targetPosition, m_targetOrientation, 1.0f);
            m_patrolling = patrolling;
        }
        chunk.skipChunk();
    } catch (O_MemoryFileException* e) {
        // Wraps the first error in one that adds the file, the chunk's position and its version,
        // and keeps the original message at the end.
        O_Exception::raiseWrapping<O_MemoryFileException_WrongChunk>(
            *e, "%s: Duskfall_AIMovementTarget chunk at byte %u, version %u, cannot be read: %s", file.getFilename(),
            at, version, e->getErrorMessage());
    }
}

// Prints flags as 0 or 1. The path sizes are cast to int because %d expects an int and size()
// returns a wider unsigned type on many platforms.
void Duskfall_AIMovementTarget::dump()
{
    X_Dump::printf("Movement target\n");
    X_Dump::printf("===============\n");
    X_Dump::printf("Enemy seen: %d\n", m_enemySeen ? 1 : 0);
    X_Dump::printf("Enemy perceived: %d\n", m_enemyPerceived ? 1 : 0);
    X_Dump::printf("Enemy interest time: %.4f\n", static_cast<double>(m_enemyInterestTime));
    X_Dump::printf("[OnActivate] timeout: %.4f\n", static_cast<double>(m_activationTimeout));
    X_Dump::printf("Visual scan time: %.4f\n", static_cast<double>(m_visualScanTime));
    X_Dump::printf("Movement target set: %d\n", m_movementTargetSet ? 1 : 0);
    X_Dump::printf("Patrolling: %d\n", m_patrolling ? 1 : 0);
    X_Dump::printf("Orient character: %d\n", m_orienting ? 1 : 0);
    X_Dump::printf("Target character: %d\n", m_targetingCharacter ? 1 : 0);
    X_Dump::printf("High level path length: %d\n", static_cast<int>(m_highLevelPath.size()));
    X_Dump::printf("Low level path length: %d\n", static_cast<int>(m_lowLevelPath.size()));
    X_Dump::printf("\n");
}
