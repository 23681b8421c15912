#pragma once

// A console's files written in code into a scratch folder "console": a font whose every printable character is
// kAdvance pixels wide and kLineHeight high (byte kUnprintable and the control characters have no glyph), the two
// scroll-bar pictures, and console.txt from a "general" block with the three required names plus the lines given.

#include "tests/support/ScratchDir.h"

#include "G_Image.h"
#include "O_File.h"

#include <filesystem>
#include <string>
#include <string_view>

class ConsoleTestFiles
{
public:
    static constexpr int kAdvance = 6;
    static constexpr int kLineHeight = 8;
    static constexpr int kUnprintable = 200;

    // The "general" block with its required keys, then the lines given, which override keys given twice.
    static std::string general(std::string_view lines = "")
    {
        return "[general]\n{\n    filename = font.tga\n    scrollBarFilename = bar.tga\n"
               "    scrollBarBackgroundFilename = back.tga\n" +
               std::string(lines) + "}\n";
    }

    // The font image into a file; the statistics overlay's tests draw with it too.
    static void writeFont(const std::filesystem::path& file)
    {
        G_Image font(16 * 8, 16 * 8);
        for (int c = ' '; c < 256; ++c) {
            if (c == 127 || c == kUnprintable) {
                continue;
            }
            // Columns 0 to 4 of the cell: 5 texels wide, advancing by 6.
            for (int y = 1; y < kLineHeight - 1; ++y) {
                for (int x = 0; x < kAdvance - 1; ++x) {
                    unsigned char* p = font.getPixel((c % 16) * 8 + x, (c / 16) * 8 + y);
                    p[0] = p[1] = p[2] = p[3] = 255;
                }
            }
        }
        std::filesystem::create_directories(file.parent_path());
        font.save(file.string().c_str());
    }

    explicit ConsoleTestFiles(const std::string& script = general())
    {
        const std::filesystem::path folder = m_dir.path() / "console";
        writeFont(folder / "font.tga");
        G_Image bar(4, 16);
        bar.save((folder / "bar.tga").string().c_str());
        bar.save((folder / "back.tga").string().c_str());
        writeScript(script);
    }

    void writeScript(const std::string& script) const { m_dir.write("console/console.txt", script); }
    const std::filesystem::path& root() const { return m_dir.path(); }
    std::filesystem::path folder() const { return m_dir.path() / "console"; }

private:
    ScratchDir m_dir;
};
