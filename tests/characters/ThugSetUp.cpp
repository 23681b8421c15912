#include "tests/characters/ThugSetUp.h"

#include "characters/X_AnimationPairTable.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"

namespace charactertest {

HudStandIn::HudStandIn()
{
    auto& pool = X_ObjectIDImplementation<HudStandIn>::instance();
    m_id = pool.allocateID(this);
    pool.setName(m_id.getObjectNumber(), "Duskfall_HUDMode");
}

HudStandIn::~HudStandIn()
{
    X_ObjectIDImplementation<HudStandIn>::instance().freeID(m_id);
}

X_CharacterConfig thugConfig()
{
    X_CharacterConfig config;
    config.fallingThresholdVelocity = 3.5f;
    config.landingThresholdVelocity = 2.5f;
    config.capsuleTopLimit = 1.8f;
    config.capsuleBottomLimit = 0.0f;
    config.capsuleRadiusLimit = 0.35f;
    config.useTriggerAngle = 60.0f;
    return config;
}

ThugSetUp::ThugSetUp(const CharacterContent::Edit& edit) : m_content(edit)
{
    X_AnimationPairTable::setObligatoryIndices(m_content.skins()->getObligatoryIndices());
    X_AnimationPairTable::setWeaponCount(testworld::sampleSharedDB()->getWeapons()->getCount());
    m_services.characterFactory = &m_factory;
    m_services.weaponFactory = &m_weapons;
    m_services.skinItemFactory = &m_skinItems;
    m_services.difficultyLevels = &m_difficulty;
}

ThugSetUp::~ThugSetUp()
{
    X_AnimationPairTable::setObligatoryIndices(nullptr);
    X_AnimationPairTable::setWeaponCount(0);
}

void ThugSetUp::initThug(X_Character& character, bool player, const X_CharacterConfig& config, const char* painkiller,
                         X_CharacterInputBase* input)
{
    character.init(m_thugIndex, m_services, X_Character::V3(0.0f, -9.81f, 0.0f), config, player, input, painkiller,
                   false);
}

} // namespace charactertest

X_REGISTER_MESSAGE_RECEIVER(charactertest::HudStandIn, charactertest::HudPrintMessage,
                            &charactertest::HudStandIn::onPrint, nullptr);
X_REGISTER_MESSAGE_RECEIVER(charactertest::HudStandIn, charactertest::HudFlashMessage,
                            &charactertest::HudStandIn::onFlash, nullptr);
