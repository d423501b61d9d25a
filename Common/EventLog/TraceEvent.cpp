/*
 * Fills the fixed text buffer of event records and converts records to and from a byte layout
 * inside a VNNet message. Packing and unpacking share the offsets below, so a layout change has to
 * reach both. A sender sizes the message first; each call then returns where the next record
 * begins, so records can be chained, with 0 reserved for failure.
 */
#include "Common/EventLog/TraceEvent.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/VNNetMessage.h"

#include <QtCore/QByteArray>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kDateOffset = 0;
constexpr int kMillisecondsOffset = 8;
constexpr int kLevelOffset = 12;
constexpr int kValueOffset = 13;
constexpr int kIndexOffset = 17;
constexpr int kTextLengthOffset = 21;
// One zero byte follows the text, so a record needs 23 + 1 = 24 bytes besides its text: five
// characters take 29.
constexpr int kTextOffset = 23;

} // namespace

// DateTime stays invalid here, which is also the state a rejected record is left in.
sTraceEvent::sTraceEvent()
    : Text{}
    , Level(EventLogger::History)
    , Value(0)
    , Index(0)
{
}

sTraceEvent::sTraceEvent(const char* text, EventLogger::eEventLogLevel level, SLONG value)
    : DateTime(QDateTime::currentDateTime())
    , Text{}
    , Level(level)
    , Value(value)
    , Index(0)
{
    SetText(text);
}

void sTraceEvent::SetText(const char* text)
{
    // The bounded search reads at most 511 bytes, which leaves room for the terminator in the
    // 512-byte buffer.
    const size_t length = text ? strnlen(text, kMaxTextLength) : 0;
    if (length)
        std::memcpy(Text, text, length);
    Text[length] = '\0';
}

void sTraceEvent::SetText(const QByteArray& text)
{
    // The copy ends at the first zero byte inside the array, because the packing methods measure
    // Text the same way.
    const int length = std::min(int(qstrnlen(text.constData(), uint(text.size()))), kMaxTextLength);
    if (length)
        std::memcpy(Text, text.constData(), size_t(length));
    Text[length] = '\0';
}

UWORD sTraceEvent::PackVNNetMessageLength() const
{
    return UWORD(strnlen(Text, kMaxTextLength) + kPackedOverhead);
}

UWORD sTraceEvent::PackVNNetMessage(cVNNetMessage& message, UWORD position) const
{
    const int textLength = int(strnlen(Text, kMaxTextLength));
    // Added up as int, since a sum near the top of UWORD would wrap and pass the check.
    const int end = int(position) + textLength + kPackedOverhead;
    if (end > int(message.GetLength())) {
        DEBUG_ERR_TRACE("No room for an event record of %d bytes at %u in a message of %u bytes",
                        textLength + kPackedOverhead, unsigned(position), unsigned(message.GetLength()));
        return 0;
    }

    // The day number is the one field stored least significant byte first.
    const quint64 julianDay = quint64(DateTime.date().toJulianDay());
    // Day 2460000 is 0x258960 and is stored as 60 89 25 followed by five zero bytes.
    for (int i = 0; i < 8; ++i)
        message.SetDataBufferUBYTE(UBYTE(julianDay >> (8 * i)), position + kDateOffset + i);
    const QTime time = DateTime.time();
    message.SetDataBufferULONG(time.isValid() ? ULONG(time.msecsSinceStartOfDay()) : 0, position + kMillisecondsOffset);
    message.SetDataBufferUBYTE(UBYTE(Level & 0xFF), position + kLevelOffset);
    message.SetDataBufferSLONG(Value, position + kValueOffset);
    message.SetDataBufferSLONG(Index, position + kIndexOffset);
    message.SetDataBufferUWORD(UWORD(textLength), position + kTextLengthOffset);
    UBYTE* data = message.GetDataBuffer() + position;
    if (textLength)
        std::memcpy(data + kTextOffset, Text, size_t(textLength));
    data[kTextOffset + textLength] = 0;
    return UWORD(end);
}

UWORD sTraceEvent::UnpackVNNetMessage(const cVNNetMessage& message, UWORD position)
{
    const int available = int(message.GetLength()) - int(position);
    // The length field is read only if the message reaches past it; -1 marks a record whose fixed
    // part is already cut off.
    const int textLength =
        available >= kTextOffset ? int(message.GetDataBufferUWORD(position + kTextLengthOffset)) : -1;
    if (textLength < 0 || textLength + kPackedOverhead > available) {
        DEBUG_ERR_TRACE("Event record at %u does not fit in a message of %u bytes (text length %d)", unsigned(position),
                        unsigned(message.GetLength()), textLength);
        *this = sTraceEvent();
        return 0;
    }

    quint64 julianDay = 0;
    for (int i = 0; i < 8; ++i)
        julianDay |= quint64(message.GetDataBufferUBYTE(position + kDateOffset + i)) << (8 * i);
    // Day numbers outside QDate's range (the null date's among them) give a null date.
    const QDate date = QDate::fromJulianDay(qint64(julianDay));
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(message.GetDataBufferULONG(position + kMillisecondsOffset)));
    // No time zone travels with the record, so the sender's clock reading is taken as local time
    // here.
    DateTime = QDateTime(date, time);
    Level = EventLogger::eEventLogLevel(message.GetDataBufferUBYTE(position + kLevelOffset));
    Value = message.GetDataBufferSLONG(position + kValueOffset);
    Index = message.GetDataBufferSLONG(position + kIndexOffset);

    // An overlong text is cut to the buffer, but the returned position counts its full length:
    // with 600 bytes, 511 are kept and the position moves by 624, onto the next record.
    const int copied = std::min(textLength, kMaxTextLength);
    if (copied)
        std::memcpy(Text, message.GetDataBuffer() + position + kTextOffset, size_t(copied));
    Text[copied] = '\0';
    return UWORD(int(position) + textLength + kPackedOverhead);
}

void RegisterTraceEventMetaTypes()
{
    qRegisterMetaType<sTraceEvent>("sTraceEvent");
    qRegisterMetaType<QList<sTraceEvent>>("QList<sTraceEvent>");
    // The logger's signals spell their numbers UWORD; string-based connections need the name.
    qRegisterMetaType<UWORD>("UWORD");
}
