#pragma once

// The program's command-line options: process-wide flags set while start-up parses the command line (and the
// stored "Additional Parameters" of a double-clicked save game), read through one getter each for the rest of
// the run. Also the save-game file named on the command line.

#include <afxwin.h>

#include <string_view>

class DuskfallCommandLine : public CCommandLineInfo
{
public:
    // Options match without regard to case, with or without a leading dash; a bare option word is also a plain
    // parameter and so may become the file name. The file name is made absolute here, before start-up changes
    // the current directory.
    void ParseParam(const char* param, BOOL flag, BOOL last) override;

    // Splits a stored parameter text at spaces and hands each piece without its first character (its dash) to
    // ParseParam as a plain parameter. One-character pieces are skipped; an empty piece (a leading or doubled
    // space) ends the list.
    void parseAdditionalParameters(std::string_view value);

    static bool isWindow();
    static bool isDialogWanted(); // true unless nodialog was given
    static bool isScreenshot();
    static bool isProfile();
    static bool isDeveloper();
    static bool isEnableLoadingStats();
    static bool isDisable3DPreloads();
    static bool isSaveCombinationMaps();
    static bool isSkipStartup();
    static bool isDeveloperKeys();
    static bool isShowReference();
    static bool isMaterialVerbose();
    static bool isRuntimeVerbose();
    static bool isDumpFactories();
    // The program reports its allocation counts at start and after its teardown.
    static bool isDebugMem();

    // "" until start-up copies the parsed file name; any length.
    static const char* getSaveGameFile();
    static void copySaveGameFile(const char* name);

    // Back to the state at program start (no options, dialog wanted, no file); for a second parse.
    static void resetOptions();
};
