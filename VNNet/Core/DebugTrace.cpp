/*
 * Formats printf-style reports and sends each one to standard output, the event logger or both.
 * The functions stamped out by the macro at the end share Trace, which prints the whole line under
 * a mutex, shows error lines to the observer and then passes text to the logger as the report's
 * kind lays down. DebugDiagnosticTrace bypasses Trace: it carries no source location and goes to
 * standard output only while no logger exists.
 */
#include "VNNet/Core/DebugTrace.h"

#include "VNNet/Core/EventLogger.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace {

std::atomic<tErrorTraceObserver> gErrorTraceObserver{nullptr};

// Serialises whole lines on standard output; never held across the event-log call.
std::recursive_mutex gTraceMutex;

using tLoggerOperation = void (cEventLogger::*)(const char*);

// What the logger gets: nothing, the printed line with its prefix and location, or the bare
// message.
enum class eLogText
{
    None,
    WholeLine,
    Message
};

struct sTraceKind
{
    const char* prefix;
    tLoggerOperation operation;
    eLogText logText;
};

constexpr sTraceKind kPlain{"", nullptr, eLogText::None};
constexpr sTraceKind kError{"ERROR: ", &cEventLogger::EventLoggerReportErrorEvent, eLogText::WholeLine};
constexpr sTraceKind kNotification{"Notification: ", &cEventLogger::EventLoggerReportNotification, eLogText::Message};
constexpr sTraceKind kHistory{"Notification: ", &cEventLogger::EventLoggerReportHistory, eLogText::Message};

// Hands text to the logger, or (before one exists) warns and echoes it without a line end.
void ReportToLogger(tLoggerOperation operation, const char* text)
{
    if (cEventLogger* logger = cEventLogger::Instance()) {
        (logger->*operation)(text);
        return;
    }
    // Until a logger exists, a report that Trace has already printed therefore shows up a second
    // time here.
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void Trace(const sTraceKind& kind, const char* file, int line, const char* format, va_list args)
{
    char message[kDebugTraceMaxMessage + 1];
    // Writes at most 511 characters and the terminator, so a longer message is cut.
    std::vsnprintf(message, sizeof message, format, args);

    std::string traceLine = kind.prefix;
    traceLine += message;
    traceLine += "\t(file:///";
    traceLine += file ? file : "";
    traceLine += ':';
    traceLine += std::to_string(line);
    traceLine += ":)";
    {
        // The block releases the lock before the observer and the logger run, so neither delays
        // other threads' lines.
        std::lock_guard<std::recursive_mutex> lock(gTraceMutex);
        std::fputs(traceLine.c_str(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

    // The kind is told by its address, so callers must pass kError itself; a copy would skip the
    // observer.
    if (&kind == &kError) {
        // Loaded once into a local, so a change to null on another thread cannot fall between the
        // test and the call.
        if (tErrorTraceObserver observer = gErrorTraceObserver.load(std::memory_order_acquire))
            observer(traceLine.c_str());
    }

    switch (kind.logText) {
    case eLogText::None: break;
    case eLogText::WholeLine: ReportToLogger(kind.operation, traceLine.c_str()); break;
    case eLogText::Message: ReportToLogger(kind.operation, message); break;
    }
}

} // namespace

void SetErrorTraceObserver(tErrorTraceObserver observer)
{
    gErrorTraceObserver.store(observer, std::memory_order_release);
}

#define VN_DEFINE_TRACE(name, kind)                                                                                    \
    void name(const char* file, int line, const char*, const char* format, ...)                                        \
    {                                                                                                                  \
        va_list args;                                                                                                  \
        va_start(args, format);                                                                                        \
        Trace(kind, file, line, format, args);                                                                         \
        va_end(args);                                                                                                  \
    }

VN_DEFINE_TRACE(DebugTrace, kPlain)
VN_DEFINE_TRACE(DebugErrTrace, kError)
VN_DEFINE_TRACE(DebugNotifTrace, kNotification)
VN_DEFINE_TRACE(DebugHistoryTrace, kHistory)

void DebugDiagnosticTrace(const char*, int, const char*, const char* format, ...)
{
    char message[kDebugTraceMaxMessage + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    ReportToLogger(&cEventLogger::EventLoggerReportEvent, message);
}
