/*
 * Turns typed keys into script messages. update passes the keys to the window; on Enter it takes
 * the line out as tokens, executeCommandLine joins them into statements, and runStatement parses
 * and sends each one. Output runs the other way: the message queue writes to m_verbose, which
 * hands the text to X_Dump. The window and m_verbose are created by init and destroyed by deinit,
 * so methods that use them outside init test for null.
 */
#include "menus/X_ConsoleMode.h"

#include "menus/X_ConsoleTokenizer.h"
#include "menus/X_ScrollingTextWindow.h"

#include "control/X_InputSystem.h"
#include "messages/X_Message.h"
#include "messages/X_ObjectIDImplementation.h"

#include "G_Color.h"
#include "O_Compat.h"

#include <cstdarg>

namespace {
constexpr const char* kObjectName = "X_ConsoleMode";
constexpr int kCommandTab = 9;
constexpr int kCommandEnter = 13;
constexpr int kCommandEscape = 27;
} // namespace

void X_ConsoleMode::ConsoleVerbose::print(const char* text)
{
    X_Dump::text(text);
}

X_ConsoleMode::X_ConsoleMode() = default;

X_ConsoleMode::~X_ConsoleMode()
{
    deinit();
}

void X_ConsoleMode::init(O_Script& script, X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance,
                         HWND window)
{
    deinit();
    try {
        X_OverlaidModeBase::reinit(renderer, audio, instance, window);
        // Set once the base is ready and before the first step that deinit has to undo, so a later
        // failure is cleaned up in full.
        m_initialised = true;
        auto& pool = X_ObjectIDImplementation<X_ConsoleMode>::instance();
        m_objectID = pool.allocateID(this);
        pool.setName(m_objectID.getObjectNumber(), kObjectName);
        m_names.removeAll();
        m_window = std::make_unique<X_ScrollingTextWindow>(script);
        for (const X_Message* message = X_MessageQueue::firstRegisteredMessage(); message;
             message = X_MessageQueue::nextRegistryEntry()) {
            m_window->addKnownWord(message->getName(), X_ConsoleWords::kMessageName);
        }
        m_verbose = std::make_unique<ConsoleVerbose>();
        // m_verbose has to exist by now, as setMessageVerbose does nothing without it.
        setMessageVerbose(false);
        X_MessageQueue::setWarningSink(m_verbose.get());
        X_MessageQueue::setMapDumpSink(m_verbose.get());
    } catch (O_Exception*) {
        deinit();
        throw;
    }
}

void X_ConsoleMode::deinit()
{
    if (m_initialised) {
        m_window.reset();
        // The queue was given plain pointers to m_verbose, so its sinks are cleared before the
        // object is destroyed. This call comes first because it needs m_verbose to clear the trace
        // sink.
        setMessageVerbose(false);
        X_MessageQueue::clearWarningSink();
        X_MessageQueue::clearMapDumpSink();
        m_verbose.reset();
        m_names.removeAll();
        if (m_objectID.isValid()) {
            X_ObjectIDImplementation<X_ConsoleMode>::instance().freeID(m_objectID);
        }
        m_initialised = false;
        m_messageVerbose = false;
        m_objectID.invalidate();
    }
    // Outside the test, because init can fail in the base's reinit, before m_initialised is set.
    X_OverlaidModeBase::deinit();
}

void X_ConsoleMode::update(float frameTime)
{
    X_OverlaidModeBase::update(frameTime);
    X_InputSystem* input = getInputSystem();
    if (!input || !m_window) {
        return;
    }
    int virtualKey = 0;
    int character = 0;
    bool repeated = false;
    // Reads until no typed key is left, so several keys in one frame are handled together and in
    // order.
    while (input->readTypedKey(virtualKey, character, repeated)) {
        // Held, a key goes on editing the command line, browsing its history and scrolling; running the line,
        // completing a word (each Tab steps to the next candidate), clearing and the developer keys act once per
        // press.
        if (repeated && (virtualKey == kCommandEnter || virtualKey == kCommandTab || virtualKey == kCommandEscape)) {
            continue;
        }
        if (!repeated) {
            (void)handleKey(virtualKey, character); // the developer keys; the key still reaches the window
        }
        // Enter is kept from the window. Only the Alt bit is tested, so Shift+Enter also runs the
        // line.
        if (virtualKey != kCommandEnter) {
            m_window->handleKey(virtualKey, character, input->getModifierKeys());
        } else if ((input->getModifierKeys() & X_InputSystem::kAltKey) == 0) {
            std::vector<std::os> tokens;
            m_window->takeCommandLine(tokens);
            executeCommandLine(tokens);
        }
    }
}

void X_ConsoleMode::render()
{
    if (!m_window) {
        return;
    }
    m_window->update();
    renderScene(m_window->getScene(), m_window->getCamera(), true, 3, G_Color(0, 0, 0, 255));
}

void X_ConsoleMode::printf(const char* format, ...)
{
    char text[4096];
    std::va_list args;
    va_start(args, format);
    _vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Passes on the finished text, so a percent sign from an argument is not formatted a second
    // time.
    print(text);
}

void X_ConsoleMode::print(const char* text)
{
    if (m_window) {
        m_window->print(0, text);
    }
}

void X_ConsoleMode::setMessageVerbose(bool on)
{
    // Without the sink nothing changes, the flag included.
    if (!m_verbose) {
        return;
    }
    if (on) {
        X_MessageQueue::setSentTraceSink(m_verbose.get());
    } else {
        X_MessageQueue::clearSentTraceSink();
    }
    m_messageVerbose = on;
}

void X_ConsoleMode::setCommandLineVisible(bool visible)
{
    if (m_window) {
        m_window->setCommandLineVisible(visible);
    }
}

void X_ConsoleMode::executeCommandLine(const std::vector<std::os>& tokens)
{
    std::os statement;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::os& token = tokens[i];
        // Drops blanks in front of a statement but keeps those inside it. Blanks after the last
        // ";" therefore make no statement of their own.
        if (statement.empty() && X_ConsoleTokenizer::matchBlanks(token, 0)) {
            continue;
        }
        statement += token;
        // The ";" stays in its statement and the last statement needs none: the tokens "a", ";", "
        // ", "b" run "a;" and then "b". A longer token that merely contains ";" does not split.
        if (token == ";" || i + 1 == tokens.size()) {
            runStatement(statement);
            statement.clear();
        }
    }
}

void X_ConsoleMode::runStatement(const std::os& statement)
{
    // The echo is printed as typed: a statement is never a format.
    if (m_window) {
        m_window->print(1, (statement + "\n").c_str());
    }
    // Parsing and sending share the handler, so a line that cannot be parsed and an exception out
    // of the send are reported alike.
    try {
        const X_MessagePointer message(X_Message::parseWithNames(statement.c_str(), m_names));
        X_MessageQueue::send(message.get(), m_objectID);
    } catch (O_Exception* e) {
        printf("Error: %s\n", e->getErrorMessage());
    }
}
