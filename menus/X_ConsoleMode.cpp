#include "menus/X_ConsoleMode.h"

#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"

#include "O_Memory.h"
#include "O_System.h"
#include "P_Map.h"

#include <algorithm>
#include <vector>

X_REGISTER_MESSAGE_RECEIVER(X_ConsoleMode, X_ConsoleModeMessage_MemoryDump, &X_ConsoleMode::onMemoryDump, nullptr);

namespace {
constexpr const char* kObjectName = "X_ConsoleMode";

// The texts the base library's memory report writes while the console captures it.
std::vector<std::os>& capturedLines()
{
    static std::vector<std::os> lines;
    return lines;
}

void captureLine(const char* text)
{
    capturedLines().emplace_back(text);
}

struct MapRow
{
    unsigned size;
    const char* name;
};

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
            total += map->getSize();
            break;
        default:
            break;
        }
        rows.push_back({map->getState() == P_Map::STATE_ON_DEVICE ? map->getSize() : 0u, map->getName()});
    }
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
    X_Dump::printf("Total %i maps = %.3fMB\n", converted, total / 1048576.0);
    X_Dump::printf("\n");
}
} // namespace

void X_ConsoleModeMessage_MemoryDump::parseArguments(const char* text)
{
    X_MessageTemplate::parseArguments(text);
    m_level = std::min(m_level, 2);
}

void X_ConsoleMode::ConsoleVerbose::print(const char* text)
{
    X_Dump::text(text);
}

X_ConsoleMode::X_ConsoleMode(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window)
{
    init(renderer, audio, instance, window);
}

X_ConsoleMode::~X_ConsoleMode()
{
    deinit();
}

void X_ConsoleMode::init(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window)
{
    deinit();
    try {
        X_OverlaidModeBase::reinit(renderer, audio, instance, window);
        m_initialised = true;
        auto& pool = X_ObjectIDImplementation<X_ConsoleMode>::instance();
        m_objectID = pool.allocateID(this);
        pool.setName(m_objectID.getObjectNumber(), kObjectName);
        m_verbose = std::make_unique<ConsoleVerbose>();
        setMessageVerbose(false);
        X_MessageQueue::setWarningSink(m_verbose.get());
        X_MessageQueue::setMapDumpSink(m_verbose.get());
    } catch (...) {
        deinit();
        throw;
    }
}

void X_ConsoleMode::deinit()
{
    if (m_initialised) {
        setMessageVerbose(false);
        X_MessageQueue::clearWarningSink();
        X_MessageQueue::clearMapDumpSink();
        if (m_objectID.isValid()) {
            X_ObjectIDImplementation<X_ConsoleMode>::instance().freeID(m_objectID);
        }
        clearMembers();
    }
    X_OverlaidModeBase::deinit();
}

void X_ConsoleMode::clearMembers()
{
    m_initialised = false;
    m_verbose.reset();
    m_messageVerbose = false;
    m_commandLineVisible = false;
    m_lines.clear();
    m_openLine.clear();
    m_objectID.invalidate();
}

void X_ConsoleMode::update(float frameTime)
{
    X_OverlaidModeBase::update(frameTime);
    handleTypedKeys();
}

void X_ConsoleMode::print(const char* text)
{
    for (const char* c = text; c && *c; ++c) {
        if (*c != '\n') {
            m_openLine.push_back(*c);
            continue;
        }
        if (m_lines.size() == kKeptLines) {
            m_lines.pop_front();
        }
        m_lines.push_back(std::move(m_openLine));
        m_openLine.clear();
    }
}

void X_ConsoleMode::setMessageVerbose(bool on)
{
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

void X_ConsoleMode::onMemoryDump(const X_ConsoleModeMessage_MemoryDump& message)
{
    capturedLines().clear();
    const O_System::VerboseCallback previous = Sys.setVerboseCallback(&captureLine);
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
    Sys.setVerboseCallback(previous);
    for (const std::os& line : capturedLines()) {
        X_Dump::text(line.c_str());
    }
    capturedLines().clear();
}
