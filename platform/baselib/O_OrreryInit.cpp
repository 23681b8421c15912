#include "O_OrreryInit.h"

#include "O_Random.h"
#include "O_System.h"

#include <cstdio>

namespace {
// The program and every plug-in it loads build one of these each, but they share this one library: only the
// first starts the clock and seeds the generator (a plug-in loaded later must not restart the game's random
// sequence), and only the last one out tears down.
int s_instances = 0;
} // namespace

O_OrreryInit::O_OrreryInit()
{
    if (s_instances++ > 0) {
        return;
    }
    Sys.getAppAge();
    O_Random::seed(1);
}

O_OrreryInit::~O_OrreryInit()
{
    if (--s_instances > 0) {
        return;
    }
    std::fflush(stderr);
}
