#pragma once

// What every picture writer of picturegen shares: writing a picture at a name a script gives, and reading that name.

#include "G_Image.h"
#include "O_String.h"

#include <filesystem>

class O_Script;

namespace picturegen {

// Writes the picture at the name, relative to the data folder ('\' a separator too). False for a name that would
// leave the folder, with a warning on standard error; nothing is written then.
bool writeImage(const G_Image& image, const std::filesystem::path& dataFolder, const std::os& name);
// The value of the current block's line with that key (any letter case), without quotes; "" when absent.
std::os valueOf(O_Script& script, const char* key);

} // namespace picturegen
