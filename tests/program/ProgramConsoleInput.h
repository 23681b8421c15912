#pragma once

// The input hook's items (DUSKFALL_INPUT_EVENTS) that type into the developer console of a running duskfall program.

#include <string>

// The items that type a statement into the console, which has the input, at frame and the frames after it, and send
// it with Enter; answers the frame after.
inline int typeStatement(std::string& events, int frame, const std::string& statement)
{
    std::string escaped;
    int inItem = 0;
    for (const char c : statement) {
        if (inItem == 0) {
            escaped += (escaped.empty() ? "" : ";") + std::to_string(frame++) + ":type:";
        }
        escaped += c == ';' || c == '\\' ? std::string("\\") + c : std::string(1, c);
        inItem = (inItem + 1) % 24;
    }
    events += escaped + ";" + std::to_string(frame) + ":press:0x0D;" + std::to_string(frame + 1) + ":release:0x0D;";
    return frame + 2;
}
