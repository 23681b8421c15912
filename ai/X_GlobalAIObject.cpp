#include "ai/X_GlobalAIObject.h"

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
