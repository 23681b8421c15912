#pragma once

// A save file that is a save by its header alone: the header chunk as the game writes it (the save version, the
// description, a thumbnail of the settings' 128 x 96 in one colour) and nothing after it. What the menu's slot
// lines show of a slot; loading it is refused.

#include "G_Image.h"
#include "O_MemoryFile.h"
#include "O_String.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline void writeProgramSaveHeader(const std::filesystem::path& file, const std::string& description,
                                   const unsigned char (&bgr)[3])
{
    G_Image thumbnail(128, 96);
    for (int y = 0; y < 96; ++y) {
        for (int x = 0; x < 128; ++x) {
            unsigned char* pixel = thumbnail.getPixel(x, y);
            pixel[0] = bgr[0];
            pixel[1] = bgr[1];
            pixel[2] = bgr[2];
            pixel[3] = 255;
        }
    }
    const std::vector<unsigned char> raw = thumbnail.saveBuffer(G_Image::FORMAT_RAW);
    O_MemoryFile bytes;
    bytes.createChunk(1, 1);
    bytes << 48 << std::os(description) << static_cast<int>(raw.size());
    bytes.write(raw.data(), static_cast<unsigned>(raw.size()));
    bytes.closeChunk();
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.getData()), bytes.getSize());
}
