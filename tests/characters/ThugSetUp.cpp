/*
 * Fills the static pair table and the services that a character's init() needs, and clears the
 * table when the set-up goes.
 */
#include "tests/characters/ThugSetUp.h"

#include "tests/support/SampleCharacters.h"

#include "characters/X_AnimationPairTable.h"

namespace charactertest {

X_CharacterConfig thugConfig()
{
    return SampleCharacters::config();
}

ThugSetUp::ThugSetUp(const CharacterContent::Edit& edit) : m_content(edit)
{
    X_AnimationPairTable::setObligatoryIndices(m_content.skins()->getObligatoryIndices());
    X_AnimationPairTable::setWeaponCount(testworld::sampleSharedDB()->getWeapons()->getCount());
    // The services point at this object's own members, so they are good only while the set-up
    // lives.
    m_services.characterFactory = &m_factory;
    m_services.weaponFactory = &m_weapons;
    m_services.skinItemFactory = &m_skinItems;
    m_services.difficultyLevels = &m_difficulty;
}

ThugSetUp::~ThugSetUp()
{
    // The static pointer came from m_content, which is destroyed after this body; cleared here, it
    // cannot dangle into the next test.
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
