#pragma once

// The developer console: an overlay with a scrolling text window and a command line. It is the text sink of
// the program's diagnostics (the dump printer, with "developer"; the message queue's warnings, registry listing
// and, while message verbosing is on, its traces of sent messages) and receives its own CM_* messages under the
// object name "X_ConsoleMode". So far the window keeps the latest lines as text; drawing them and typing
// commands come with the window. Main thread only.

#include "modes/X_OverlaidModeBase.h"

#include "messages/X_Dump.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_MessageTemplate.h"
#include "messages/X_ObjectID.h"

#include "O_String.h"

#include <cstddef>
#include <deque>
#include <memory>

class X_ConsoleModeMessage : public X_MessageFamily<X_Message>
{
};

// A memory report into the console: the engine's maps with their sizes, then the base library's allocation
// counts; level 0 with the memory scopes and their bytes, 1 the totals only, 2 the scopes. A level above 2
// counts as 2.
class X_ConsoleModeMessage_MemoryDump final
    : public X_MessageTemplate<X_ConsoleModeMessage_MemoryDump, X_ConsoleModeMessage, "CM_MemoryDump", "%d">
{
public:
    int getLevel() const { return m_level; }
    void parseArguments(const char* text) override;
    X_MESSAGE_ARGUMENTS(&X_ConsoleModeMessage_MemoryDump::m_level)

private:
    int m_level = 0;
};

class X_ConsoleMode : public X_OverlaidModeBase, public X_VerboseObjectInterface
{
public:
    static constexpr float kFadeTime = 0.05f; // seconds
    static constexpr std::size_t kKeptLines = 200;

    // The message queue's sink: hands its texts to the dump printer, which passes them on to the console when
    // the console is its sink.
    class ConsoleVerbose final : public X_MessageQueueVerbose
    {
    public:
        void print(const char* text) override;
    };

    // The renderer and the audio are observed and outlive the console. Throws O_MemoryException_Allocation,
    // after which the console is deinitialised.
    X_ConsoleMode(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window);
    ~X_ConsoleMode() override;

    void init(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window);
    void deinit();

    float getFadeInTime() override { return kFadeTime; }
    float getFadeOutTime() override { return kFadeTime; }
    void update(float frameTime) override;

    // Into the text window; a text may hold several lines, and a line ends with "\n".
    void print(const char* text) override;
    void setCommandLineVisible(bool visible) { m_commandLineVisible = visible; }
    bool isCommandLineVisible() const { return m_commandLineVisible; }
    // The message queue's traces of sent messages go to the console while on.
    void setMessageVerbose(bool on);

    // The window's complete lines, oldest first, and the line being written.
    const std::deque<std::os>& getLines() const { return m_lines; }
    const std::os& getOpenLine() const { return m_openLine; }
    const X_ObjectID* getObjectID() const { return &m_objectID; }

    void onMemoryDump(const X_ConsoleModeMessage_MemoryDump& message);

private:
    void clearMembers();

    bool m_initialised = false;
    std::unique_ptr<ConsoleVerbose> m_verbose;
    bool m_messageVerbose = false;
    bool m_commandLineVisible = false;
    std::deque<std::os> m_lines;
    std::os m_openLine;
    X_ObjectID m_objectID;
};
