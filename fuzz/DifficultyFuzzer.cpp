// The difficulty script as the game reads it: the input is the file, loaded through the container and walked
// through every level and step. Any text must end in a loaded container or in an exception of ours.

#include "FuzzScratch.h"

#include "gamemode/X_DifficultyLevelContainer.h"
#include "messages/X_MessageNameTable.h"

#include "O_Exception.h"
#include "O_System.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Sys.setVerboseCallback([](const char*) {});
    const std::string path = FuzzScratch::write("Difficulty.txt", data, size);
    try {
        X_DifficultyLevelContainer levels(std::os(path.c_str()));
        float sum = 0.0f;
        for (int id = 1; id <= X_DifficultyLevelContainer::kLevelCount; ++id) {
            levels.setCurrentLevelId(id);
            for (int step = 0; step <= levels.getStepCount(); ++step) {
                levels.stepUp();
                sum += levels.getEnemyHealthMultiplier() + levels.getAutoAimCapsuleRadiusMultiplier();
            }
            levels.stepDown();
            sum += levels.getDeathFrequency();
        }
        if (sum == -1.0f) {
            __builtin_trap(); // keeps the reads from being optimised away
        }
        // No receiver is registered here: every line that names one is refused, and must be refused cleanly.
        levels.parseMessageLists(X_MessageNameTable());
        levels.sendEndOfGameMessages();
    } catch (O_Exception*) {
    }
    return 0;
}
