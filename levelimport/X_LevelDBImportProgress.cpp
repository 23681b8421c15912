#include "levelimport/X_LevelDBImportProgress.h"

#include "messages/X_LoadingScreenInterface.h"

void X_LevelDBImportProgressCounter::step(const char* phase)
{
    // A count of 0 cannot come with an item to report; guarded so that a stray call never divides by it.
    if (count > 0) {
        stepLoadingScreenItem(phase, next, count);
    }
    ++next;
}
