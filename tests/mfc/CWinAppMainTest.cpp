/*
 * Drives AfxWinMain inside the test process and checks its exit code and the hooks it runs on the
 * current application. A test builds a CWinApp on the stack, which has to exist before the entry
 * point looks it up, then runs the program or shows a message box and compares what came out.
 */
#include <afxwin.h>
#include <win32test.h>

#include "Win32_Resources.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
// Built without a title, as the game's application object is.
class SteppingApp : public CWinApp
{
public:
    bool startSucceeds = true;
    std::vector<std::string> steps;

    BOOL InitInstance() override
    {
        steps.push_back(std::string("init ") + m_pszAppName);
        return startSucceeds;
    }
    int ExitInstance() override
    {
        steps.push_back("exit");
        return CWinApp::ExitInstance();
    }
};

const Win32_StringResource kTitle(AFX_IDS_APP_TITLE, "Duskfall");

int runMain()
{
    const char* argv[] = {"duskfall", "nodialog"};
    return AfxWinMain(2, argv);
}

TEST(CWinAppMainTest, aFailedStartRunsExitInstanceAndFails)
{
    SteppingApp app;
    app.startSucceeds = false;
    EXPECT_EQ(runMain(), 1);
    EXPECT_EQ(app.steps, (std::vector<std::string>{"init Duskfall", "exit"})) << "the title from the resource";
    EXPECT_EQ(app.m_hInstance, GetModuleHandleA(nullptr));
}

TEST(CWinAppMainTest, theMessageLoopEndsWithTheQuitMessagesExitCode)
{
    SteppingApp app;
    // Already waiting when the loop starts, so the loop has something to end on instead of
    // blocking.
    PostQuitMessage(3);
    EXPECT_EQ(runMain(), 3);
    EXPECT_EQ(app.steps, (std::vector<std::string>{"init Duskfall", "exit"}));
}

class TerminatedApp : public CWinApp
{
public:
    BOOL InitInstance() override
    {
        std::raise(SIGTERM); // as `kill` would, once the program runs
        // Still a successful start, so the exit code 0 comes from the run and not from a failed
        // start, which gives 1.
        return TRUE;
    }
};

TEST(CWinAppMainTest, sigtermEndsTheProgramTheOrderlyWayWithExitCodeZero)
{
    TerminatedApp app;
    EXPECT_EQ(runMain(), 0);
    struct sigaction now = {};
    // A null new action only queries the handler that is left after AfxWinMain returned.
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << "the program's handlers end with it";
}

TEST(CWinAppMainTest, theApplicationsMessageBoxCarriesItsTitle)
{
    CWinApp app("Duskfall");
    testing::internal::CaptureStderr();
    EXPECT_EQ(AfxMessageBox("Insufficient memory.\n", MB_OK | MB_ICONSTOP), IDOK);
    // The text's own newline is kept and another one follows it.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Duskfall: Insufficient memory.\n\n");
}
} // namespace
