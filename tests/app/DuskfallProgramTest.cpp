// The duskfall program itself, started as a player's desktop would start it, headless.

#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {
// One run of the program with its standard error read through a pipe.
class ProgramRun
{
public:
    // Starts the program at once. On failure m_child stays or becomes -1, which started() reports,
    // so tests assert that before anything else.
    ProgramRun(const std::vector<std::string>& arguments, const std::vector<std::string>& environment)
    {
        int pipeEnds[2];
        // Close-on-exec keeps both pipe ends out of the program; only the copy made as its
        // standard error survives the exec.
        if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
        // Changes the folder for the program alone; the test process keeps its own.
        posix_spawn_file_actions_addchdir_np(&actions, DF_SOURCE_DIR "/content");
        std::vector<char*> argv{const_cast<char*>(DF_PROGRAM)};
        for (const std::string& a : arguments) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& e : environment) {
            envp.push_back(const_cast<char*>(e.c_str()));
        }
        // Both lists must end in a null pointer. This environment replaces the inherited one, so
        // the program sees only the variables listed.
        envp.push_back(nullptr);
        if (posix_spawn(&m_child, DF_PROGRAM, &actions, nullptr, argv.data(), envp.data()) != 0) {
            m_child = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        // The parent must give up its writing end, or read would never report the end of the
        // output and waitFor would hang.
        close(pipeEnds[1]);
        m_errors = pipeEnds[0];
    }
    ~ProgramRun()
    {
        // Ends a program that a failed test left running and reaps it. The check matters because
        // kill with -1 addresses every process the user may signal.
        if (m_child > 0) {
            kill(m_child, SIGKILL);
            waitpid(m_child, nullptr, 0);
        }
        close(m_errors);
    }
    // A copy would kill the same process and close the same pipe a second time.
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Reads standard error until the text has come; false when the program closed it first.
    bool waitFor(const std::string& text)
    {
        char buffer[256];
        // Searches all output so far, so a text split over two reads is still found, and one that
        // came earlier returns without reading.
        while (m_output.find(text) == std::string::npos) {
            const ssize_t n = read(m_errors, buffer, sizeof buffer);
            if (n <= 0) {
                return false;
            }
            m_output.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }
    // The exit code; -1 when the program did not exit by itself.
    int exitCode()
    {
        int status = 0;
        waitpid(m_child, &status, 0);
        // The process is reaped and its number may be reused, so the destructor must not signal
        // it.
        m_child = -1;
        // A program ended by a signal gives -1, which sets it apart from any real exit code.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void signal(int number) { kill(m_child, number); }
    bool started() const { return m_child > 0; }
    const std::string& output() const { return m_output; }

private:
    pid_t m_child = -1;
    int m_errors = -1;
    std::string m_output;
};

std::vector<std::string> headless(const ScratchDir& profile, const std::string& drivers)
{
    std::vector<std::string> environment = {"DUSKFALL_PROFILE_DIR=" + profile.path().string(),
                                            "DUSKFALL_DRIVER_PATH=" + drivers, "SDL_VIDEODRIVER=offscreen",
                                            "SDL_AUDIODRIVER=dummy", "HOME=" + profile.path().string()};
    // A sanitizer run's settings hold for the program too.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        // An unset variable is left out, not passed on empty.
        if (const char* value = std::getenv(name)) {
            environment.push_back(std::string(name) + "=" + value);
        }
    }
    return environment;
}

TEST(DuskfallProgramTest, runsHeadlessUntilSigtermAndEndsWithExitCodeZero)
{
    // Declared before the run and so destroyed after it: the folder outlives the program using it.
    const ScratchDir profile;
    ProgramRun run({"-nodialog", "-developer"}, headless(profile, RecordingEngine::pluginPath()));
    ASSERT_TRUE(run.started());
    // Waits until the program is up, so the signal does not hit it during its start.
    ASSERT_TRUE(run.waitFor("Focus gained\n")) << run.output();
    run.signal(SIGTERM);
    EXPECT_EQ(run.exitCode(), 0) << run.output();
}

TEST(DuskfallProgramTest, withoutARenderDriverTheStartFailsWithItsReport)
{
    const ScratchDir profile;
    const ScratchDir noDrivers;
    ProgramRun run({"-nodialog"}, headless(profile, noDrivers.path().string()));
    ASSERT_TRUE(run.started());
    // The text is one that does not come, so this reads until the program closes its standard
    // error and the whole report is in output().
    EXPECT_FALSE(run.waitFor("never printed"));
    EXPECT_NE(run.output().find("Duskfall requires a DirectX 8 compatible display adapter."), std::string::npos)
        << run.output();
    EXPECT_EQ(run.exitCode(), 1);
}
} // namespace
