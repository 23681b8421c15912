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

#include "O_MemoryFile.h"

#include <algorithm>
#include <initializer_list>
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
    if (version < kOldestChunkVersion || version > kChunkVersion) {
        file.seek(static_cast<int>(at), O_MemoryFile::kSeekBegin);
        O_Exception::raise<X_CharacterException_Version>(
            "%s: character chunk at byte %u has version %u, this game reads versions %u to %u", file.getFilename(), at,
            version, kOldestChunkVersion, kChunkVersion);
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
    unsigned textureSet = 0;
    const unsigned vectorsAt = file.getPosition();
    file >> m_dyingTime >> m_dead >> m_dragDownSuppressTime >> m_config.fallingThresholdVelocity >>
        m_config.landingThresholdVelocity >> m_takeOffVelocity >> m_frameRootMotion >> m_fallVelocity >> m_immortal >>
        m_invulnerable >> m_cameraPoint >> m_aimOrigin >> m_crosshairPoint >> m_aimTarget >> m_velocity >> textureSet >>
        m_forceUpdateTime >> m_lookAtBlendStart >> m_lookAtLastRotation >> m_lookAtBlendTime;
    checkSavedVectors(file, vectorsAt,
                      {m_takeOffVelocity, m_frameRootMotion, m_fallVelocity, m_cameraPoint, m_aimOrigin,
                       m_crosshairPoint, m_aimTarget, m_velocity});
    m_textureSet = static_cast<int>(textureSet);
    // The mesh of the texture set just read.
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

    loadPreviousTriggers(file);
    if (version >= 3) {
        const unsigned fallAt = file.getPosition();
        file >> m_fallDisplacement >> m_fallTime >> m_falling >> m_airborne;
        checkSavedVectors(file, fallAt, {m_fallDisplacement});
    } else {
        m_fallDisplacement = V3(0.0f, 0.0f, 0.0f);
        m_fallTime = 0.0f;
        m_falling = false;
        m_airborne = false;
    }
    m_pendingHealth = 0.0f;
    if (version >= 4) {
        file >> m_pendingHealth;
    }
    m_dodgeImmortal = false;
    if (version >= 5) {
        file >> m_dodgeImmortal;
    }
    float* sway = m_crosshairState;
    if (version >= 6) {
        M_Vector4Template<float> x;
        M_Vector4Template<float> y;
        file >> x >> y >> sway[8] >> m_zoomed;
        const float read[8] = {x.x, x.y, x.z, x.w, y.x, y.y, y.z, y.w};
        std::copy(read, read + 8, sway);
    } else {
        std::fill(sway, sway + 9, 0.0f);
    }
    m_timedModeTimeLeft = m_services.difficultyLevels ? m_services.difficultyLevels->getLevelPlayTime() : 0.0f;
    if (version >= 7) {
        // A save game never takes back deaths or play time the player has already had.
        int deaths = 0;
        float healthSeconds = 0.0f;
        float playSeconds = 0.0f;
        file >> deaths >> healthSeconds >> playSeconds >> m_timedModeTimeLeft;
        m_deathCount = std::max(m_deathCount, deaths);
        if (playSeconds > m_playSeconds) {
            m_healthSecondsTotal = healthSeconds;
            m_playSeconds = playSeconds;
        }
    }
    if (version >= 8) {
        const unsigned count = file.readCount(4, "death time count");
        std::vector<float> times(count);
        for (float& time : times) {
            file >> time;
        }
        if (times.size() > m_deathTimes.size()) {
            m_deathTimes = std::move(times);
        }
    }
    if (version >= 9) {
        const unsigned angleAt = file.getPosition();
        file >> m_deathAngle >> m_deathAngleAxis;
        checkSavedVectors(file, angleAt, {m_deathAngleAxis});
    }
    if (version >= 10) {
        const unsigned angleAt = file.getPosition();
        file >> m_targetDeathAngle >> m_targetDeathAngleAxis >> m_deathAngleBlend;
        checkSavedVectors(file, angleAt, {m_targetDeathAngleAxis});
    }
    sway[9] = 0.0f;
    if (version >= 11) {
        file >> sway[9];
    }
    if (version >= 12) {
        file >> m_timedModeTimePlayed;
    }
    if (m_frequentDeaths) {
        if (m_services.difficultyLevels) {
            m_services.difficultyLevels->sendFrequentDeathMessages();
        }
        m_frequentDeaths = false;
        m_deathTimes.clear();
    }
    m_collidesWithDynamicObjects = true;
    m_projectileCollisions = true;
    if (version >= 13) {
        file >> m_collidesWithDynamicObjects >> m_projectileCollisions;
    }
    // The loaded pose is taken in the next frame's zero-length step, paused or not.
    forceUpdate();
    m_poseRefreshPending = true;
    m_weaponsNeedUpdate = false;
    m_has2DAimTarget = false;
    m_resetAnimations = false;
}

void X_Character::loadPreviousTriggers(O_MemoryFile& file)
{
    m_previousTriggers.clear();
    const unsigned count = file.readCount(kSavedTriggerBytes, "trigger contact count");
    for (unsigned i = 0; i < count; ++i) {
        std::os name;
        M43 transform;
        file >> name >> transform;
        // A trigger the loaded level no longer has is dropped.
        X_ObjectID id;
        if (X_ObjectIDImplementationBase::getObjectID(name.c_str(), id) &&
            id.getClassID() == X_ObjectIDImplementation<X_LevelRuntimeTrigger>::getClassID()) {
            auto& triggers = X_ObjectIDImplementation<X_LevelRuntimeTrigger>::instance();
            if (triggers.getObject(id.getObjectNumber())) {
                m_previousTriggers.emplace(id, transform);
            }
        }
    }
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
    if (version != kCarryOverVersion) {
        file.seek(static_cast<int>(at), O_MemoryFile::kSeekBegin);
        O_Exception::raise<X_CharacterException_Version>(
            "%s: character carry-over chunk at byte %u has version %u, this game reads version %u", file.getFilename(),
            at, version, kCarryOverVersion);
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
