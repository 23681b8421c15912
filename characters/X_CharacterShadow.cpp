#include "characters/X_CharacterShadow.h"

namespace {
struct ShadowClass
{
    X_CharacterShadow::Settings settings;
    bool initialised = false;
};

ShadowClass& shadowClass()
{
    static ShadowClass shadows;
    return shadows;
}
} // namespace

void X_CharacterShadow::initClass(const std::os& texture, const std::os& alphaTexture, float radius,
                                  bool characterOriented)
{
    shadowClass().settings = Settings{texture, alphaTexture, radius, characterOriented};
    shadowClass().initialised = true;
}

void X_CharacterShadow::deinitClass()
{
    shadowClass() = ShadowClass();
}

bool X_CharacterShadow::isInitialised()
{
    return shadowClass().initialised;
}

const X_CharacterShadow::Settings& X_CharacterShadow::getSettings()
{
    return shadowClass().settings;
}
