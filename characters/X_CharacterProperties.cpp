/*
 * Holds a character's state values, gives them their defaults, writes them to and reads them from
 * a versioned chunk of a memory file, and prints many of them as text. Defaults come from one
 * routine that construction, reinitialisation and teardown share, guarded by an initialized flag.
 * Saving and loading walk the same ordered field list, so the two directions cannot drift apart; a
 * version number decides how far down the list they go. Loading fills a copy and assigns it to the
 * object only after the whole chunk has been read and converted.
 */
#include "characters/X_CharacterProperties.h"

#include "characters/X_Character.h"
#include "characters/X_CharacterException.h"

#include "messages/X_Dump.h"
#include "messages/X_SavedNumbers.h"

#include "O_ChunkVersions.h"
#include "O_Exception.h"
#include "O_MemoryFile.h"

#include <type_traits>

X_CharacterProperties::X_CharacterProperties()
{
    // Must come before init(): it clears m_initialized, so the deinit() inside init() finds false
    // and does not reset a second time.
    reset();
    init();
}

X_CharacterProperties::~X_CharacterProperties()
{
    deinit();
}

// Sets every field to its starting value, including m_initialized, so the object counts as
// uninitialized afterwards until init() sets the flag again. The defaults are not all zero, so
// zero-filling the object would not be an equivalent. A new field needs a line here, and one in
// visitSaved() if it has to survive saving.
void X_CharacterProperties::reset()
{
    m_initialized = false;
    m_inputVisualization = false;
    m_activationGroup1 = false;
    m_activationGroup2 = false;
    m_activationGroup3 = false;
    m_gettingDamage = false;
    m_triggersDamageAnimation = false;
    m_dyingOrDead = false;
    m_reservedFlagA = false;
    m_wounded = false;
    m_aiming = false;
    m_aimPitch = 0.0f;
    m_worldTransform = M_Matrix4x3Template<float>();
    m_airborne = false;
    m_falling = false;
    m_playLandingAnimation = false;
    m_reservedFlagB = false;
    m_shootDodgeAllowed = true;
    m_canCrossfadeToShootDodge = false;
    m_canEndShootDodge = false;
    m_shootDodging = false;
    m_dodgeDirectionAnimations.fill(0);
    m_heading = 0.0f;
    m_shootDodgeBlend = 0.0f;
    m_slowMotionAvailable = true;
    m_slowMotionDrain = false;
    m_slowMotionRequest = false;
    m_canUse = false;
    m_canLookAt = true;
    m_crouchingRatio = 0.0f;
    m_useTwoHandedAnimations = false;
    m_useTwoHandedBoneGroups = false;
    m_weaponChanged = false;
    m_currentWeaponID = 0;
    m_nextWeaponID = 0;
    m_selectingWeapon = false;
    m_weaponActivationRequest = false;
    m_health = 0.0f;
    m_sendOnActivateMessages = false;
    // A neutral factor: multiplying by 1 changes nothing, whereas 0 would cancel whatever it
    // scales.
    m_shootingFrequencyMultiplier = 1.0f;
    m_aiAimingSpeed = 20.0f;
    m_aiTurnLeftRightSpeed = 90.0f;
    m_aiAimUpDownSpeed = 30.0f;
    m_aiAimingSpeedCone = 7.0f;
    m_aiVisualPerceivingRadius = 20.0f;
    m_aiGeneralPerceivingRadius = 5.0f;
    m_aiActivationReactionTime = 0.0f;
    m_aiShootingCone = 10.0f;
    m_aiActive = false;
    m_allyAiming = false;
    m_enemyAiming = false;
    m_updateRequired = false;
    m_idleAnimation = 0;
    m_customIdle = false;
    m_deathAnimation = 0;
    m_hitImpulse = M_Vector3Template<float>();
    // Starts at -1, unlike the current and next weapon IDs, which start at 0; code that compares
    // them must not treat the two defaults as equal.
    m_selectedWeaponID = -1;
}

// Also works as a restart: on an initialized object, deinit() first puts all fields back to their
// defaults, and then the flag is raised. Values set before the call are lost.
void X_CharacterProperties::init()
{
    deinit();
    m_initialized = true;
}

void X_CharacterProperties::deinit()
{
    // Makes repeated calls harmless: reset() lowers the flag, so a second deinit() changes
    // nothing.
    if (m_initialized) {
        reset();
    }
}

namespace {
// The idle animations a script may set: 0 stands, 1 to 4 are the custom ones.
constexpr int kLastIdleAnimation = 4;
// The death animations a hit or a scripted kill chooses.
constexpr int kLastDeathAnimation = 11;
} // namespace

// The order of the visits is the file layout. Moving, inserting or removing one shifts everything
// behind it and makes existing saves unreadable, so new fields go at the end in a block for a
// higher version, together with a raised kChunkVersion. Record is const when saving and mutable
// when loading. The arguments after a field are its name and limits, which only loading uses. Of
// the fields reset() sets, only m_initialized is left out.
template <class Record, class Visit> void X_CharacterProperties::visitSaved(Record& r, unsigned version, Visit visit)
{
    visit(r.m_inputVisualization, "input visualization flag");
    visit(r.m_activationGroup1, "activation group 1 flag");
    visit(r.m_activationGroup2, "activation group 2 flag");
    visit(r.m_activationGroup3, "activation group 3 flag");
    visit(r.m_gettingDamage, "getting damage flag");
    visit(r.m_triggersDamageAnimation, "triggers damage animation flag");
    visit(r.m_dyingOrDead, "dying or dead flag");
    visit(r.m_reservedFlagA, "reserved flag A");
    visit(r.m_wounded, "wounded flag");
    visit(r.m_aiming, "aiming flag");
    visit(r.m_aimPitch, "aim pitch");
    visit(r.m_worldTransform, "world transform");
    visit(r.m_airborne, "airborne flag");
    visit(r.m_falling, "falling flag");
    visit(r.m_playLandingAnimation, "play landing animation flag");
    visit(r.m_reservedFlagB, "reserved flag B");
    visit(r.m_shootDodgeAllowed, "shoot-dodge allowed flag");
    visit(r.m_canCrossfadeToShootDodge, "can crossfade to shoot-dodge flag");
    visit(r.m_canEndShootDodge, "can end shoot-dodge flag");
    visit(r.m_shootDodging, "shoot dodging flag");
    // Stays at four, not kDodgeSectors, because versions 1 and 2 store just these entries here.
    // The rest of the array comes later, in the version 3 block, so the array is not contiguous in
    // the file.
    for (int sector = 0; sector < 4; ++sector) {
        visit(r.m_dodgeDirectionAnimations[sector]);
    }
    visit(r.m_heading, "heading");
    visit(r.m_shootDodgeBlend, "shoot-dodge blend", X_SavedNumbers::kFraction);
    visit(r.m_canUse, "can use flag");
    visit(r.m_canLookAt, "can look at flag");
    visit(r.m_crouchingRatio, "crouching ratio", X_SavedNumbers::kFraction);
    visit(r.m_useTwoHandedAnimations, "use two-handed animations flag");
    visit(r.m_useTwoHandedBoneGroups, "use two-handed bone groups flag");
    visit(r.m_weaponChanged, "weapon changed flag");
    visit(r.m_currentWeaponID);
    visit(r.m_nextWeaponID);
    visit(r.m_health, "health", X_SavedNumbers::kNotNegative);
    visit(r.m_sendOnActivateMessages, "send-on-activate messages flag");
    visit(r.m_shootingFrequencyMultiplier, "shooting frequency multiplier");
    visit(r.m_aiAimingSpeed, "AI aiming speed");
    visit(r.m_aiTurnLeftRightSpeed, "AI turning speed");
    visit(r.m_aiAimUpDownSpeed, "AI pitching speed");
    visit(r.m_aiAimingSpeedCone, "AI aiming speed cone");
    visit(r.m_aiVisualPerceivingRadius, "AI visual perceiving radius");
    visit(r.m_aiGeneralPerceivingRadius, "AI general perceiving radius");
    visit(r.m_aiActivationReactionTime, "AI activation reaction time");
    visit(r.m_aiShootingCone, "AI shooting cone");
    visit(r.m_aiActive, "AI active flag");
    visit(r.m_allyAiming, "ally aiming flag");
    visit(r.m_enemyAiming, "enemy aiming flag");
    visit(r.m_updateRequired, "update required flag");
    // Saving writes the number unchecked, while loading passes the limits 0 and 4. A fifth custom
    // idle therefore needs kLastIdleAnimation raised first, or a save holding 5 falls outside the
    // range given on loading.
    visit(r.m_idleAnimation, "idle animation", 0, kLastIdleAnimation);
    visit(r.m_customIdle, "custom idle flag");
    visit(r.m_deathAnimation, "death animation", 0, kLastDeathAnimation);
    visit(r.m_hitImpulse, "hit impulse");
    if (version >= 2) {
        // load() discards this value afterwards, but it still has to be read, since the fields
        // behind it would otherwise be taken from the wrong position.
        visit(r.m_selectingWeapon, "selecting weapon flag");
    }
    if (version >= 3) {
        for (int sector = 4; sector < kDodgeSectors; ++sector) {
            visit(r.m_dodgeDirectionAnimations[sector]);
        }
    }
    if (version >= 4) {
        visit(r.m_slowMotionAvailable, "slow-motion available flag");
        visit(r.m_slowMotionDrain, "slow-motion drain flag");
        visit(r.m_slowMotionRequest, "slow-motion request flag");
        // Passed without a name, so it is read with no range check and the default of -1 can make
        // the round trip.
        visit(r.m_selectedWeaponID);
    }
    if (version >= 5) {
        visit(r.m_weaponActivationRequest, "weapon activation request flag");
    }
}

void X_CharacterProperties::save(O_MemoryFile& file) const
{
    file.createChunk(kChunk, kChunkVersion);
    // Passing the current version selects the newest layout, so older ones are only ever read. The
    // lambda drops the name and limits and streams the bare field.
    visitSaved(*this, kChunkVersion, [&file](const auto& field, const auto&...) { file << field; });
    file.closeChunk();
}

void X_CharacterProperties::load(O_MemoryFile& file)
{
    // Taken before the chunk is opened, so that the error message below points at the chunk's
    // start and not at the place where reading stopped.
    const unsigned at = file.getPosition();
    const unsigned version = O_ChunkVersions::range(1, kChunkVersion)
                                 .open<X_CharacterException_Version>(file, kChunk, "character properties chunk");
    // Starting from a copy serves two ends. If reading throws, *this is untouched. Fields that an
    // older version lacks keep the object's present values: a version 3 chunk leaves the
    // slow-motion flags and m_selectedWeaponID as they were, which are the defaults only if the
    // object was freshly reset. m_initialized carries over the same way.
    X_CharacterProperties loaded = *this;
    X_SavedValues<X_CharacterException_BadVector> values(file, "character properties chunk");
    try {
        // A field given a name is checked against its range, a flag against its two values; the others (IDs of
        // tables the properties do not know) are read as they stand.
        visitSaved(loaded, version, [&file, &values](auto& field, const auto&... check) {
            // The branch is chosen at compile time for each field, so a call that does not fit the
            // field's type is never instantiated. m_currentWeaponID comes without arguments and is
            // streamed directly, m_wounded goes to readFlag(), and m_health goes to read() with
            // its name and limit. The argument count is tested first, so a bool visited without a
            // name would skip the flag check.
            if constexpr (sizeof...(check) == 0) {
                file >> field;
            } else if constexpr (std::is_same_v<std::remove_cvref_t<decltype(field)>, bool>) {
                field = values.readFlag(check...);
            } else {
                values.read(field, check...);
            }
        });
    } catch (O_MemoryFileException* e) {
        // Turns a low-level read failure into the character module's own exception, adding file
        // name, chunk position and version while keeping the original message.
        O_Exception::raiseWrapping<X_CharacterException_Version>(
            *e, "%s: character properties chunk at byte %u, version %u, cannot be read: %s", file.getFilename(), at,
            version, e->getErrorMessage());
    }
    file.skipChunk();
    if (version < 3) {
        // Four sectors of 90 degrees become eight of 45, each old one filling two; downward, so that no entry
        // is overwritten before it is copied.
        for (int sector = kDodgeSectors - 1; sector >= 0; --sector) {
            // With old entries a, b, c, d, sectors 7 and 6 take d, 5 and 4 take c, 3 and 2 take b,
            // 1 and 0 take a, giving a, a, b, b, c, c, d, d. Counting upward, sector 1 would
            // become a before sector 2 had read b from it.
            loaded.m_dodgeDirectionAnimations[sector] = loaded.m_dodgeDirectionAnimations[sector / 2];
        }
    }
    // A weapon choice in progress is never carried over.
    loaded.m_selectingWeapon = false;
    *this = loaded;
}

// Prints a selection, not the full state: transform, heading, aim pitch, slow-motion flags,
// animation numbers and hit impulse are among the fields left out.
void X_CharacterProperties::dump() const
{
    X_Dump::printf("X_CharacterProperties\n");
    X_Dump::printf("---------------------\n");
    X_Dump::printf(" Can use:\t\t\t\t\t\t%d\n", m_canUse);
    X_Dump::printf(" Can lookAt:\t\t\t\t\t\t%d\n", m_canLookAt);
    X_Dump::printf(" Is aiming:\t\t\t\t\t\t%d\n", m_aiming);
    X_Dump::printf(" Is wounded:\t\t\t\t\t\t%d\n", m_wounded);
    X_Dump::printf(" Is airborne:\t\t\t\t\t%d\n", m_airborne);
    X_Dump::printf(" Is falling:\t\t\t\t\t\t%d\n", m_falling);
    X_Dump::printf(" Is dying/dead:\t\t\t\t\t%d\n", m_dyingOrDead);
    X_Dump::printf(" Is getting damage:              %d\n", m_gettingDamage);
    X_Dump::printf(" Triggers damage animation:      %d\n", m_triggersDamageAnimation);
    X_Dump::printf(" Play landing animation:\t\t\t%d\n", m_playLandingAnimation);
    X_Dump::printf(" Can crossfade to shoot dodge:\t%d\n", m_canCrossfadeToShootDodge);
    X_Dump::printf(" Shoot dodge allowed:            %d\n", m_shootDodgeAllowed);
    X_Dump::printf(" Can end shoot dodge:\t\t\t%d\n", m_canEndShootDodge);
    X_Dump::printf(" Is shootdodging:\t\t\t\t%d\n", m_shootDodging);
    X_Dump::printf(" Use two-handed animations:\t\t%d\n", m_useTwoHandedAnimations);
    X_Dump::printf(" Use two-handed bone groups:\t\t%d\n", m_useTwoHandedBoneGroups);
    X_Dump::printf(" Has weapon changed:\t\t\t\t%d\n", m_weaponChanged);
    X_Dump::printf(" Current weapon ID:\t\t\t\t%d\n", m_currentWeaponID);
    X_Dump::printf(" Next weapon ID:\t\t\t\t\t%d\n", m_nextWeaponID);
    // Rounded to two decimals, so a health of 0.004 shows as 0.00 although it is still above zero.
    X_Dump::printf(" Health:\t\t\t\t\t\t\t%2.2f\n", m_health);
    X_Dump::printf(" Crouching ratio:\t\t\t\t%2.2f\n", m_crouchingRatio);
    X_Dump::printf(" Shooting frequency multiplier:\t%2.2f\n", m_shootingFrequencyMultiplier);
    X_Dump::printf(" Send OnActivate messages:\t\t%d\n", m_sendOnActivateMessages);
    X_Dump::printf(" AI aiming speed:\t\t\t\t%2.2f\n", m_aiAimingSpeed);
    X_Dump::printf(" AI aiming speed cone:\t\t\t%2.2f\n", m_aiAimingSpeedCone);
    X_Dump::printf(" AI turn left/right speed:\t\t%2.2f\n", m_aiTurnLeftRightSpeed);
    X_Dump::printf(" AI aim up/down speed:\t\t\t%2.2f\n", m_aiAimUpDownSpeed);
    X_Dump::printf(" AI visual perceiving radius:\t%2.2f\n", m_aiVisualPerceivingRadius);
    X_Dump::printf(" AI general perceiving radius:\t%2.2f\n", m_aiGeneralPerceivingRadius);
    X_Dump::printf(" AI shooting cone:\t\t\t\t%2.2f\n", m_aiShootingCone);
    X_Dump::printf(" AI activation reaction time:\t%2.2f\n", m_aiActivationReactionTime);
    X_Dump::printf(" AI active:\t\t\t\t\t\t%d\n", m_aiActive);
    X_Dump::printf(" Ally aiming:\t\t\t\t\t%d\n", m_allyAiming);
    X_Dump::printf(" Enemy aiming:\t\t\t\t\t%d\n", m_enemyAiming);
    X_Dump::printf(" Update required:\t\t\t\t%d\n", m_updateRequired);
    X_Dump::printf(" Activation group 1:\t\t\t\t%d\n", m_activationGroup1);
    X_Dump::printf(" Activation group 2:\t\t\t\t%d\n", m_activationGroup2);
    X_Dump::printf(" Activation group 3:\t\t\t\t%d\n", m_activationGroup3);
    X_Dump::printf(" Selected weapon ID:\t\t\t\t%d\n", m_selectedWeaponID);
    X_Dump::printf("\n");
}
