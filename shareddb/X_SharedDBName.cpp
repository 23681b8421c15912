/*
 * Fills a reusable key string, opening a labelled memory scope before each step that may allocate.
 */
#include "shareddb/X_SharedDBName.h"

#include "O_Memory.h"

#include <cstring>

namespace {
constexpr std::size_t kReserved = 32;
constexpr const char* kScope = "Shared Database";
} // namespace

X_SharedDBName::X_SharedDBName()
{
    O_MemoryScope scope(kScope);
    reserve(kReserved);
}

void X_SharedDBName::assign(const std::os& name)
{
    O_MemoryScope scope(kScope);
    std::os::assign(name.data(), name.size());
}

void X_SharedDBName::assignText(const char* text)
{
    O_MemoryScope scope(kScope);
    // strlen must not be given null, so null empties the key and its buffer can be reused.
    if (!text) {
        clear();
        return;
    }
    std::os::assign(text, std::strlen(text));
}
