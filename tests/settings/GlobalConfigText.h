#pragma once

// The shipped globalconfig.txt as text, and small edits of it, for tests of the settings records.

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

inline constexpr const char* kShippedGlobalConfig = DF_SOURCE_DIR "/content/data/globalconfig.txt";

inline std::string shippedGlobalConfigText()
{
    std::ifstream file(kShippedGlobalConfig, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The text with the first line that holds `found` replaced by `line` (or removed when `line` is empty).
inline std::string withLine(std::string text, std::string_view found, std::string_view line)
{
    const std::size_t at = text.find(found);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no line holds " << found;
        return text;
    }
    const std::size_t begin = text.rfind('\n', at) + 1;
    const std::size_t end = text.find('\n', at);
    text.replace(begin, end - begin, line);
    return text;
}

// The text with the value of the first line whose key is `key` replaced.
inline std::string withValue(const std::string& text, std::string_view key, std::string_view value)
{
    return withLine(text, " " + std::string(key) + " =", std::string(key) + " = " + std::string(value));
}
