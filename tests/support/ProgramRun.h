#pragma once

// One run of the duskfall program in a session's launch folder, with its standard error read through a pipe.

#include <sys/types.h>

#include <string>
#include <vector>

class ProgramSession;

// One run of the program in a launch folder, with its standard error read through a pipe. The program runs in a
// process group of its own, which is killed and reaped on every way out of the test: the end of the run, a failed
// assertion that leaves the test early, a run that hangs. Should the test process itself die (a crash, the test
// runner's timeout), the kernel kills the program with it.
class ProgramRun
{
public:
    // The game time each frame of a run scripted by frame counts stands for, unless its environment names another.
    static constexpr const char* kScriptedFrameSeconds = "0.02";

    // In the session's content root, with its environment (ProgramSession::environment). A run scripted by frame
    // counts (DUSKFALL_QUIT_FRAME, DUSKFALL_SCREENSHOT_FRAMES or DUSKFALL_INPUT_EVENTS set) steps every frame by
    // DUSKFALL_FRAME_SECONDS, kScriptedFrameSeconds when the environment does not set it: its keys and shots then
    // land at the same game time however long a frame takes on the machine and in the build.
    ProgramRun(const ProgramSession& session, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment);
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Reads standard error until the text has come; false when the program closed it first or said nothing more
    // for two minutes (a run that hangs fails instead of holding the test run).
    bool waitFor(const std::string& text);
    // Reads standard error while it waits for the condition, checked whenever output comes and at least every 50
    // ms; false when the program closed standard error first or two minutes passed.
    template <class Condition> bool waitUntil(Condition condition)
    {
        for (int slice = 0; !condition(); ++slice) {
            if (slice >= 2400 || readSome(50) < 0) {
                return false;
            }
        }
        return true;
    }
    // Reads standard error to its end, then answers the exit code; -1 when the program did not exit by itself
    // (a crash, or a hang that is ended here).
    int exitCode();
    void signal(int number);
    bool started() const { return m_child > 0; }
    pid_t processId() const { return m_child; }
    const std::string& output() const { return m_output; }

private:
    int stop();
    int readSome(int milliseconds);

    pid_t m_child = -1;
    int m_errors = -1;
    bool m_closed = false;
    std::string m_output;
};

// The phases the loading screen reported done, in order.
std::vector<std::string> loadingPhases(const std::string& output);
