#include "characters/X_Character.h"

#include "control/X_CharacterInputBase.h"

void X_Character::setInputObject(X_CharacterInputBase* input)
{
    // Only a character set up from its skin has the arsenal the input's states read; until then the input is held
    // without being attached (the set-up hands it over again).
    const bool setUp = m_weaponArsenal != nullptr;
    if (input == nullptr && m_inputObject != nullptr && setUp) {
        m_inputObject->detach();
    }
    m_inputObject = input;
    m_input.setInputObject(input);
    if (input != nullptr && setUp) {
        input->attach(&m_properties, m_weaponArsenal.get());
    }
}
