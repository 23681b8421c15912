#pragma once

// A statistics overlay's files written in code into a scratch folder "statistics": the console tests' font (every
// printable character 6 pixels wide, kLineHeight high) and statistics.txt from a "general" and a "duskfall" block,
// each with its required keys and the lines given, which override keys given twice.

#include "tests/menus/ConsoleTestFiles.h"
#include "tests/support/ScratchDir.h"

#include <filesystem>
#include <string>
#include <string_view>

class StatisticsTestFiles
{
public:
    static constexpr int kLineHeight = ConsoleTestFiles::kLineHeight;

    static std::string general(std::string_view lines = "")
    {
        return "[general]\n{\n    filename = font.tga\n    AveragedFrames = 4\n" + std::string(lines) + "}\n";
    }
    static std::string duskfall(std::string_view lines = "") { return "[duskfall]\n{\n" + std::string(lines) + "}\n"; }

    explicit StatisticsTestFiles(const std::string& script = general() + duskfall())
    {
        ConsoleTestFiles::writeFont(folder() / "font.tga");
        writeScript(script);
    }

    void writeScript(const std::string& script) const { m_dir.write("statistics/statistics.txt", script); }
    const std::filesystem::path& root() const { return m_dir.path(); }
    std::filesystem::path folder() const { return m_dir.path() / "statistics"; }

private:
    ScratchDir m_dir;
};
