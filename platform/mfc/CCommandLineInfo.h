#pragma once

// The command line as the application's parser sees it: CWinApp::ParseCommandLine hands each parameter to
// ParseParam, whose default keeps the first plain parameter as the file name.

#include <windows.h>

#include "O_String.h"

class CCommandLineInfo
{
public:
    CCommandLineInfo() = default;
    virtual ~CCommandLineInfo() = default;

    // param comes without its leading '-' when flag is set. Only '-' marks a flag: on this system '/' begins
    // an absolute path. last is set for the final parameter.
    virtual void ParseParam(const char* param, BOOL flag, BOOL last);

    std::os m_strFileName;
};
