#include "messages/X_Dump.h"

#include "O_Compat.h"
#include "O_Profile.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace {
struct DumpState
{
    X_VerboseObjectInterface* sink = nullptr;
    int indentation = 0;
};

// The one channel of the header, behind X_Dump's static operations: the console installs its sink. Made on
// first use.
DumpState& dump()
{
    static DumpState state;
    return state;
}
} // namespace

void X_Dump::setSink(X_VerboseObjectInterface* sink)
{
    dump().sink = sink;
}

X_VerboseObjectInterface* X_Dump::getSink()
{
    return dump().sink;
}

void X_Dump::indent(int amount)
{
    dump().indentation += amount;
}

int X_Dump::getIndentation()
{
    return dump().indentation;
}

void X_Dump::printf(const char* format, ...)
{
    DumpState& state = dump();
    if (!state.sink) {
        return;
    }
    char line[kLineSize];
    // An indentation that fills the line leaves one byte: the text is empty, never written past the end.
    const int blanks = std::clamp(state.indentation, 0, kLineSize - 1);
    std::memset(line, ' ', static_cast<std::size_t>(blanks));
    va_list args;
    va_start(args, format);
    _vsnprintf(line + blanks, static_cast<std::size_t>(kLineSize - blanks), format, args);
    va_end(args);
    state.sink->print(line);
}

void X_Dump::text(const char* text)
{
    if (X_VerboseObjectInterface* sink = dump().sink) {
        sink->print(text ? text : "");
    }
}

void X_Dump::profileTable(const char* title)
{
    const float frameTime = O_Profile::getLastFrameTime();
    // A level name can hold a '%': the title is an argument, never the format.
    printf("\n%s\n", title ? title : "");
    double seconds = 0.0;
    double percentage = 0.0;
    long long allocations = 0;
    long long releases = 0;
    long long bytes = 0;
    while (const O_ProfileRecord* record = O_Profile::request()) {
        const double entrySeconds = frameTime * record->percentage * 0.01;
        printf("%6.2fs %5.1f%% x%6i (n:%6d d:%6d %+7.3fMB)  %s\n", entrySeconds, record->percentage, record->callCount,
               static_cast<int>(record->allocationCount), static_cast<int>(record->releaseCount),
               record->allocatedBytes / 1048576.0, record->name ? record->name : "");
        seconds += entrySeconds;
        percentage += record->percentage;
        allocations += record->allocationCount;
        releases += record->releaseCount;
        bytes += record->allocatedBytes;
    }
    printf("%6.2fs %5.1f%%                                        Unclassified\n", frameTime - seconds,
           100.0 - percentage);
    printf("%6.2fs %5.1f%%         (n:%6d d:%6d %+7.3fMB)  Total\n", static_cast<double>(frameTime), 100.0,
           static_cast<int>(allocations), static_cast<int>(releases), bytes / 1048576.0);
    printf("\n");
}
