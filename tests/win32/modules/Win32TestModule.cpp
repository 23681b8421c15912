// A module that tells the test program every call of its entry point; built twice, once refusing the attach.

#include <windows.h>

extern "C" void win32TestModuleCalled(const char* module, DWORD reason); // defined in the test program

extern "C" __attribute__((visibility("default"))) BOOL DllMain(HINSTANCE, DWORD reason, void*)
{
    win32TestModuleCalled(WIN32_TEST_MODULE_NAME, reason);
    return reason == DLL_PROCESS_ATTACH ? WIN32_TEST_MODULE_ATTACHES : TRUE;
}

extern "C" __attribute__((visibility("default"))) int win32TestModuleAnswer()
{
    return 42;
}
