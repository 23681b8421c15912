#include "O_OrreryInit.h"

#include "O_Random.h"
#include "O_System.h"

#include <cstdio>

O_OrreryInit::O_OrreryInit()
{
    Sys.getAppAge();
    O_Random::seed(1);
}

O_OrreryInit::~O_OrreryInit()
{
    std::fflush(stderr);
}
