#include "SoundGenerator.h"

#include "tests/support/ScratchDir.h"

#include "S_Sound.h"

#include <gtest/gtest.h>

namespace {

TEST(SoundGeneratorTest, writesEveryNamedFileThatIsMissingOrEmptyAndNothingOutside)
{
    ScratchDir dir({"SharedDB/Music/theme.ogg"}); // an empty placeholder
    dir.write("SharedDB/Sounds/Weapons.txt", "[Shot]\n{\n    [default]\n    {\n        [sound]\n        {\n"
                                             "            filename = Weapons\\pistol_shot.wav\n"
                                             "            FileName = \"step.wav\"\n"
                                             "            filename = ../outside.wav\n"
                                             "        }\n    }\n}\n");
    dir.write("SharedDB/Sounds/kept.wav", "recorded by hand");
    dir.write("SharedDB/Sounds/Other.txt", "[Kept]\n{\n    filename = kept.wav\n}\n");
    dir.write("SharedDB/Music/Music.txt", "[Theme]\n{\n    Filename = theme.ogg\n}\n");

    EXPECT_EQ(SoundGenerator::generate(dir.path() / "SharedDB"), 3);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "SharedDB/outside.wav"));
    EXPECT_EQ(dir.read("SharedDB/Sounds/kept.wav"), "recorded by hand");
    EXPECT_EQ(SoundGenerator::generate(dir.path() / "SharedDB"), 0) << "a second build writes nothing";

    const char* written[] = {"SharedDB/Sounds/Weapons/pistol_shot.wav", "SharedDB/Sounds/step.wav",
                             "SharedDB/Music/theme.ogg"};
    for (const char* name : written)
    {
        SCOPED_TRACE(name);
        S_Sound sound;
        sound.construct((dir.path() / name).c_str(), 0, 1.0f, 1.0f, nullptr, 0);
        EXPECT_EQ(sound.getSamplesPerSecond(), 22050);
    }
}

} // namespace
