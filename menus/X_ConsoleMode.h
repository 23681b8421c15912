#pragma once

// The developer console: an overlay with a scrolling text window and a command line. Every typed statement is a
// script message line, parsed and sent from the console's own object; errors are printed into the window. The
// console is the text sink of the program's diagnostics (the dump printer, with "developer"; the message queue's
// warnings, registry listing and, while message verbosing is on, its traces of sent messages) and receives its
// own CM_ messages under the object name "X_ConsoleMode". Main thread only.

#include "menus/X_ConsoleModeMessage.h"
#include "modes/X_OverlaidModeBase.h"

#include "messages/X_Dump.h"
#include "messages/X_MessageNameTable.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_ObjectID.h"

#include "O_Exception.h"
#include "O_String.h"

#include <memory>
#include <vector>

class O_Script;
class X_ScrollingTextWindow;

class X_ConsoleModeException : public O_Exception
{
};
// CM_AddMessageVerboseFilter naming a class the object registry does not know.
class X_ConsoleModeException_ObjectClassNotFound final : public X_ConsoleModeException
{
};

class X_ConsoleMode : public X_OverlaidModeBase, public X_VerboseObjectInterface
{
public:
    static constexpr float kFadeTime = 0.05f; // seconds

    // The message queue's sink: hands its texts to the dump printer, which passes them on to the console when
    // the console is its sink (with "developer"); otherwise they are dropped.
    class ConsoleVerbose final : public X_MessageQueueVerbose
    {
    public:
        void print(const char* text) override;
    };

    // Not initialised until init.
    X_ConsoleMode();
    ~X_ConsoleMode() override;

    // Builds the window from the open script (its current directory holding the font and pictures), registers
    // the console and adds every message name to the window's words. The renderer and the audio are observed and
    // outlive the console. Throws what the window throws, X_ScrollingTextWindowException_KnownWordAlreadyDefined
    // for a word of the script that is a message name, and O_MemoryException_Allocation; the console is
    // deinitialised then.
    void init(O_Script& script, X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance,
              HWND window);
    void deinit();

    float getFadeInTime() override { return kFadeTime; }
    float getFadeOutTime() override { return kFadeTime; }
    // Reads the typed keys while the console holds the input: Enter runs the command line (Alt+Enter is left
    // alone), every other key edits, scrolls or completes in the window.
    void update(float frameTime) override;
    void render() override;

    // Output into the window; texts hold several lines, each ending with "\n". Cut at 4095 characters.
    virtual void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void print(const char* text) override;

    void setMessageVerbose(bool on);
    bool isMessageVerbose() const { return m_messageVerbose; }
    void setCommandLineVisible(bool visible);
    // Splits the tokens into statements at ";" and sends each, echoed after the prompt; a statement that fails
    // prints "Error: " with the reason, and the ones after it still run.
    void executeCommandLine(const std::vector<std::os>& tokens);

    // Null while not initialised.
    X_ScrollingTextWindow* getWindow() const { return m_window.get(); }
    const X_ObjectID* getObjectID() const { return &m_objectID; }

    void onMemoryDump(const X_ConsoleModeMessage_MemoryDump& message);
    void onDumpToFile(const X_ConsoleModeMessage_ConsoleFileDump& message);
    void checkAddMessageVerboseFilter(const X_ConsoleModeMessage_AddMessageVerboseFilter& message);
    void onAddMessageVerboseFilter(const X_ConsoleModeMessage_AddMessageVerboseFilter& message);
    void onMessageMapDump(const X_ConsoleModeMessage_MessageMapDump& message);
    void onMessageVerboseToggle(const X_ConsoleModeMessage_MessageVerboseToggle& message);
    void onHelp(const X_ConsoleModeMessage_Help& message);
    void onClear(const X_ConsoleModeMessage_Clear& message);
    void onRemoveAllMessageVerboseFilters(const X_ConsoleModeMessage_RemoveAllMessageVerboseFilters& message);

private:
    void runStatement(const std::os& statement);

    bool m_initialised = false;
    X_MessageNameTable m_names; // no local names: statements name their receivers globally
    std::unique_ptr<X_ScrollingTextWindow> m_window;
    std::unique_ptr<ConsoleVerbose> m_verbose;
    bool m_messageVerbose = false;
    X_ObjectID m_objectID;
};
