// Writes the seeds of the level-state fuzzer: the docks sample level's save as loaded, and again after it ran
// with its exits switched, through the level's own save.

#include "tests/level/LevelPlayerStandIn.h"
#include "tests/level/SampleLevelRunner.h"

#include "messages/X_TimeUpdate.h"
#include "runtime/X_LevelRuntimeExit.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_level_state_seeds <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    try {
        const LevelPlayerStandIn player; // the docks' start names the player
        leveltest::SampleLevelRunner runner(DF_CONTENT_DIR, "Docks");
        Duskfall_Level& level = runner.level();
        O_MemoryFile loaded;
        level.save(loaded);
        level.bindActivator(X_ObjectID(1, 1));
        level.sendOnInitMessages();
        for (int i = 1; i <= 20; ++i) {
            level.update(X_TimeUpdate(0.05f, 0.05f * static_cast<float>(i), 1.0f));
        }
        level.getExits().front()->setEnabled(false);
        level.getExits().back()->setAIActivationEnabled(false);
        O_MemoryFile ran;
        level.save(ran);
        if (loaded.save((folder + "/docks-loaded.sav").c_str()) != 1 ||
            ran.save((folder + "/docks-ran.sav").c_str()) != 1) {
            std::fprintf(stderr, "write_level_state_seeds: cannot write into %s\n", folder.c_str());
            return 1;
        }
    } catch (O_Exception* e) {
        std::fprintf(stderr, "write_level_state_seeds: %s\n", e->getErrorMessage());
        return 1;
    }
    return 0;
}
