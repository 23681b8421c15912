#pragma once

// A private profile folder and an application object with the game's registry key, for tests of what the shell
// reads and writes in the profile.

#include <afxwin.h>

#include "Win32_ProfileStore.h"

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

class AppProfileFixture : public ::testing::Test
{
protected:
    AppProfileFixture() { m_app.SetRegistryKey("Orrery Entertainment"); }

    std::string profileText() const { return m_dir.read("Orrery Entertainment/Duskfall.ini"); }

    ScratchDir m_dir;
    ScopedEnvironment m_env{Win32_ProfileStore::kFolderVariable, m_dir.path().c_str()};
    CWinApp m_app{"Duskfall"};
};
