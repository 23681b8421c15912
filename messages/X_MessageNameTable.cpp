/*
 * Maps local names to object IDs and IDs back to names, in two maps that bind fills together and
 * removeAll empties together. Each name passes through LowerName on its way in, for binding and
 * for look-up alike, so both maps hold lower-case text only.
 */
#include "messages/X_MessageNameTable.h"

#include "O_Compat.h"
#include "O_Memory.h"

#include <array>

namespace {
// Lower-cases into a small buffer when the name fits, so look-ups of ordinary names allocate nothing.
class LowerName
{
public:
    explicit LowerName(std::string_view name)
    {
        // A name of exactly 64 characters still fits, since the view carries the length and no
        // terminator is stored; one of 65 goes to m_large.
        if (name.size() <= m_small.size()) {
            for (std::size_t i = 0; i < name.size(); ++i) {
                m_small[i] = static_cast<char>(o_asciiLower(static_cast<unsigned char>(name[i])));
            }
            m_view = std::string_view(m_small.data(), name.size());
        } else {
            m_large.assign(name);
            _strlwr(m_large.data());
            m_view = m_large;
        }
    }
    std::string_view view() const { return m_view; }

private:
    std::array<char, 64> m_small{};
    std::os m_large;
    // Points into m_small or m_large of this same object, so it must not outlive it or be taken
    // over by a copy.
    std::string_view m_view;
};
} // namespace

void X_MessageNameTable::bind(X_ObjectID id, std::string_view name)
{
    const O_MemoryScope scope("X_Message");
    const LowerName lower(name);
    const auto it = m_ids.find(lower.view());
    if (it != m_ids.end()) {
        it->second = id;
    } else {
        m_ids.emplace(std::os(lower.view()), id);
    }
    // After "Player" is bound to A and then "player" to B, the name finds B, while A and B both
    // still answer "player" as their name.
    m_names[id] = lower.view();
}

bool X_MessageNameTable::find(std::string_view name, X_ObjectID& id) const
{
    const LowerName lower(name);
    const auto it = m_ids.find(lower.view());
    if (it == m_ids.end()) {
        // The caller's id is left untouched here, so it keeps whatever it held before.
        return false;
    }
    id = it->second;
    return true;
}

bool X_MessageNameTable::findName(X_ObjectID id, std::os& name) const
{
    const auto it = m_names.find(id);
    if (it == m_names.end()) {
        return false;
    }
    name = it->second;
    return true;
}

const char* X_MessageNameTable::lookupName(X_ObjectID id) const
{
    const auto it = m_names.find(id);
    return it == m_names.end() ? nullptr : it->second.c_str();
}

void X_MessageNameTable::removeAll()
{
    m_ids.clear();
    m_names.clear();
}
