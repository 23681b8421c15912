/*
 * Creates the reference-counted byte buffers from text or token words, turning an exception into a
 * null return, and destroys one when its count reaches zero.
 */
#include "D3DX8_Buffer.h"

D3DX8_Buffer* D3DX8_Buffer::fromText(std::string_view text)
{
    try {
        auto* buffer = new D3DX8_Buffer();
        buffer->m_bytes.assign(text.begin(), text.end());
        buffer->m_bytes.push_back('\0');
        return buffer;
    } catch (...) {
        return nullptr;
    }
}

D3DX8_Buffer* D3DX8_Buffer::fromWords(std::span<const DWORD> words)
{
    try {
        auto* buffer = new D3DX8_Buffer();
        const auto* bytes = reinterpret_cast<const char*>(words.data());
        buffer->m_bytes.assign(bytes, bytes + words.size_bytes());
        return buffer;
    } catch (...) {
        return nullptr;
    }
}

ULONG D3DX8_Buffer::Release()
{
    // The count goes into a local because m_references no longer exists after the delete.
    const ULONG left = --m_references;
    if (left == 0)
        delete this;
    return left;
}
