#pragma once

// The shader assembler behind D3DXAssembleShader: the vertex-shader language 1.0 and 1.1 and the pixel-shader
// language 1.0 to 1.4 as text, one instruction a line, into Direct3D 8's token streams. A failure names the line
// and what is wrong with it.

#include <d3d8.h>

#include <string>
#include <string_view>
#include <vector>

class D3DX8_Assembler final
{
public:
    struct Result
    {
        std::vector<DWORD> code;      // the version token, the instructions, the end token
        std::vector<DWORD> constants; // vertex shaders: declaration tokens loading the def constants
        std::string error;            // "line N: what is wrong", when assembly failed
    };

    D3DX8_Assembler() = delete;

    // False with `error` set when the text is no shader of those languages.
    [[nodiscard]] static bool assemble(std::string_view source, Result& result);
};
