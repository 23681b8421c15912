// The console's CM_ commands and their handlers.
#include "menus/X_ConsoleMode.h"

#include "menus/X_ScrollingTextWindow.h"

#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"

#include "O_Memory.h"
#include "O_String.h"
#include "O_System.h"
#include "P_Map.h"

#include <algorithm>
#include <utility>
#include <vector>

// Binds each console message type to the X_ConsoleMode method that carries it out. Handlers that
// work on the scrolling window test m_window first and do nothing without one; the filter and
// message map commands act on X_MessageQueue instead. The memory dump has machinery of its own: it
// lists the maps, runs the memory report while a VerboseCapture gathers the report's lines, and
// prints those lines once the capture has ended.
X_REGISTER_MESSAGE_RECEIVER(X_ConsoleMode, X_ConsoleModeMessage_MemoryDump, &X_ConsoleMode::onMemoryDump, nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_ConsoleMode, X_ConsoleModeMessage_ConsoleFileDump, &X_ConsoleMode::onDumpToFile, nullptr);
// The one registration here with a check method: the check raises an error for an unknown class
// name, while the handler passes over one in silence.
X_REGISTER_MESSAGE_RECEIVER(X_ConsoleMode, X_ConsoleModeMessage_AddMessageVerboseFilter,
                            &X_ConsoleMode::onAddMessageVerboseFilter, &X_ConsoleMode::checkAddMessageVerboseFilter);
X_REGISTER_MESSAGE_RECEIVER(X_ConsoleMode, X_ConsoleModeMessage_MessageMapDump, &X_ConsoleMode::onMessageMapDump,
                            nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_ConsoleMode, X_ConsoleModeMessage_MessageVerboseToggle,
                            &X_ConsoleMode::onMessageVerboseToggle, nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_ConsoleMode, X_ConsoleModeMessage_Help, &X_ConsoleMode::onHelp, nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_ConsoleMode, X_ConsoleModeMessage_Clear, &X_ConsoleMode::onClear, nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_ConsoleMode, X_ConsoleModeMessage_RemoveAllMessageVerboseFilters,
                            &X_ConsoleMode::onRemoveAllMessageVerboseFilters, nullptr);

namespace {
// The capture is the base library's verbose callback for the scope's life, also when the report throws, and
// keeps the texts the memory report writes meanwhile.
class VerboseCapture
{
public:
    // m_outer keeps the enclosing capture, so captures can nest: while an inner one lives, the
    // lines go to it alone.
    VerboseCapture() : m_previous(Sys.setVerboseCallback(&captureLine)), m_outer(sm_running) { sm_running = this; }
    ~VerboseCapture()
    {
        // Puts back both things the constructor replaced. Captures must end in the reverse order
        // of their start, as nested scopes do; otherwise sm_running could be set back to a capture
        // that is already gone.
        Sys.setVerboseCallback(m_previous);
        sm_running = m_outer;
    }
    // A copy would restore the callback a second time when it ended, so there are no copies.
    VerboseCapture(const VerboseCapture&) = delete;
    VerboseCapture& operator=(const VerboseCapture&) = delete;

    // Hands the lines over and leaves the capture empty. Call it before the scope ends, since the
    // lines go with the object.
    std::vector<std::os> takeLines() { return std::move(m_lines); }

private:
    static void captureLine(const char* text)
    {
        if (sm_running) {
            sm_running->m_lines.emplace_back(text);
        }
    }

    // The capture the callback writes to: a verbose callback carries no context of its own.
    static inline VerboseCapture* sm_running = nullptr;

    O_System::VerboseCallback m_previous;
    VerboseCapture* m_outer;
    std::vector<std::os> m_lines;
};

// One line of the listing. A size of 0 stands for a map that is not on the device; the name is
// only borrowed from the map, which is enough as the rows do not outlive dumpMaps.
struct MapRow
{
    unsigned size;
    const char* name;
};

// Walks the map list once, counting by state and collecting the rows, then prints the rows with
// the largest first, the counts that are not zero, and the total.
void dumpMaps()
{
    X_Dump::printf("Memory dump of Kiln maps:\n");
    std::vector<MapRow> rows;
    int withoutSource = 0;
    int notValidated = 0;
    int notConverted = 0;
    int converted = 0;
    double total = 0.0;
    for (P_Map* map = P_Map::getFirstMap(); map; map = P_Map::getNextMap(map)) {
        switch (map->getState()) {
        case P_Map::STATE_EMPTY:
            ++withoutSource;
            break;
        case P_Map::STATE_NOT_VALIDATED:
            ++notValidated;
            break;
        case P_Map::STATE_NOT_CONVERTED:
            ++notConverted;
            break;
        case P_Map::STATE_ON_DEVICE:
            ++converted;
            // Summed in a double, so that many large maps cannot wrap an unsigned total round.
            total += map->getSize();
            break;
        default:
            break;
        }
        // A map in a state that the switch does not count still gets its row, with size 0.
        rows.push_back({map->getState() == P_Map::STATE_ON_DEVICE ? map->getSize() : 0u, map->getName()});
    }
    // Stable, so maps of equal size, such as all those at 0, stay in the order of the map list.
    std::stable_sort(rows.begin(), rows.end(), [](const MapRow& a, const MapRow& b) { return a.size > b.size; });
    for (const MapRow& row : rows) {
        if (row.size < 1) {
            X_Dump::printf("      n/a = %s\n", row.name);
        } else {
            X_Dump::printf("  %7u = %s\n", row.size, row.name);
        }
    }
    if (withoutSource > 0) {
        X_Dump::printf("%i maps were without source\n", withoutSource);
    }
    if (notValidated > 0) {
        X_Dump::printf("%i maps were not validated\n", notValidated);
    }
    if (notConverted > 0) {
        X_Dump::printf("%i maps were not converted\n", notConverted);
    }
    // The count and the sum cover only the maps on the device, so the count can be smaller than
    // the number of rows above. A total of 3145728 prints as 3.000MB.
    X_Dump::printf("Total %i maps = %.3fMB\n", converted, total / 1048576.0);
    X_Dump::printf("\n");
}
} // namespace

// The base class has to read the level before it can be limited: 7 becomes 2. A negative level
// stays as it is and matches no case in onMemoryDump, which then lists the maps alone.
void X_ConsoleModeMessage_MemoryDump::parseArguments(const char* text)
{
    X_MessageTemplate::parseArguments(text);
    m_level = std::min(m_level, 2);
}

void X_ConsoleMode::onMemoryDump(const X_ConsoleModeMessage_MemoryDump& message)
{
    // Declared outside the inner scope, so that the texts outlive the capture and are printed with
    // the previous callback back in place.
    std::vector<std::os> lines;
    {
        VerboseCapture capture;
        dumpMaps();
        switch (message.getLevel()) {
        case 0:
            O_Memory::dump(1, true, true);
            break;
        case 1:
            O_Memory::dump(0, false, false);
            break;
        case 2:
            O_Memory::dump(0, true, true);
            break;
        default:
            break;
        }
        // Skipped when the report throws: the capture then restores the callback, and the lines
        // gathered so far are not printed.
        lines = capture.takeLines();
    }
    for (const std::os& line : lines) {
        X_Dump::text(line.c_str());
    }
}

void X_ConsoleMode::onDumpToFile(const X_ConsoleModeMessage_ConsoleFileDump& message)
{
    if (m_window) {
        m_window->dumpToFile(message.getFileName().c_str());
    }
}

void X_ConsoleMode::checkAddMessageVerboseFilter(const X_ConsoleModeMessage_AddMessageVerboseFilter& message)
{
    // Needed only as the place for the lookup's result; the handler looks the name up again for
    // itself.
    std::int32_t classID = -1;
    if (!X_ObjectIDImplementationBase::getClassID(message.getClassName().c_str(), classID)) {
        O_Exception::raise<X_ConsoleModeException_ObjectClassNotFound>("Object class \"%s\" does not exist",
                                                                       o_printable(message.getClassName()).c_str());
    }
}

void X_ConsoleMode::onAddMessageVerboseFilter(const X_ConsoleModeMessage_AddMessageVerboseFilter& message)
{
    std::int32_t classID = -1;
    if (X_ObjectIDImplementationBase::getClassID(message.getClassName().c_str(), classID)) {
        X_MessageQueue::addVerboseFilter(classID);
    }
}

void X_ConsoleMode::onMessageMapDump(const X_ConsoleModeMessage_MessageMapDump&)
{
    X_MessageQueue::dumpRegisteredMessages();
}

void X_ConsoleMode::onMessageVerboseToggle(const X_ConsoleModeMessage_MessageVerboseToggle&)
{
    setMessageVerbose(!m_messageVerbose);
    // Reads the member after the setter has run, so the text tells the state the setter left.
    X_Dump::printf("Debug message verbosing is now %s\n", m_messageVerbose ? "on" : "off");
}

void X_ConsoleMode::onHelp(const X_ConsoleModeMessage_Help&)
{
    if (!m_window) {
        return;
    }
    X_Dump::printf("Messages:\n");
    // nextRegistryEntry takes no argument, so the walk's position is kept outside this loop:
    // nothing in the body may start another walk over the registry.
    for (const X_Message* message = X_MessageQueue::firstRegisteredMessage(); message;
         message = X_MessageQueue::nextRegistryEntry()) {
        m_window->printf(0, "%s( %s );\n", message->getName(), message->getFormat());
    }
    m_window->print(0, "\n");
    m_window->print(0, "Aliases:\n");
    for (const auto& [name, definition] : m_window->getAliases()) {
        m_window->printf(0, "%s : %s\n\n", name.c_str(), definition.c_str());
    }
    m_window->print(0, "\n");
}

void X_ConsoleMode::onClear(const X_ConsoleModeMessage_Clear&)
{
    if (m_window) {
        m_window->clear();
    }
}

void X_ConsoleMode::onRemoveAllMessageVerboseFilters(const X_ConsoleModeMessage_RemoveAllMessageVerboseFilters&)
{
    // Drops the filters of all classes together; no handler here removes a single one.
    X_MessageQueue::clearVerboseFilters();
}
