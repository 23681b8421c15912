#include "tests/support/ProgramSession.h"

#include "tests/support/ProgramRun.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Whether the path is the folder or lies below it.
bool within(const fs::path& path, const fs::path& folder)
{
    const auto [end, at] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end();
}

// Links the staged content's entries of the folder relative (relative to the content root) into the same folder
// below root. A folder on the way to one of made or leftOut becomes a real folder whose entries are linked in turn;
// the left-out entries themselves are skipped.
void linkContent(const fs::path& root, const fs::path& relative, const std::vector<fs::path>& leftOut,
                 const std::vector<fs::path>& made)
{
    fs::create_directories(root / relative);
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(DF_CONTENT_DIR) / relative)) {
        const fs::path inside = relative / entry.path().filename();
        const auto holds = [&inside](const fs::path& p) { return within(p, inside); };
        if (std::find(leftOut.begin(), leftOut.end(), inside) != leftOut.end()) {
            continue;
        }
        if (entry.is_directory() &&
            (std::any_of(leftOut.begin(), leftOut.end(), holds) || std::any_of(made.begin(), made.end(), holds))) {
            linkContent(root, inside, leftOut, made);
        } else {
            fs::create_symlink(entry.path(), root / inside);
        }
    }
}

} // namespace

ProgramSession::ProgramSession(std::initializer_list<fs::path> leftOut)
{
    // What the program writes below the content root is private: the screenshots folder is made empty and the
    // console's stored lines are left out.
    std::vector<fs::path> left(leftOut);
    left.emplace_back(kConsoleFile);
    std::vector<fs::path> made;
    if (std::none_of(left.begin(), left.end(), [](const fs::path& p) { return within(fs::path(kShotsFolder), p); })) {
        made.emplace_back(kShotsFolder);
        left.emplace_back(kShotsFolder);
    }
    linkContent(content(), {}, left, made);
    for (const fs::path& folder : made) {
        fs::create_directories(content() / folder);
    }
}

std::vector<std::string> ProgramSession::environment(const std::string& drivers,
                                                     const std::vector<std::string>& extra) const
{
    std::vector<std::string> variables = {"DUSKFALL_PROFILE_DIR=" + m_profile.path().string(),
                                          "HOME=" + m_profile.path().string(), "DUSKFALL_DRIVER_PATH=" + drivers,
                                          "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
    // A sanitizer run's settings hold for the program too, with the libraries it keeps resident.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "LD_PRELOAD"}) {
        if (const char* value = std::getenv(name)) {
            variables.push_back(std::string(name) + "=" + value);
        }
    }
    setVariables(variables, extra);
    return variables;
}

fs::path ProgramSession::write(const fs::path& relative, const std::string& text) const
{
    fs::path inside;
    for (auto part = relative.begin(); part != relative.end(); ++part) {
        inside /= *part;
        if (!fs::is_symlink(content() / inside)) {
            continue;
        }
        fs::remove(content() / inside);
        if (std::next(part) != relative.end()) {
            linkContent(content(), inside, {}, {relative});
        }
    }
    const fs::path file = content() / relative;
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
        throw std::runtime_error("ProgramSession: cannot write " + file.string());
    }
    return file;
}

std::string ProgramSession::read(const fs::path& relative) const
{
    std::ifstream in(content() / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<fs::path> ProgramSession::screenshots() const
{
    std::vector<fs::path> files;
    std::error_code missing;
    for (fs::directory_iterator it(content() / kShotsFolder, missing), end; !missing && it != end;
         it.increment(missing)) {
        files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

void setVariables(std::vector<std::string>& environment, const std::vector<std::string>& variables)
{
    for (const std::string& variable : variables) {
        const std::string name = variable.substr(0, variable.find('=') + 1);
        std::erase_if(environment, [&name](const std::string& e) { return e.rfind(name, 0) == 0; });
        environment.push_back(variable);
    }
}

std::string keyTap(int frame, const std::string& key, int heldFrames)
{
    return std::to_string(frame) + ":press:" + key + ";" + std::to_string(frame + heldFrames) + ":release:" + key + ";";
}

int typeStatement(std::string& events, int frame, const std::string& statement)
{
    std::string escaped;
    int inItem = 0;
    for (const char c : statement) {
        if (inItem == 0) {
            escaped += (escaped.empty() ? "" : ";") + std::to_string(frame++) + ":type:";
        }
        escaped += c == ';' || c == '\\' ? std::string("\\") + c : std::string(1, c);
        inItem = (inItem + 1) % 24;
    }
    events += escaped + ";" + keyTap(frame, "0x0D");
    return frame + 2;
}

std::string consoleDumpStatement(const std::string& dataFile)
{
    return "X_ConsoleMode->CM_DumpToFile( \"" + dataFile + "\" );";
}

ConsoleScriptRun runConsoleScript(const ProgramSession& session, const std::string& events, int quitFrame)
{
    ProgramRun run(session, {"-nodialog", "-developer"},
                   session.environment(
                       "", {"DUSKFALL_INPUT_EVENTS=" + events, "DUSKFALL_QUIT_FRAME=" + std::to_string(quitFrame)}));
    ConsoleScriptRun result;
    result.started = run.started();
    if (!result.started) {
        return result;
    }
    result.exitCode = run.exitCode();
    result.output = run.output();
    result.lines = session.consoleLines();
    return result;
}
