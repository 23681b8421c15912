#include "shareddb/X_SharedDBFileDefinition.h"

#include "shareddb/X_SharedDBUtility.h"

#include "O_File.h"
#include "O_Script.h"

X_SharedDBFileDefinition::X_SharedDBFileDefinition(const std::os& fileName)
    : m_name(X_SharedDBFileItemName(fileName)), m_fullPath(File.getFullPathName(fileName.c_str())),
      m_dataDirectory(X_SharedDBDataDirectory(m_fullPath))
{
    // By its full path, so that every error of the script names the directory too.
    m_script = std::make_unique<O_Script>(m_fullPath.c_str());
}

X_SharedDBFileDefinition::~X_SharedDBFileDefinition() = default;
