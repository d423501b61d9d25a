#pragma once

/// The report interface of the process's one event logger. Any thread may call it; the
/// logger moves each report to its own thread. Implemented by the event-log subsystem,
/// which publishes its instance with SetInstance() once the logger is ready.
class cEventLogger
{
public:
    virtual ~cEventLogger();

    virtual void EventLoggerReportEvent(const char* text) = 0;
    virtual void EventLoggerReportNotification(const char* text) = 0;
    virtual void EventLoggerReportErrorEvent(const char* text) = 0;
    virtual void EventLoggerReportExplicitErrorEvent(const char* text) = 0;
    virtual void EventLoggerReportHistory(const char* text) = 0;
    virtual bool HasErrorEventOccurred() const = 0;
    virtual void PermanentlyRemoveAllLogs() = 0;
    virtual void CopyEventLogs() = 0;
    virtual void ArchiveEventLogs(const char* archiveFilePath) = 0;

    /// The process-wide logger; before one exists, warns on the debug channel and returns null.
    static cEventLogger* Instance();
    /// The published logger without the warning (null before one exists).
    static cEventLogger* InstanceOrNull();
    /// Publishes (or, with null, withdraws) the process-wide logger.
    static void SetInstance(cEventLogger* logger);
};
