#pragma once

// A fixed number of the latest texts: the console's output lines and its command history. Once full, a new
// text takes the place of the oldest, so storing one never moves the others.

#include "O_String.h"

#include <cstdint>
#include <vector>

class X_TextRing
{
public:
    // Empties the ring and sets how many texts it keeps, at least 1.
    void reset(int capacity)
    {
        m_capacity = capacity < 1 ? 1 : capacity;
        m_texts.clear();
        m_added = 0;
    }
    void clear() { reset(m_capacity); }

    void add(std::os text)
    {
        if (static_cast<int>(m_texts.size()) < m_capacity) {
            m_texts.push_back(std::move(text));
        } else {
            m_texts[static_cast<std::size_t>(m_added % m_capacity)] = std::move(text);
        }
        ++m_added;
    }

    int size() const { return static_cast<int>(m_texts.size()); }
    bool empty() const { return m_texts.empty(); }
    int getCapacity() const { return m_capacity; }
    // Texts added since the last reset, including those written over.
    std::int64_t getAddedCount() const { return m_added; }
    // 0 is the newest; i must be below size().
    const std::os& fromNewest(int i) const { return m_texts[static_cast<std::size_t>((m_added - i - 1) % m_capacity)]; }

private:
    std::vector<std::os> m_texts;
    int m_capacity = 1;
    std::int64_t m_added = 0;
};
