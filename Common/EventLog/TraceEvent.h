#pragma once

#include "VNNet/Core/VNTypes.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QMetaType>

class cVNNetMessage;

namespace EventLogger {

/// The level of an event-log record; the numbers are stored in log files and sent to peers.
enum eEventLogLevel : SLONG
{
    History = 0,
    Notification = 1,
    ErrorEvent = 2,
    Event = 3,
    ExplicitErrorEvent = 4,
};

} // namespace EventLogger

/// One event-log record: a plain value copied between threads, files and messages.
struct sTraceEvent
{
    static constexpr int kMaxTextLength = 511;
    /// Packed size of a record without its text bytes.
    static constexpr int kPackedOverhead = 24;

    QDateTime DateTime;
    char Text[kMaxTextLength + 1];
    EventLogger::eEventLogLevel Level;
    SLONG Value;
    SLONG Index;

    sTraceEvent();
    /// A report made now: local time with milliseconds, the text cut to 511 bytes, index 0.
    sTraceEvent(const char* text, EventLogger::eEventLogLevel level, SLONG value);

    /// Copies text (null: empty), cut to 511 bytes.
    void SetText(const char* text);
    void SetText(const QByteArray& text);

    UWORD PackVNNetMessageLength() const;
    /// Writes the record at position (the message must already hold PackVNNetMessageLength()
    /// bytes there) and returns the position behind it; 0, reported, when it does not fit.
    UWORD PackVNNetMessage(cVNNetMessage& message, UWORD position) const;
    /// Reads a record from position and returns the position behind the packed record.
    /// A record that the message does not wholly hold is reported and rejected: the record
    /// becomes a default one and the result is 0.
    UWORD UnpackVNNetMessage(const cVNNetMessage& message, UWORD position);
};

Q_DECLARE_METATYPE(sTraceEvent)

/// Registers "sTraceEvent", "QList<sTraceEvent>" and "UWORD" for queued signals; any number of times.
void RegisterTraceEventMetaTypes();
