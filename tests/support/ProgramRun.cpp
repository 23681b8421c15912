#include "tests/support/ProgramRun.h"

#include "tests/support/ProgramSession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <regex>

namespace {
bool setsVariable(const std::vector<std::string>& environment, const std::string& name)
{
    return std::any_of(environment.begin(), environment.end(),
                       [&name](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
}

// The environment with the fixed frame step of a run scripted by frame counts: with the wall clock, a test's keys
// would land at other game times on a slower build or a busier machine (a fade still running at the frame the
// next key comes).
std::vector<std::string> steppedIfScripted(std::vector<std::string> environment)
{
    const bool scripted = setsVariable(environment, "DUSKFALL_QUIT_FRAME") ||
                          setsVariable(environment, "DUSKFALL_SCREENSHOT_FRAMES") ||
                          setsVariable(environment, "DUSKFALL_INPUT_EVENTS");
    if (scripted && !setsVariable(environment, "DUSKFALL_FRAME_SECONDS")) {
        environment.push_back(std::string("DUSKFALL_FRAME_SECONDS=") + ProgramRun::kScriptedFrameSeconds);
    }
    return environment;
}
} // namespace

ProgramRun::ProgramRun(const ProgramSession& session, const std::vector<std::string>& arguments,
                       const std::vector<std::string>& givenEnvironment)
{
    const std::vector<std::string> environment = steppedIfScripted(givenEnvironment);
    const std::string launchFolder = session.content().string();
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return;
    }
    // Everything the child needs is built before the fork: after it only async-signal-safe calls may run.
    std::vector<char*> argv{const_cast<char*>(DF_PROGRAM)};
    for (const std::string& a : arguments) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : environment) {
        envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        if (setpgid(0, 0) != 0 || prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent ||
            dup2(pipeEnds[1], STDERR_FILENO) < 0 || chdir(launchFolder.c_str()) != 0) {
            _exit(127);
        }
        execve(DF_PROGRAM, argv.data(), envp.data());
        _exit(127);
    }
    if (child > 0) {
        // Also here, so that the group exists whichever of the two runs first.
        setpgid(child, child);
        m_child = child;
    }
    close(pipeEnds[1]);
    m_errors = pipeEnds[0];
}

ProgramRun::~ProgramRun()
{
    stop();
    close(m_errors);
}

bool ProgramRun::waitFor(const std::string& text)
{
    while (m_output.find(text) == std::string::npos) {
        if (readSome(120000) <= 0) {
            return false;
        }
    }
    return true;
}

int ProgramRun::exitCode()
{
    if (m_child <= 0) {
        return -1;
    }
    waitFor("\n<the end of the output>");
    const bool hangs = !m_closed;
    const int status = stop();
    return !hangs && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ProgramRun::signal(int number)
{
    if (m_child > 0) {
        kill(m_child, number);
    }
}

// Kills whatever is left of the program's group (nothing, when it has exited) and reaps the program: its wait
// status, 0 when there was none to reap. The group is killed first, while the reaped number cannot yet have been
// given to another process.
int ProgramRun::stop()
{
    int status = 0;
    if (m_child > 0) {
        kill(-m_child, SIGKILL);
        while (waitpid(m_child, &status, 0) < 0 && errno == EINTR) {
        }
        m_child = -1;
    }
    return status;
}

// Waits up to that many milliseconds for output and keeps what came: 1 when some came, 0 when none did, -1 when
// standard error was closed or cannot be read.
int ProgramRun::readSome(int milliseconds)
{
    pollfd ready{m_errors, POLLIN, 0};
    const int polled = poll(&ready, 1, milliseconds);
    if (polled <= 0) {
        return polled < 0 ? -1 : 0;
    }
    char buffer[256];
    const ssize_t n = read(m_errors, buffer, sizeof buffer);
    if (n <= 0) {
        m_closed = true;
        return -1;
    }
    m_output.append(buffer, static_cast<std::size_t>(n));
    return 1;
}

std::vector<std::string> loadingPhases(const std::string& output)
{
    std::vector<std::string> phases;
    const std::regex done("Loading screen: ([A-Z0-9_]+) done\n");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), done); it != std::sregex_iterator(); ++it) {
        phases.push_back((*it)[1]);
    }
    return phases;
}
