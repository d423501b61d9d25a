#pragma once

// Diagnostic reports: each prints one line with its source location on standard output
// and (except DebugTrace) hands the report to the event logger at its level. Any thread.

#if defined(__GNUC__)
#define VN_PRINTF_FORMAT(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
#define VN_PRINTF_FORMAT(fmtIndex, firstArg)
#endif

/// Longest formatted message, in characters; longer ones are cut.
constexpr int kDebugTraceMaxMessage = 511;

void DebugTrace(const char* file, int line, const char* function, const char* format, ...) VN_PRINTF_FORMAT(4, 5);
void DebugErrTrace(const char* file, int line, const char* function, const char* format, ...) VN_PRINTF_FORMAT(4, 5);
void DebugNotifTrace(const char* file, int line, const char* function, const char* format, ...) VN_PRINTF_FORMAT(4, 5);
void DebugHistoryTrace(const char* file, int line, const char* function, const char* format, ...)
    VN_PRINTF_FORMAT(4, 5);
void DebugDiagnosticTrace(const char* file, int line, const char* function, const char* format, ...)
    VN_PRINTF_FORMAT(4, 5);

/// Called with each error report's whole line, on the reporting thread, before it is logged.
/// Tests set it to fail on a report nobody expected; the program leaves it unset.
using tErrorTraceObserver = void (*)(const char* line);
void SetErrorTraceObserver(tErrorTraceObserver observer);

#define DEBUG_TRACE(...) DebugTrace(__FILE__, __LINE__, __PRETTY_FUNCTION__, __VA_ARGS__)
#define DEBUG_ERR_TRACE(...) DebugErrTrace(__FILE__, __LINE__, __PRETTY_FUNCTION__, __VA_ARGS__)
#define DEBUG_NOTIF_TRACE(...) DebugNotifTrace(__FILE__, __LINE__, __PRETTY_FUNCTION__, __VA_ARGS__)
#define DEBUG_HISTORY_TRACE(...) DebugHistoryTrace(__FILE__, __LINE__, __PRETTY_FUNCTION__, __VA_ARGS__)
#define DEBUG_DIAGNOSTIC_TRACE(...) DebugDiagnosticTrace(__FILE__, __LINE__, __PRETTY_FUNCTION__, __VA_ARGS__)
