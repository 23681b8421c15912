/*
 * Turns command-line words into process-wide option flags that the static getters answer from.
 * Words come either from the framework's parser or from a stored text that is split here, and both
 * ways end in ParseParam, which also lets the base class do its own parsing. The flags live
 * outside the parser object, so they outlast it and are shared by all instances; parsing has to
 * come before the getters are asked. The save-game file name is kept beside them but is not set by
 * parsing: it has to be copied in separately.
 */
#include "settings/DuskfallCommandLine.h"

#include "O_Compat.h"

#include <filesystem>
#include <system_error>

namespace {
// Each value is an index into both kOptionNames and Options::set, so a new option needs its name
// at the same position in the table.
enum Option
{
    kWindow,
    kNoDialog,
    kScreenshot,
    kProfile,
    kDeveloper,
    kEnableLoadingStats,
    kDebugMem, // the program reports its allocation counts at exit
    kDisable3DPreloads,
    kSaveCombinationMaps,
    kSkipStartup,
    kDeveloperKeys,
    kShowReference,
    kMaterialVerbose,
    kRuntimeVerbose,
    kDumpFactories,
    kOptionCount
};

// Compared in this order; the first match wins.
constexpr const char* kOptionNames[kOptionCount] = {
    "window",          "nodialog",          "screenshot",          "profile",     "developer",     "enableloadingstats",
    "debugmem",        "disable3dpreloads", "savecombinationmaps", "skipstartup", "developerkeys", "showreference",
    "materialverbose", "runtimeverbose",    "dumpfactories",
};

struct Options
{
    bool set[kOptionCount] = {};
    std::os saveGameFile;
};

// The options of the process's one command line: parsing fills them, the class's static getters answer from them
// and resetOptions clears them. Made on first use.
Options& options()
{
    static Options o;
    return o;
}
} // namespace

void DuskfallCommandLine::ParseParam(const char* param, BOOL flag, BOOL last)
{
    // The whole word has to match, so "developerkeys" does not set kDeveloper as well. An unknown
    // word sets nothing and still goes to the base class below.
    for (int i = 0; i < kOptionCount; ++i) {
        if (_stricmp(param, kOptionNames[i]) == 0) {
            options().set[i] = true;
            break;
        }
    }
    // Noted before the base class runs, so that only the call which first fills in the file name
    // converts it; later parameters leave the finished path alone.
    const bool hadFileName = !m_strFileName.empty();
    CCommandLineInfo::ParseParam(param, flag, last);
    if (!hadFileName && !m_strFileName.empty()) {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(m_strFileName, ec);
        // If the path cannot be made absolute, the name stays as it was given.
        if (!ec) {
            m_strFileName = absolute.string();
        }
    }
}

void DuskfallCommandLine::parseAdditionalParameters(std::string_view value)
{
    while (!value.empty()) {
        // For "-window -developer" the first round finds the space at 7, passes on "window" and
        // keeps "-developer". The second finds none, so the piece is the whole rest, value becomes
        // empty and the call is marked as the last.
        const std::size_t end = value.find(' ');
        const std::string_view piece = value.substr(0, end);
        if (piece.empty()) {
            return;
        }
        value = end == std::string_view::npos ? std::string_view() : value.substr(end + 1);
        if (piece.size() > 1) {
            // The piece is copied because a string_view does not end in the null that ParseParam
            // needs.
            ParseParam(std::os(piece.substr(1)).c_str(), FALSE, value.empty());
        }
    }
}

bool DuskfallCommandLine::isWindow()
{
    return options().set[kWindow];
}

bool DuskfallCommandLine::isDialogWanted()
{
    return !options().set[kNoDialog];
}

bool DuskfallCommandLine::isScreenshot()
{
    return options().set[kScreenshot];
}

bool DuskfallCommandLine::isProfile()
{
    return options().set[kProfile];
}

bool DuskfallCommandLine::isDeveloper()
{
    return options().set[kDeveloper];
}

bool DuskfallCommandLine::isEnableLoadingStats()
{
    return options().set[kEnableLoadingStats];
}

bool DuskfallCommandLine::isDisable3DPreloads()
{
    return options().set[kDisable3DPreloads];
}

bool DuskfallCommandLine::isSaveCombinationMaps()
{
    return options().set[kSaveCombinationMaps];
}

bool DuskfallCommandLine::isSkipStartup()
{
    return options().set[kSkipStartup];
}

bool DuskfallCommandLine::isDeveloperKeys()
{
    return options().set[kDeveloperKeys];
}

bool DuskfallCommandLine::isShowReference()
{
    return options().set[kShowReference];
}

bool DuskfallCommandLine::isMaterialVerbose()
{
    return options().set[kMaterialVerbose];
}

bool DuskfallCommandLine::isRuntimeVerbose()
{
    return options().set[kRuntimeVerbose];
}

bool DuskfallCommandLine::isDebugMem()
{
    return options().set[kDebugMem];
}

bool DuskfallCommandLine::isDumpFactories()
{
    return options().set[kDumpFactories];
}

// The pointer leads into the shared options, so fetch it again after copySaveGameFile or
// resetOptions.
const char* DuskfallCommandLine::getSaveGameFile()
{
    return options().saveGameFile.c_str();
}

// A null name is stored as "".
void DuskfallCommandLine::copySaveGameFile(const char* name)
{
    options().saveGameFile = name ? name : "";
}

// Clears only the shared options; a parser object keeps its own members, such as m_strFileName.
void DuskfallCommandLine::resetOptions()
{
    options() = Options();
}
