// The program's entry: everything else is the application object's.

#include "CWinApp.h"

int main(int argc, char** argv)
{
    return AfxWinMain(argc, argv);
}
