// Any text handed to the shader assembler: it either writes a whole token stream that the device's reader takes
// and translates, or refuses the text with the line and what is wrong, and writes nothing.
#include "D3D8_ShaderCode.h"
#include "D3D8_ShaderTranslate.h"
#include "D3DX8_Assembler.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    D3DX8_Assembler::Result result;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!D3DX8_Assembler::assemble(text, result)) {
        if (result.error.rfind("line ", 0) != 0 || !result.code.empty() || !result.constants.empty())
            __builtin_trap();
        return 0;
    }
    if (!result.error.empty() || result.code.size() < 2 || result.code.back() != D3DSIO_END)
        __builtin_trap();
    const bool pixel = (result.code[0] & 0xFFFF0000u) == 0xFFFF0000u;
    if (pixel) {
        D3D8_PixelShader shader;
        if (!D3D8_ShaderCode::read(result.code.data(), result.code.size(), true, shader.code))
            __builtin_trap();
        D3D8_ShaderTranslate::translate(shader);
    } else {
        D3D8_VertexShader shader;
        if (!D3D8_ShaderCode::read(result.code.data(), result.code.size(), false, shader.code))
            __builtin_trap();
        D3D8_ShaderTranslate::translate(shader);
    }
    return 0;
}
