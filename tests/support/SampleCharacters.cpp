#include "tests/support/SampleCharacters.h"

#include "characters/X_AnimationPairTable.h"
#include "characters/X_CharacterFactory.h"
#include "characters/X_SkinItemFactory.h"
#include "messages/X_ObjectIDImplementation.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBSkin.h"
#include "shareddb/X_SharedDBWeapon.h"
#include "tests/support/SampleHud.h"
#include "tests/support/TestWorlds.h"
#include "weapons/X_WeaponFactory.h"

struct SampleCharacters::Parts
{
    explicit Parts(X_SharedDB& sharedDB) : db(sharedDB)
    {
        X_AnimationPairTable::setObligatoryIndices(db.getSkins()->getObligatoryIndices());
        X_AnimationPairTable::setWeaponCount(db.getWeapons()->getCount());
        services.characterFactory = &characters;
        services.weaponFactory = &weapons;
        services.skinItemFactory = &skinItems;
    }
    ~Parts()
    {
        X_AnimationPairTable::setObligatoryIndices(nullptr);
        X_AnimationPairTable::setWeaponCount(0);
    }
    Parts(const Parts&) = delete;
    Parts& operator=(const Parts&) = delete;

    X_SharedDB& db;
    SampleHud hud;
    X_CharacterFactory characters{db.getSkeletons(), db.getSkins()};
    X_WeaponFactory weapons{db.getWeapons(), nullptr};
    X_SkinItemFactory skinItems{db.getSkinItems(), nullptr, nullptr};
    X_Character::Services services;
    X_CharacterConfig config = SampleCharacters::config();
};

X_CharacterConfig SampleCharacters::config()
{
    X_CharacterConfig block;
    block.fallingThresholdVelocity = 3.5f;
    block.landingThresholdVelocity = 2.5f;
    block.capsuleTopLimit = 1.8f;
    block.capsuleBottomLimit = 0.0f;
    block.capsuleRadiusLimit = 0.35f;
    block.useTriggerAngle = 60.0f;
    return block;
}

SampleCharacters::SampleCharacters() : m_parts(std::make_unique<Parts>(*testworld::sampleSharedDB()))
{}

SampleCharacters::~SampleCharacters() = default;

void SampleCharacters::place(X_Character& character, const char* name, X_LevelRuntimeRoom* room, const V3& centre,
                             const M3& rotation, bool player)
{
    int skin = 0;
    m_parts->db.getSkins()->findIndex(player ? "Player" : "Thug", skin);
    character.init(skin, m_parts->services, V3(0.0f, -9.81f, 0.0f), m_parts->config, false, nullptr, "Painkiller",
                   false);
    character.setPlayer(player);
    X_ObjectIDImplementation<X_Character>::instance().setName(character.getActivator().getObjectNumber(), name);
    X_Character::M43 transform;
    transform.R = rotation;
    transform.t = centre;
    character.setInitialPlacement(room, centre, transform);
}
