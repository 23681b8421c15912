/*
 * Keeps the set-up values of a level's AI object and, beside it, a few values shared by the whole
 * process: two live counts, a reset count and the picture name. The live counts rise in the
 * constructors and fall in the destructors; copying is deleted, so no object can come to life
 * uncounted. They are plain ints without a lock. The network file check works on the file alone
 * and needs no object.
 */
#include "ai/X_GlobalAIObject.h"

#include "messages/X_TimeUpdate.h"

#include "O_File.h"

#include <cstdint>
#include <cstring>

namespace {
int sLiveObjects = 0;
int sLiveInputs = 0;
int sStaticResets = 0;

// Built on the first call, so code that runs before main can set or read the name whatever the
// order of static initialisation.
std::os& calculationPicture()
{
    static std::os picture;
    return picture;
}
} // namespace

void X_GlobalAIObject::setCalculationPicture(const char* fileName)
{
    calculationPicture().assign(fileName ? fileName : "");
}

const std::os& X_GlobalAIObject::getCalculationPicture()
{
    return calculationPicture();
}

bool X_GlobalAIObject::hasCompatibleNetworkFile(const std::os& levelFile)
{
    constexpr std::int32_t kStreamMark = 123;
    if (levelFile.size() < 4) {
        return false;
    }
    // Cuts four characters whatever they are, so the extension must be a dot and three letters:
    // "maps/one.lvl" has 12, keeps 8 and becomes "maps/one.ai".
    const std::os name = levelFile.substr(0, levelFile.size() - 4) + ".ai";
    // The size is checked before loading, so the four-byte copy below cannot read past the buffer.
    if (!File.exists(name.c_str()) || File.size(name.c_str()) < sizeof(kStreamMark)) {
        return false;
    }
    unsigned size = 0;
    void* data = File.load(name.c_str(), &size);
    if (!data) {
        return false;
    }
    std::int32_t mark = 0;
    std::memcpy(&mark, data, sizeof mark);
    File.free(data);
    return mark == kStreamMark;
}

X_GlobalAIObject::X_GlobalAIObject()
{
    ++sLiveObjects;
}

X_GlobalAIObject::~X_GlobalAIObject()
{
    --sLiveObjects;
}

void X_GlobalAIObject::init(Duskfall_Level* level, const X_SharedDBLevel* levelRecord, const X_InputSystem* debugHandle,
                            float capsuleBottom, float capsuleTop, float capsuleRadius, bool aiEnabled, bool calculate)
{
    m_level = level;
    m_levelRecord = levelRecord;
    m_debugHandle = debugHandle;
    m_capsuleBottom = capsuleBottom;
    m_capsuleTop = capsuleTop;
    m_capsuleRadius = capsuleRadius;
    m_aiEnabled = aiEnabled;
    m_calculate = calculate;
    m_initialised = true;
}

void X_GlobalAIObject::drawDebug(const X_TimeUpdate&)
{
    ++m_drawDebugCount;
}

void X_GlobalAIObject::staticReset()
{
    ++sStaticResets;
}

int X_GlobalAIObject::getStaticResetCount()
{
    return sStaticResets;
}

int X_GlobalAIObject::getLiveCount()
{
    return sLiveObjects;
}

Duskfall_ArtificialPlayerInput::Duskfall_ArtificialPlayerInput(X_GlobalAIObject* globalAI,
                                                               const X_DifficultyLevelContainer* difficultyLevels)
    : m_globalAI(globalAI), m_difficultyLevels(difficultyLevels)
{
    ++sLiveInputs;
}

Duskfall_ArtificialPlayerInput::~Duskfall_ArtificialPlayerInput()
{
    --sLiveInputs;
}

int Duskfall_ArtificialPlayerInput::getLiveCount()
{
    return sLiveInputs;
}
