#include "tests/characters/ThugSetUp.h"

#include "tests/support/SampleCharacters.h"

namespace charactertest {

X_CharacterConfig thugConfig()
{
    return SampleCharacters::config();
}

} // namespace charactertest
