/*
 * Pins down the byte layout of a trace event record and how sTraceEvent packs it into a
 * cVNNetMessage and unpacks it again. Table cases compare packed records with literal bytes and
 * read them back; others build payloads with Header to try long texts, odd dates and truncated
 * records. Packing and unpacking both take a start position and return the position behind the
 * record, so records can be chained, and 0 means refused. Reports are observed through a recording
 * logger set up before the call under test.
 */
#include "Common/EventLog/TraceEvent.h"

#include "VNNet/Core/VNNetMessage.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace TraceEventTest {
namespace {

using Bytes = std::vector<UBYTE>;

sTraceEvent MakeEvent(const QDateTime& time, SLONG level, SLONG value, SLONG index, const char* text)
{
    sTraceEvent event;
    event.DateTime = time;
    event.Level = EventLogger::eEventLogLevel(level);
    event.Value = value;
    event.Index = index;
    event.SetText(text);
    return event;
}

// Stands above the tables because objects in one file are initialised from top to bottom and
// kPackCases already uses it.
const QDateTime kExampleTime(QDate(2026, 12, 10), QTime(21, 47, 59, 123));

Bytes Payload(const cVNNetMessage& message, int from, int to)
{
    return Bytes(message.GetDataBuffer() + from, message.GetDataBuffer() + to);
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct sPackCase
{
    const char* name;
    sTraceEvent event;
    Bytes packed;
};

void PrintTo(const sPackCase& c, std::ostream* os)
{
    *os << c.name;
}

// A record is 23 bytes, the text and a closing NUL: a 64-bit Julian day with the low byte first,
// then, high byte first, milliseconds since midnight (4), level (1), value (4), index (4) and text
// length (2). In the first case C9 8E 25 is day 2461385, 04 AD 7F 13 is 78479123 ms for
// 21:47:59.123, and the size is 24 + 3 = 27. A null date is stored as the smallest 64-bit day, and
// level 260 (0x104) leaves 0x04.
const sPackCase kPackCases[] = {
    {"WorkedExample",
     MakeEvent(kExampleTime, EventLogger::Notification, -1, 7, "abc"),
     {0xC9, 0x8E, 0x25, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xAD, 0x7F, 0x13, 0x01, 0xFF,
      0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x07, 0x00, 0x03, 0x61, 0x62, 0x63, 0x00}},
    {"NullTimeEmptyText",
     MakeEvent(QDateTime(), EventLogger::History, 0, 0, ""),
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {"LevelKeepsLow8Bits",
     MakeEvent(QDateTime(QDate(2000, 1, 1), QTime(0, 0)), 260, 0x01020304, -3, "Z"),
     {0x59, 0x68, 0x25, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04,
      0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0xFF, 0xFD, 0x00, 0x01, 0x5A, 0x00}},
    {"Utf8TextBytes",
     MakeEvent(QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0, 1)), EventLogger::ErrorEvent, -1, 0, "\xC3\xA9"),
     {0x59, 0x68, 0x25, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02,
      0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xC3, 0xA9, 0x00}},
};

class TraceEventPacking : public ::testing::TestWithParam<sPackCase>
{
};

TEST_P(TraceEventPacking, PacksByteExactlyAndReadsBack)
{
    const sPackCase& c = GetParam();
    constexpr UWORD kStart = 3;
    // Stops on a mismatch, since the message below is sized from the expected bytes and later
    // comparisons would mean little.
    ASSERT_EQ(c.event.PackVNNetMessageLength(), c.packed.size());
    cVNNetMessage message(UWORD(kStart + c.packed.size()));
    // 0xEE occurs in none of the expected records, so a byte left unwritten or a write before
    // kStart shows up.
    std::memset(message.GetDataBuffer(), 0xEE, message.GetLength());

    EXPECT_EQ(c.event.PackVNNetMessage(message, kStart), message.GetLength());
    EXPECT_EQ(Payload(message, kStart, message.GetLength()), c.packed);
    EXPECT_EQ(Payload(message, 0, kStart), Bytes(kStart, 0xEE)) << "bytes before the record are untouched";

    sTraceEvent back;
    EXPECT_EQ(back.UnpackVNNetMessage(message, kStart), message.GetLength());
    EXPECT_EQ(back.DateTime.date(), c.event.DateTime.date());
    // A null time is packed as 0 ms, which reads back as a valid midnight, so a null QDateTime
    // does not round-trip exactly.
    EXPECT_EQ(back.DateTime.time(), c.event.DateTime.isValid() ? c.event.DateTime.time() : QTime(0, 0));
    EXPECT_EQ(int(back.Level), int(c.event.Level) & 0xFF);
    EXPECT_EQ(back.Value, c.event.Value);
    EXPECT_EQ(back.Index, c.event.Index);
    EXPECT_STREQ(back.Text, c.event.Text);
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, TraceEventPacking, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TraceEventPacking, NullTimeReadsBackAsNullDateAtMidnight)
{
    const sTraceEvent event = MakeEvent(QDateTime(), EventLogger::Event, 1, 2, "n");
    cVNNetMessage message(event.PackVNNetMessageLength());
    event.PackVNNetMessage(message, 0);
    sTraceEvent back;
    back.UnpackVNNetMessage(message, 0);
    EXPECT_TRUE(back.DateTime.date().isNull());
    EXPECT_EQ(back.DateTime.time(), QTime(0, 0));
}

TEST(TraceEventPacking, RecordsPackedOneBehindTheOtherReadBackByChaining)
{
    const std::vector<sTraceEvent> events = {
        MakeEvent(kExampleTime, EventLogger::Notification, -1, 0, "first"),
        MakeEvent(kExampleTime.addSecs(1), EventLogger::ErrorEvent, -1, 1, ""),
        MakeEvent(kExampleTime.addDays(-400), EventLogger::ExplicitErrorEvent, 5, 2, "third one"),
    };
    int total = 0;
    for (const sTraceEvent& event : events)
        total += event.PackVNNetMessageLength();
    // Braces are needed: with parentheses, message(UWORD(total)) would declare a function. The
    // size is 29 + 24 + 33 = 86 bytes.
    cVNNetMessage message{UWORD(total)};
    UWORD position = 0;
    for (const sTraceEvent& event : events)
        position = event.PackVNNetMessage(message, position);
    ASSERT_EQ(position, total);

    position = 0;
    for (const sTraceEvent& event : events) {
        sTraceEvent back;
        position = back.UnpackVNNetMessage(message, position);
        EXPECT_EQ(back.DateTime, event.DateTime);
        EXPECT_STREQ(back.Text, event.Text);
        EXPECT_EQ(back.Index, event.Index);
    }
    EXPECT_EQ(position, total);
}

TEST(TraceEventPacking, PackingIntoAMessageWithoutRoomWritesNothing)
{
    const sTraceEvent event = MakeEvent(kExampleTime, EventLogger::Event, -1, 0, "abc");
    // The record needs 24 + 3 = 27 bytes but only 26 remain behind position 4, so it misses by a
    // single byte.
    cVNNetMessage message(30);
    std::memset(message.GetDataBuffer(), 0xEE, message.GetLength());
    vntest::cRecordingEventLogger logger;
    EXPECT_EQ(event.PackVNNetMessage(message, 4), 0);
    EXPECT_EQ(Payload(message, 0, 30), Bytes(30, 0xEE));
    EXPECT_TRUE(logger.Contains(QStringLiteral("No room for an event record")));
}

// A record header as a peer might write it; the text bytes follow separately.
Bytes Header(qint64 julianDay, ULONG milliseconds, UWORD textLength)
{
    Bytes header;
    // The day goes low byte first, unlike the fields after it.
    for (int i = 0; i < 8; ++i)
        header.push_back(UBYTE(quint64(julianDay) >> (8 * i)));
    for (int shift : {24, 16, 8, 0})
        header.push_back(UBYTE(milliseconds >> shift));
    // Level 3, value 9 and index 11, which the accepted cases expect back.
    header.insert(header.end(), {0x03, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x0B});
    header.push_back(UBYTE(textLength >> 8));
    header.push_back(UBYTE(textLength));
    return header;
}

struct sUnpackCase
{
    const char* name;
    Bytes payload; // the whole message payload; the record starts at `start`
    UWORD start;
    UWORD expectedEnd; // 0: rejected
    int expectedTextLength;
    bool dateIsNull;
    bool timeIsValid;
};

void PrintTo(const sUnpackCase& c, std::ostream* os)
{
    *os << c.name;
}

const qint64 kDay = 2461385;

// An accepted case ends at start + 23 + text length + 1, so 600 characters end at 624 although
// only 511 are kept. A length of 0xFFFF needs 65559 bytes, which a 16-bit sum would wrap to 23 and
// let pass. HeaderOnlyWithoutNul is one byte short, and StartBehindTheMessage leaves 4 of 24
// bytes. A day outside QDate's range is no reason to refuse: the date turns null while the time
// stays valid.
const sUnpackCase kUnpackCases[] = {
    {"LongTextIsCutButSkippedWhole", Concat({Header(kDay, 5, 600), Bytes(600, 'x'), Bytes{0}}), 0, 624, 511, false,
     true},
    {"AtAnOffset", Concat({Bytes(5, 0), Header(kDay, 5, 2), Bytes{'h', 'i', 0}}), 5, 5 + 26, 2, false, true},
    {"DayOutOfRangeGivesNullDate", Concat({Header(std::numeric_limits<qint64>::max(), 0, 0), Bytes{0}}), 0, 24, 0, true,
     true},
    {"EmptyMessage", Bytes{}, 0, 0, 0, true, false},
    {"ShorterThanAHeader", Bytes(22, 0), 0, 0, 0, true, false},
    {"HeaderOnlyWithoutNul", Header(kDay, 5, 0), 0, 0, 0, true, false},
    {"TextLongerThanTheMessage", Concat({Header(kDay, 5, 100), Bytes(50, 'y')}), 0, 0, 0, true, false},
    {"TextLengthAtMaximum", Concat({Header(kDay, 5, 0xFFFF), Bytes(40, 'y')}), 0, 0, 0, true, false},
    {"StartBehindTheMessage", Concat({Header(kDay, 5, 0), Bytes{0}}), 20, 0, 0, true, false},
};

class TraceEventUnpacking : public ::testing::TestWithParam<sUnpackCase>
{
};

TEST_P(TraceEventUnpacking, ReadsOnlyWhatTheMessageHolds)
{
    const sUnpackCase& c = GetParam();
    // Sized exactly, so that AddressSanitizer catches any read past the payload.
    cVNNetMessage message(UWORD(c.payload.size()));
    // memcpy must not get the null pointer that data() may return for an empty vector.
    if (!c.payload.empty())
        std::memcpy(message.GetDataBuffer(), c.payload.data(), c.payload.size());

    vntest::cRecordingEventLogger logger;
    // Filled beforehand, so that a refusal has to clear the event and not merely leave it alone.
    sTraceEvent event = MakeEvent(kExampleTime, EventLogger::Event, 1, 1, "before");
    EXPECT_EQ(event.UnpackVNNetMessage(message, c.start), c.expectedEnd);
    EXPECT_EQ(int(std::strlen(event.Text)), c.expectedTextLength);
    EXPECT_EQ(event.DateTime.date().isNull(), c.dateIsNull);
    EXPECT_EQ(event.DateTime.time().isValid(), c.timeIsValid);
    if (c.expectedEnd == 0) {
        EXPECT_EQ(event.Index, 0) << "a rejected record is a default one";
        EXPECT_TRUE(logger.Contains(QStringLiteral("does not fit")));
    } else {
        EXPECT_EQ(event.Level, EventLogger::Event);
        EXPECT_EQ(event.Value, 9);
        EXPECT_EQ(event.Index, 11);
        // Cutting a long text and dropping an impossible day both pass without a report.
        EXPECT_TRUE(logger.Reports().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TraceEventUnpacking, ::testing::ValuesIn(kUnpackCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TraceEvent, DefaultAndReportedRecords)
{
    const sTraceEvent empty;
    EXPECT_TRUE(empty.DateTime.isNull());
    EXPECT_STREQ(empty.Text, "");
    EXPECT_EQ(empty.Level, EventLogger::History);
    EXPECT_EQ(empty.Value, 0);
    EXPECT_EQ(empty.Index, 0);

    const std::string longText(600, 'q');
    // The constructor stamps the current time, so clock readings on both sides bracket it.
    const QDateTime before = QDateTime::currentDateTime();
    const sTraceEvent reported(longText.c_str(), EventLogger::ErrorEvent, -1);
    EXPECT_EQ(std::string(reported.Text), longText.substr(0, 511));
    EXPECT_EQ(reported.PackVNNetMessageLength(), 511 + 24);
    EXPECT_GE(reported.DateTime, before);
    EXPECT_LE(reported.DateTime, QDateTime::currentDateTime());
    EXPECT_EQ(reported.Value, -1);
}

} // namespace

} // namespace TraceEventTest
