#include "ai/X_GlobalAIObject.h"

#include "O_File.h"

#include <cstdint>
#include <cstring>

namespace {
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
    const std::os name = levelFile.substr(0, levelFile.size() - 4) + ".ai";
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
