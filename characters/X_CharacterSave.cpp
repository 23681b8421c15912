// The character in a save game and across a level change.

#include "characters/X_AimSetup.h"
#include "characters/X_Character.h"
#include "characters/X_CharacterAnimator.h"
#include "characters/X_CharacterFactory.h"
#include "characters/X_DifficultyLevelInterface.h"
#include "characters/X_SkinItemSet.h"
#include "control/X_CharacterInputBase.h"
#include "control/X_CharacterStateMachineStack.h"
#include "runtime/X_BallisticMotion.h"
#include "weapons/X_WeaponArsenal.h"

#include "scripting/X_LevelRuntimeTrigger.h"

#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_SavedNumbers.h"

#include "O_ChunkVersions.h"
#include "O_LoadRollback.h"
#include "O_MemoryFile.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

namespace {

using Values = X_SavedValues<X_CharacterException_BadVector>;

// Bytes of one saved trigger contact at the least: an empty name's length and a 4x3 matrix.
constexpr unsigned kSavedTriggerBytes = 4 + 12 * 4;

// Health summed once a second of play: even a million health points over a million seconds stay below this.
constexpr float kMostHealthSeconds = X_SavedNumbers::kLargest * X_SavedNumbers::kLargest;
constexpr X_SavedRange kHealthSeconds{0.0f, kMostHealthSeconds};

void writeDeathAngle(O_MemoryFile& file, float angle, const M_Vector3Template<float>& axis)
{
    file << angle << axis;
}

// The triggers touched in the last frame, by name: the save only writes triggers that stand, so one the loaded level
// lacks came from no game played on it.
std::map<X_ObjectID, M_Matrix4x3Template<float>> readPreviousTriggers(Values& values)
{
    O_MemoryFile& file = values.file();
    std::map<X_ObjectID, M_Matrix4x3Template<float>> touched;
    const unsigned count = file.readCount(kSavedTriggerBytes, "trigger contact count");
    for (unsigned i = 0; i < count; ++i) {
        X_ObjectID id;
        values.readName("trigger contact", [&id](const std::os& name) {
            return X_ObjectIDImplementationBase::getObjectID(name.c_str(), id) &&
                   id.getClassID() == X_ObjectIDImplementation<X_LevelRuntimeTrigger>::getClassID() &&
                   X_ObjectIDImplementation<X_LevelRuntimeTrigger>::instance().getObject(id.getObjectNumber());
        });
        M_Matrix4x3Template<float> transform;
        values.read(transform, "trigger contact transform");
        touched.emplace(id, transform);
    }
    return touched;
}

} // namespace

void X_Character::save(O_MemoryFile& file)
{
    file.createChunk(kChunk, kChunkVersion);
    X_LevelRuntimeObjectBase::save(file);
    file << m_dyingTime << m_dead << m_dragDownSuppressTime << m_config.fallingThresholdVelocity
         << m_config.landingThresholdVelocity << m_takeOffVelocity << m_frameRootMotion << m_fallVelocity << m_immortal
         << m_invulnerable << m_cameraPoint << m_aimOrigin << m_crosshairPoint << m_aimTarget << m_velocity
         << static_cast<unsigned>(m_textureSet) << m_forceUpdateTime << m_lookAtBlendStart << m_lookAtLastRotation
         << m_lookAtBlendTime;
    m_properties.save(file);
    m_ballisticMotion.save(file);
    m_input.save(file);
    // A bare capsule lacks these parts; the character set up from its skin has every one.
    if (m_weaponArsenal) {
        m_weaponArsenal->save(file);
    }
    if (m_animator) {
        m_animator->save(file);
    }
    m_crosshair.save(file);
    if (m_aimSetup) {
        m_aimSetup->save(file);
    }
    if (m_skinItems) {
        m_skinItems->save(file);
    }
    if (m_stateMachineStack) {
        m_stateMachineStack->save(file);
    }
    X_ParticleSystemReceiver::save(file);
    X_Receiver3DSound::save(file);

    // By name: the loaded level gives its triggers new IDs. A trigger freed meanwhile is not written.
    auto& triggers = X_ObjectIDImplementation<X_LevelRuntimeTrigger>::instance();
    std::vector<std::pair<const X_LevelRuntimeTrigger*, const M43*>> touched;
    for (const auto& [id, transform] : m_previousTriggers) {
        if (const X_LevelRuntimeTrigger* trigger = triggers.getObject(id.getObjectNumber())) {
            touched.emplace_back(trigger, &transform);
        }
    }
    file << static_cast<int>(touched.size());
    for (const auto& [trigger, transform] : touched) {
        file << trigger->getName() << *transform;
    }
    file << m_fallDisplacement << m_fallTime << m_falling << m_airborne << m_pendingHealth << m_dodgeImmortal;
    const float* sway = m_crosshairState;
    file << M_Vector4Template<float>(sway[0], sway[1], sway[2], sway[3])
         << M_Vector4Template<float>(sway[4], sway[5], sway[6], sway[7]) << sway[8] << m_zoomed;
    file << m_deathCount << m_healthSecondsTotal << m_playSeconds << m_timedModeTimeLeft;
    file << static_cast<int>(m_deathTimes.size());
    for (float time : m_deathTimes) {
        file << time;
    }
    writeDeathAngle(file, m_deathAngle, m_deathAngleAxis);
    writeDeathAngle(file, m_targetDeathAngle, m_targetDeathAngleAxis);
    file << m_deathAngleBlend << sway[9] << m_timedModeTimePlayed << m_collidesWithDynamicObjects
         << m_projectileCollisions;
    file.closeChunk();
}

void X_Character::load(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms)
{
    const unsigned at = file.getPosition();
    O_MemoryFile::Chunk chunk;
    const unsigned version = O_ChunkVersions::range(kOldestChunkVersion, kChunkVersion)
                                 .rewinding()
                                 .open<X_CharacterException_Version>(file, chunk, kChunk, "character chunk");
    // The parts read in place, one after another: a refused chunk puts back what the character wrote of itself
    // before, so that it stays as it was.
    O_LoadRollback rollback([this](O_MemoryFile& before) { save(before); },
                            [this, &rooms](O_MemoryFile& before) {
                                before.openChunk(kChunk);
                                loadFromVersion(before, rooms, kChunkVersion);
                            });
    try {
        try {
            loadFromVersion(file, rooms, version);
        } catch (O_MemoryFileException* e) {
            O_Exception::raiseWrapping<X_CharacterException_Version>(
                *e, "%s: character chunk at byte %u, version %u, cannot be read: %s", file.getFilename(), at, version,
                e->getErrorMessage());
        }
    } catch (...) {
        rollback.restore();
        file.seek(static_cast<int>(at), O_MemoryFile::kSeekBegin);
        throw;
    }
    rollback.commit();
    // A later game's chunk may carry more.
    chunk.skipChunk();
}

void X_Character::loadFromVersion(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms, unsigned version)
{
    X_LevelRuntimeObjectBase::load(file, rooms);
    // The character's own values go into one record, which starts as the character stands: what an older chunk
    // lacks keeps its value unless a default is given below. The record is assigned once the chunk was read whole.
    X_CharacterSavedState loaded = *this;
    Values values(file, "character chunk");
    constexpr X_SavedRange kNotNegative = X_SavedNumbers::kNotNegative;
    float fallingThreshold = 0.0f;
    float landingThreshold = 0.0f;
    unsigned textureSet = 0;
    values.read(loaded.m_dyingTime, "dying time", kNotNegative);
    loaded.m_dead = values.readFlag("dead flag");
    values.read(loaded.m_dragDownSuppressTime, "drag-down suppress time", kNotNegative);
    values.read(fallingThreshold, "falling threshold velocity");
    values.read(landingThreshold, "landing threshold velocity");
    values.read(loaded.m_takeOffVelocity, "take-off velocity");
    values.read(loaded.m_frameRootMotion, "frame root motion");
    values.read(loaded.m_fallVelocity, "fall velocity");
    loaded.m_immortal = values.readFlag("immortal flag");
    loaded.m_invulnerable = values.readFlag("invulnerable flag");
    values.read(loaded.m_cameraPoint, "camera point");
    values.read(loaded.m_aimOrigin, "aim origin");
    values.read(loaded.m_crosshairPoint, "crosshair point");
    values.read(loaded.m_aimTarget, "aim target");
    values.read(loaded.m_velocity, "velocity");
    // A character of a skin wears one of its texture sets; one without a skin keeps the set it was given.
    const unsigned lastTextureSet =
        m_skin ? static_cast<unsigned>(std::max(m_services.characterFactory->getTextureSetCount(m_skinIndex), 1) - 1)
               : std::numeric_limits<unsigned>::max();
    values.read(textureSet, "texture set", 0, lastTextureSet);
    // Forced updates last as long as a script's message asks.
    values.read(loaded.m_forceUpdateTime, "forced-update time");
    values.read(loaded.m_lookAtBlendStart, "look-at blend start");
    values.read(loaded.m_lookAtLastRotation, "look-at last rotation");
    values.read(loaded.m_lookAtBlendTime, "look-at blend time", kNotNegative);
    // The texture set takes effect before the parts: they load onto the mesh it selects.
    m_textureSet = static_cast<int>(textureSet);
    if (m_skin) {
        detachFromScene(false);
        attachToScene();
    }
    m_properties.load(file);
    m_ballisticMotion.load(file);
    m_input.load(file);
    if (m_weaponArsenal) {
        m_weaponArsenal->load(file, &rooms);
    }
    if (m_animator) {
        m_animator->load(file);
    }
    m_crosshair.load(file, rooms);
    // The weapon sizes the crosshair again; how far it is cast stays as saved, since an enemy's input casts it only
    // as far as its target, not the weapon's whole reach.
    const float castDistance = m_crosshair.getDistance();
    setUpCrosshair();
    m_crosshair.setDistance(castDistance);
    if (m_aimSetup) {
        m_aimSetup->load(file);
    }
    if (m_skinItems) {
        m_skinItems->load(file, rooms);
    }
    if (m_stateMachineStack) {
        // The machines the character's messages may put on the stack; without an input object nothing changes the
        // stack, so it can only hold what it holds now.
        const X_CharacterStateMachineStack::Known known = [this](std::string_view name) {
            if (m_inputObject) {
                return m_inputObject->isStateMachineDefined(std::os(name));
            }
            for (int n = 0; n < m_stateMachineStack->getEntryCount(); ++n) {
                if (o_striequal(m_stateMachineStack->entryFromTop(n), name)) {
                    return true;
                }
            }
            return false;
        };
        m_stateMachineStack->load(file, known);
    }
    X_ParticleSystemReceiver::load(file, rooms);
    X_Receiver3DSound::load(file, rooms);

    loaded.m_previousTriggers = readPreviousTriggers(values);
    loaded.m_fallDisplacement = V3(0.0f, 0.0f, 0.0f);
    loaded.m_fallTime = 0.0f;
    loaded.m_falling = false;
    loaded.m_airborne = false;
    if (version >= 3) {
        values.read(loaded.m_fallDisplacement, "fall displacement");
        values.read(loaded.m_fallTime, "fall time", kNotNegative);
        loaded.m_falling = values.readFlag("falling flag");
        loaded.m_airborne = values.readFlag("airborne flag");
    }
    loaded.m_pendingHealth = 0.0f;
    if (version >= 4) {
        values.read(loaded.m_pendingHealth, "health to regenerate");
    }
    loaded.m_dodgeImmortal = false;
    if (version >= 5) {
        loaded.m_dodgeImmortal = values.readFlag("dodge immortal flag");
    }
    float* sway = loaded.m_crosshairState;
    std::fill(sway, sway + kCrosshairStateSize, 0.0f);
    if (version >= 6) {
        // Four points across, four up and down, then the time into the segment between the middle two.
        for (int i = 0; i < 8; ++i) {
            values.read(sway[i], "aim sway point");
        }
        values.read(sway[8], "aim sway time", kNotNegative);
        loaded.m_zoomed = values.readFlag("zoomed flag");
    }
    loaded.m_timedModeTimeLeft = m_services.difficultyLevels ? m_services.difficultyLevels->getLevelPlayTime() : 0.0f;
    if (version >= 7) {
        // A save game never takes back deaths or play time the player has already had.
        int deaths = 0;
        float healthSeconds = 0.0f;
        float playSeconds = 0.0f;
        values.read(deaths, "death count", 0, std::numeric_limits<int>::max());
        values.read(healthSeconds, "health seconds", kHealthSeconds);
        values.read(playSeconds, "play seconds", kNotNegative);
        values.read(loaded.m_timedModeTimeLeft, "timed mode's time left", kNotNegative);
        loaded.m_deathCount = std::max(loaded.m_deathCount, deaths);
        if (playSeconds > loaded.m_playSeconds) {
            loaded.m_healthSecondsTotal = healthSeconds;
            loaded.m_playSeconds = playSeconds;
        }
    }
    if (version >= 8) {
        const unsigned count = file.readCount(4, "death time count");
        std::vector<float> times(count);
        for (float& time : times) {
            values.read(time, "death time", kNotNegative);
        }
        if (times.size() > loaded.m_deathTimes.size()) {
            loaded.m_deathTimes = std::move(times);
        }
    }
    if (version >= 9) {
        values.read(loaded.m_deathAngle, "death angle");
        values.read(loaded.m_deathAngleAxis, "death angle's axis");
    }
    if (version >= 10) {
        values.read(loaded.m_targetDeathAngle, "target death angle");
        values.read(loaded.m_targetDeathAngleAxis, "target death angle's axis");
        values.read(loaded.m_deathAngleBlend, "death angle blend", X_SavedNumbers::kFraction);
    }
    if (version >= 11) {
        values.read(sway[9], "aim sway segment length");
    }
    if (version >= 12) {
        values.read(loaded.m_timedModeTimePlayed, "timed mode's time played", kNotNegative);
    }
    loaded.m_collidesWithDynamicObjects = true;
    loaded.m_projectileCollisions = true;
    if (version >= 13) {
        loaded.m_collidesWithDynamicObjects = values.readFlag("collides with dynamic objects flag");
        loaded.m_projectileCollisions = values.readFlag("projectile collisions flag");
    }

    // Moves only from here on: nothing below can fail half-way.
    static_cast<X_CharacterSavedState&>(*this) = std::move(loaded);
    m_config.fallingThresholdVelocity = fallingThreshold;
    m_config.landingThresholdVelocity = landingThreshold;
    if (m_frequentDeaths) {
        if (m_services.difficultyLevels) {
            m_services.difficultyLevels->sendFrequentDeathMessages();
        }
        m_frequentDeaths = false;
        m_deathTimes.clear();
    }
    // The loaded pose is taken in the next frame's zero-length step, paused or not.
    forceUpdate();
    m_poseRefreshPending = true;
    m_weaponsNeedUpdate = false;
    m_has2DAimTarget = false;
    m_resetAnimations = false;
}

void X_Character::saveCarryOverState(O_MemoryFile& file)
{
    file.createChunk(kChunk, kCarryOverVersion);
    file << m_maximumHealth << m_pendingHealth;
    m_properties.save(file);
    if (m_weaponArsenal) {
        m_weaponArsenal->save(file);
    }
    file << m_immortal << m_invulnerable << m_timedModeTimePlayed;
    file.closeChunk();
}

void X_Character::loadCarryOverState(O_MemoryFile& file)
{
    const unsigned at = file.getPosition();
    const unsigned version = O_ChunkVersions::only(kCarryOverVersion)
                                 .rewinding()
                                 .open<X_CharacterException_Version>(file, kChunk, "character carry-over chunk");
    // Read whole before anything changes; only the arsenal, which a bare capsule lacks, reads in place, and a chunk
    // refused after it puts back what the arsenal wrote of itself before.
    Values values(file, "character carry-over chunk");
    float maximumHealth = 0.0f;
    float regenHealth = 0.0f;
    X_CharacterProperties properties(m_properties);
    bool immortal = false;
    bool invulnerable = false;
    float timePlayed = 0.0f;
    std::optional<O_LoadRollback> arsenalRollback;
    try {
        try {
            values.read(maximumHealth, "maximum health");
            values.read(regenHealth, "health to regenerate");
            properties.load(file);
            if (m_weaponArsenal) {
                arsenalRollback.emplace([this](O_MemoryFile& before) { m_weaponArsenal->save(before); },
                                        [this](O_MemoryFile& before) { m_weaponArsenal->load(before, nullptr); });
                m_weaponArsenal->load(file, nullptr);
            }
            immortal = values.readFlag("immortal flag");
            invulnerable = values.readFlag("invulnerable flag");
            values.read(timePlayed, "timed mode's time played", X_SavedNumbers::kNotNegative);
        } catch (O_MemoryFileException* e) {
            O_Exception::raiseWrapping<X_CharacterException_Version>(
                *e, "%s: character carry-over chunk at byte %u, version %u, cannot be read: %s", file.getFilename(), at,
                version, e->getErrorMessage());
        }
    } catch (...) {
        if (arsenalRollback) {
            arsenalRollback->restore();
        }
        throw;
    }
    if (arsenalRollback) {
        arsenalRollback->commit();
    }
    file.skipChunk();

    m_maximumHealth = maximumHealth;
    m_pendingHealth = regenHealth;
    m_properties = properties;
    m_immortal = immortal;
    m_invulnerable = invulnerable;
    m_timedModeTimePlayed = timePlayed;
    setUpCrosshair();
    // The new level starts the character standing.
    m_properties.setCrouchingRatio(0.0f);
    m_properties.setShootDodgeBlend(0.0f);
    m_airborne = false;
    m_properties.setAirborne(false);
    m_falling = false;
    m_properties.setFalling(false);
    m_properties.setPlayLandingAnimation(false);
    m_dodgeImmortal = false;
}
