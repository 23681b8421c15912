/*
 * Runs the generator over a small content tree whose scripts name sounds, then checks which files
 * appear in a separate generated tree. Names resolve against the folder of the script that gives
 * them. Each generated file is finally loaded through S_Sound.
 */
#include "SoundGenerator.h"

#include "tests/support/ScratchDir.h"

#include "S_Sound.h"

#include <gtest/gtest.h>

namespace {

TEST(SoundGeneratorTest, writesWhatTheContentLacksIntoTheGeneratedTreeAndNothingOutside)
{
    ScratchDir dir({"content/SharedDB/Music/theme.ogg"}); // an empty placeholder
    // The key's spelling varies in case, and one value is quoted; both forms must be found.
    dir.write("content/SharedDB/Sounds/Weapons.txt", "[Shot]\n{\n    [default]\n    {\n        [sound]\n        {\n"
                                                     "            filename = Weapons\\pistol_shot.wav\n"
                                                     "            FileName = \"step.wav\"\n"
                                                     "            filename = ../outside.wav\n"
                                                     "            filename = ../../../escape.wav\n"
                                                     "        }\n    }\n}\n");
    dir.write("content/SharedDB/Sounds/kept.wav", "recorded by hand");
    dir.write("content/SharedDB/Sounds/Other.txt", "[Kept]\n{\n    filename = kept.wav\n}\n");
    dir.write("content/SharedDB/Music/Music.txt", "[Theme]\n{\n    Filename = theme.ogg\n}\n");
    const std::filesystem::path source = dir.path() / "content/SharedDB";
    const std::filesystem::path generated = dir.path() / "build/content/SharedDB";

    // Three are pistol_shot.wav, step.wav and theme.ogg, whose empty source file counts as
    // lacking. kept.wav has bytes, and the two names with ".." lead out of Sounds, so none of
    // those adds to the count.
    EXPECT_EQ(SoundGenerator::generate(source, generated), 3);
    EXPECT_FALSE(std::filesystem::exists(generated / "kept.wav")) << "content that exists is not shadowed";
    EXPECT_FALSE(std::filesystem::exists(generated / "outside.wav"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "escape.wav"));
    EXPECT_EQ(std::filesystem::file_size(source / "Music/theme.ogg"), 0u) << "the source tree is only read";
    // The source's theme.ogg is still empty, so the earlier output in the generated tree is what
    // brings this to zero.
    EXPECT_EQ(SoundGenerator::generate(source, generated), 0) << "a second build writes nothing";

    const char* written[] = {"Sounds/Weapons/pistol_shot.wav", "Sounds/step.wav", "Music/theme.ogg"};
    for (const char* name : written) {
        SCOPED_TRACE(name);
        S_Sound sound;
        sound.construct((generated / name).c_str(), 0, 1.0f, 1.0f, nullptr, 0);
        EXPECT_EQ(sound.getSamplesPerSecond(), 22050);
    }
}

} // namespace
