#pragma once

// Writes the sample content's sounds into the generated content tree (build/content, with the layout of
// content/). It reads every "*.txt" of a folder of the shared database, and for each file name a "filename"
// key gives that the source tree lacks (missing or an empty placeholder) and the generated tree lacks too,
// synthesises a sound: WAV for ".wav" names, Ogg Vorbis for ".ogg" names (music and other streamed sounds).
// The kind of sound follows words in the name (step, shot, click, loop, ...); the same name always gives the
// same bytes. Names that would leave the folder are skipped with a message. Failures to write throw
// std::runtime_error naming the file.

#include <filesystem>

class SoundGenerator
{
public:
    // The shared database's Sounds and Music folders; the number of files written.
    static int generate(const std::filesystem::path& sourceDatabase, const std::filesystem::path& generatedDatabase);
    static int generateFolder(const std::filesystem::path& source, const std::filesystem::path& generated);
};
