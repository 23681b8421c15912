// The character in a save game and across a level change.

#include "characters/X_AimSetup.h"
#include "characters/X_Character.h"
#include "characters/X_CharacterAnimator.h"
#include "characters/X_DifficultyLevelInterface.h"
#include "characters/X_SkinItemSet.h"
#include "control/X_CharacterStateMachineStack.h"
#include "weapons/X_WeaponArsenal.h"

#include "scripting/X_LevelRuntimeTrigger.h"

#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_SavedNumbers.h"

#include "O_ChunkVersions.h"
#include "O_MemoryFile.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <utility>

namespace {

// Bytes of one saved trigger contact at the least: an empty name's length and a 4x3 matrix.
constexpr unsigned kSavedTriggerBytes = 4 + 12 * 4;

void writeDeathAngle(O_MemoryFile& file, float angle, const M_Vector3Template<float>& axis)
{
    file << angle << axis;
}

// The vectors read from the byte at on: each must be a number a running game could have written.
void checkSavedVectors(const O_MemoryFile& file, unsigned at, std::initializer_list<M_Vector3Template<float>> vectors)
{
    for (const M_Vector3Template<float>& v : vectors) {
        if (const auto bad = X_SavedNumbers::firstInsane({v.x, v.y, v.z})) {
            O_Exception::raise<X_CharacterException_BadVector>(
                "%s: character chunk: a vector read from byte %u holds %g, expected at most %g either way",
                file.getFilename(), at, static_cast<double>(*bad), static_cast<double>(X_SavedNumbers::kLargest));
        }
    }
}

// The triggers touched in the last frame, by name: one the loaded level no longer has is dropped.
std::map<X_ObjectID, M_Matrix4x3Template<float>> readPreviousTriggers(O_MemoryFile& file)
{
    std::map<X_ObjectID, M_Matrix4x3Template<float>> touched;
    const unsigned count = file.readCount(kSavedTriggerBytes, "trigger contact count");
    for (unsigned i = 0; i < count; ++i) {
        std::os name;
        M_Matrix4x3Template<float> transform;
        file >> name >> transform;
        X_ObjectID id;
        if (X_ObjectIDImplementationBase::getObjectID(name.c_str(), id) &&
            id.getClassID() == X_ObjectIDImplementation<X_LevelRuntimeTrigger>::getClassID()) {
            auto& triggers = X_ObjectIDImplementation<X_LevelRuntimeTrigger>::instance();
            if (triggers.getObject(id.getObjectNumber())) {
                touched.emplace(id, transform);
            }
        }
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
    const unsigned version = file.openChunk(chunk, kChunk);
    constexpr O_ChunkVersions kVersions = O_ChunkVersions::range(kOldestChunkVersion, kChunkVersion);
    if (!kVersions.accepts(version)) {
        file.seek(static_cast<int>(at), O_MemoryFile::kSeekBegin);
        O_Exception::raiseText<X_CharacterException_Version>(
            kVersions.refusal(file, "character chunk", at, version).c_str());
    }
    // The parts read in place, one after another: a refused chunk puts back what the character wrote of itself
    // before, so that it stays as it was.
    O_MemoryFile before;
    save(before);
    try {
        try {
            loadFromVersion(file, rooms, version);
        } catch (O_MemoryFileException* e) {
            O_Exception::raise<X_CharacterException_Version>(
                "%s: character chunk at byte %u, version %u, cannot be read: %s", file.getFilename(), at, version,
                e->getErrorMessage());
        }
    } catch (...) {
        before.seek(0, O_MemoryFile::kSeekBegin);
        before.openChunk(kChunk);
        loadFromVersion(before, rooms, kChunkVersion);
        file.seek(static_cast<int>(at), O_MemoryFile::kSeekBegin);
        throw;
    }
    // A later game's chunk may carry more.
    chunk.skipChunk();
}

void X_Character::loadFromVersion(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms, unsigned version)
{
    X_LevelRuntimeObjectBase::load(file, rooms);
    // The character's own values go into one record, which starts as the character stands: what an older chunk
    // lacks keeps its value unless a default is given below. The record is assigned once the chunk was read whole.
    X_CharacterSavedState loaded = *this;
    float fallingThreshold = 0.0f;
    float landingThreshold = 0.0f;
    unsigned textureSet = 0;
    const unsigned vectorsAt = file.getPosition();
    file >> loaded.m_dyingTime >> loaded.m_dead >> loaded.m_dragDownSuppressTime >> fallingThreshold >>
        landingThreshold >> loaded.m_takeOffVelocity >> loaded.m_frameRootMotion >> loaded.m_fallVelocity >>
        loaded.m_immortal >> loaded.m_invulnerable >> loaded.m_cameraPoint >> loaded.m_aimOrigin >>
        loaded.m_crosshairPoint >> loaded.m_aimTarget >> loaded.m_velocity >> textureSet >> loaded.m_forceUpdateTime >>
        loaded.m_lookAtBlendStart >> loaded.m_lookAtLastRotation >> loaded.m_lookAtBlendTime;
    checkSavedVectors(file, vectorsAt,
                      {loaded.m_takeOffVelocity, loaded.m_frameRootMotion, loaded.m_fallVelocity, loaded.m_cameraPoint,
                       loaded.m_aimOrigin, loaded.m_crosshairPoint, loaded.m_aimTarget, loaded.m_velocity});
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
        m_stateMachineStack->load(file);
    }
    X_ParticleSystemReceiver::load(file, rooms);
    X_Receiver3DSound::load(file, rooms);

    loaded.m_previousTriggers = readPreviousTriggers(file);
    loaded.m_fallDisplacement = V3(0.0f, 0.0f, 0.0f);
    loaded.m_fallTime = 0.0f;
    loaded.m_falling = false;
    loaded.m_airborne = false;
    if (version >= 3) {
        const unsigned fallAt = file.getPosition();
        file >> loaded.m_fallDisplacement >> loaded.m_fallTime >> loaded.m_falling >> loaded.m_airborne;
        checkSavedVectors(file, fallAt, {loaded.m_fallDisplacement});
    }
    loaded.m_pendingHealth = 0.0f;
    if (version >= 4) {
        file >> loaded.m_pendingHealth;
    }
    loaded.m_dodgeImmortal = false;
    if (version >= 5) {
        file >> loaded.m_dodgeImmortal;
    }
    float* sway = loaded.m_crosshairState;
    std::fill(sway, sway + kCrosshairStateSize, 0.0f);
    if (version >= 6) {
        M_Vector4Template<float> x;
        M_Vector4Template<float> y;
        file >> x >> y >> sway[8] >> loaded.m_zoomed;
        const float read[8] = {x.x, x.y, x.z, x.w, y.x, y.y, y.z, y.w};
        std::copy(read, read + 8, sway);
    }
    loaded.m_timedModeTimeLeft = m_services.difficultyLevels ? m_services.difficultyLevels->getLevelPlayTime() : 0.0f;
    if (version >= 7) {
        // A save game never takes back deaths or play time the player has already had.
        int deaths = 0;
        float healthSeconds = 0.0f;
        float playSeconds = 0.0f;
        file >> deaths >> healthSeconds >> playSeconds >> loaded.m_timedModeTimeLeft;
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
            file >> time;
        }
        if (times.size() > loaded.m_deathTimes.size()) {
            loaded.m_deathTimes = std::move(times);
        }
    }
    if (version >= 9) {
        const unsigned angleAt = file.getPosition();
        file >> loaded.m_deathAngle >> loaded.m_deathAngleAxis;
        checkSavedVectors(file, angleAt, {loaded.m_deathAngleAxis});
    }
    if (version >= 10) {
        const unsigned angleAt = file.getPosition();
        file >> loaded.m_targetDeathAngle >> loaded.m_targetDeathAngleAxis >> loaded.m_deathAngleBlend;
        checkSavedVectors(file, angleAt, {loaded.m_targetDeathAngleAxis});
    }
    if (version >= 11) {
        file >> sway[9];
    }
    if (version >= 12) {
        file >> loaded.m_timedModeTimePlayed;
    }
    loaded.m_collidesWithDynamicObjects = true;
    loaded.m_projectileCollisions = true;
    if (version >= 13) {
        file >> loaded.m_collidesWithDynamicObjects >> loaded.m_projectileCollisions;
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
    const unsigned version = file.openChunk(kChunk);
    constexpr O_ChunkVersions kVersions = O_ChunkVersions::only(kCarryOverVersion);
    if (!kVersions.accepts(version)) {
        file.seek(static_cast<int>(at), O_MemoryFile::kSeekBegin);
        O_Exception::raiseText<X_CharacterException_Version>(
            kVersions.refusal(file, "character carry-over chunk", at, version).c_str());
    }
    // Read whole before anything changes; only the arsenal, which a bare capsule lacks, reads in place, and a chunk
    // refused after it puts back what the arsenal wrote of itself before.
    float maximumHealth = 0.0f;
    float regenHealth = 0.0f;
    X_CharacterProperties properties(m_properties);
    bool immortal = false;
    bool invulnerable = false;
    float timePlayed = 0.0f;
    O_MemoryFile arsenalBefore;
    bool arsenalRead = false;
    try {
        try {
            file >> maximumHealth >> regenHealth;
            properties.load(file);
            if (m_weaponArsenal) {
                m_weaponArsenal->save(arsenalBefore);
                arsenalRead = true;
                m_weaponArsenal->load(file, nullptr);
            }
            file >> immortal >> invulnerable >> timePlayed;
        } catch (O_MemoryFileException* e) {
            O_Exception::raise<X_CharacterException_Version>(
                "%s: character carry-over chunk at byte %u, version %u, cannot be read: %s", file.getFilename(), at,
                version, e->getErrorMessage());
        }
    } catch (...) {
        if (arsenalRead) {
            arsenalBefore.seek(0, O_MemoryFile::kSeekBegin);
            m_weaponArsenal->load(arsenalBefore, nullptr);
        }
        throw;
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
