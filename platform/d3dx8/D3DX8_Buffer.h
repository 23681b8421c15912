#pragma once

// The byte buffer D3DX hands out (shader code, constants, error texts); freed by its last Release.

#include "d3dx8.h"

#include <span>
#include <string_view>
#include <vector>

class D3DX8_Buffer final : public ID3DXBuffer
{
public:
    // A buffer holding `text` and a terminating zero; one reference, the caller's. Null when out of memory.
    static D3DX8_Buffer* fromText(std::string_view text);
    // A buffer holding the words as they are; one reference, the caller's. Null when out of memory.
    static D3DX8_Buffer* fromWords(std::span<const DWORD> words);

    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override;
    void* GetBufferPointer() override { return m_bytes.data(); }
    DWORD GetBufferSize() override { return DWORD(m_bytes.size()); }

private:
    D3DX8_Buffer() = default;
    ~D3DX8_Buffer() = default;

    std::vector<char> m_bytes;
    ULONG m_references = 1;
};
