/*
 * Stores a plain parameter while the name is still empty; flags are ignored.
 */
#include "CCommandLineInfo.h"

void CCommandLineInfo::ParseParam(const char* param, BOOL flag, BOOL)
{
    if (!flag && param && m_strFileName.empty()) {
        m_strFileName = param;
    }
}
