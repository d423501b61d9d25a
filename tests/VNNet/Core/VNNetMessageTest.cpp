/*
 * Checks the byte-level contract of cVNNetMessage: what its buffer, length, capacity and read
 * position become after each kind of call, and how the method number ranges are classified. Most
 * tests build a message through MessageOf or a sized constructor, act on it, and compare the bytes
 * within its length through Payload. Length and capacity are asserted separately, because bytes
 * between the two belong to the buffer but not to the message. Tests that provoke rejected calls
 * start a trace capture first and count the reports once it is stopped. The table-driven
 * VNNetMessageExtend cases cover buffer growth.
 */
#include "VNNet/Core/VNNetMessage.h"

#include "tests/support/TestSupport.h"

#include <QtCore/QString>

#include <gtest/gtest.h>

#include <climits>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Copies GetLength() bytes rather than GetCapacity(), so spare room behind the payload never
// enters a comparison. A message without a buffer has length 0 and gives an empty vector.
std::vector<UBYTE> Payload(const cVNNetMessage& message)
{
    const UBYTE* data = message.GetDataBuffer();
    return std::vector<UBYTE>(data, data + message.GetLength());
}

// Builds by one append onto an empty message, which leaves capacity equal to length. Tests that
// need spare room behind the payload add it afterwards with SetMinCapacity. The cast to UWORD
// limits the input to 65535 bytes.
cVNNetMessage MessageOf(const std::vector<UBYTE>& bytes)
{
    cVNNetMessage message;
    message.AppendDataBufferUBYTES(bytes.data(), UWORD(bytes.size()));
    return message;
}

TEST(VNNetMessage, DefaultHeaderAndNoBuffer)
{
    cVNNetMessage message;
    EXPECT_EQ(message.GetConnectionId(), 0xFFFF);
    EXPECT_EQ(message.GetDestination(), 0xFFFF);
    EXPECT_EQ(message.GetSource(), 0xFFFF);
    EXPECT_EQ(message.GetMethod(), M_INVALID_MESSAGE);
    EXPECT_EQ(message.GetLength(), 0);
    EXPECT_EQ(message.GetCapacity(), 0);
    EXPECT_EQ(message.GetDataBuffer(), nullptr);
}

TEST(VNNetMessage, CopyHasExactCapacityAndFreshReadPosition)
{
    // The sized constructor sets length as well as capacity to 8. Cutting the length to 3 makes
    // the two differ, so the copy's capacity of 3 shows that it is sized from the length.
    cVNNetMessage original(8);
    original.SetLength(3);
    // The setters take the value first and the offset second: 1 goes to offset 0, then 0x0203
    // fills offsets 1 and 2 as 2, 3.
    original.SetDataBufferUBYTE(1, 0);
    original.SetDataBufferUWORD(0x0203, 1);
    original.SetConnectionId(4);
    original.SetDestination(5);
    original.SetSource(6);
    original.SetMethod(4097);
    // Moves the original's read position off 0; otherwise the copy's position of 0 would prove
    // nothing.
    original.ReadDataBufferUBYTE();

    cVNNetMessage copy(original);
    EXPECT_EQ(copy.GetCapacity(), 3);
    EXPECT_EQ(copy.GetReadPosition(), 0);
    EXPECT_EQ(Payload(copy), (std::vector<UBYTE>{1, 2, 3}));
    EXPECT_EQ(copy.GetConnectionId(), 4);
    EXPECT_EQ(copy.GetDestination(), 5);
    EXPECT_EQ(copy.GetSource(), 6);
    EXPECT_EQ(copy.GetMethod(), 4097);
}

TEST(VNNetMessage, AssignmentKeepsLargerBufferAndReadPosition)
{
    cVNNetMessage target(10);
    target.SetReadPosition(4);
    // Kept to show that assigning a message that fits reuses the same allocation instead of making
    // an equal one.
    UBYTE* oldBuffer = target.GetDataBuffer();

    cVNNetMessage small = MessageOf({9, 8});
    small.SetMethod(7);
    target = small;
    EXPECT_EQ(target.GetDataBuffer(), oldBuffer);
    EXPECT_EQ(target.GetCapacity(), 10);
    EXPECT_EQ(target.GetLength(), 2);
    // The position stays at 4 although the new payload has 2 bytes, so code that reuses a message
    // by assignment must reset the position before it reads.
    EXPECT_EQ(target.GetReadPosition(), 4);
    EXPECT_EQ(target.GetMethod(), 7);

    // Twenty bytes exceed the target's capacity of 10, which forces the other path: the buffer has
    // to grow.
    cVNNetMessage large(20);
    target = large;
    EXPECT_EQ(target.GetCapacity(), 20);
    EXPECT_EQ(target.GetLength(), 20);

    cVNNetMessage& alias = target; // through a reference, as a self-assignment happens in code
    target = alias;                // self-assignment leaves it whole
    EXPECT_EQ(target.GetLength(), 20);
}

TEST(VNNetMessage, OverrideDataBufferAdoptsBuffer)
{
    cVNNetMessage message(4);
    message.SetReadPosition(2);
    // Allocated with new[] and not deleted here, since the message takes the array over. The
    // pointer comparison below shows that it is adopted, not copied.
    auto* buffer = new UBYTE[3]{0xAA, 0xBB, 0xCC};
    message.OverrideDataBuffer(buffer, 3, true);
    EXPECT_EQ(message.GetDataBuffer(), buffer);
    EXPECT_EQ(message.GetLength(), 3);
    EXPECT_EQ(message.GetCapacity(), 3);
    EXPECT_EQ(message.GetReadPosition(), 0);
    EXPECT_EQ(message.ReadDataBufferUWORD(), 0xAABB);
}

TEST(VNNetMessage, AppendedValuesAreBigEndianAndReadBack)
{
    cVNNetMessage message;
    message.AppendDataBufferUBYTE(0x01);
    message.AppendDataBufferSBYTE(-2);
    message.AppendDataBufferUWORD(0x1234);
    message.AppendDataBufferSWORD(-2);
    message.AppendDataBufferULONG(0x89ABCDEF);
    message.AppendDataBufferSLONG(-3);
    message.AppendDataBufferString("ab");
    const UBYTE raw[] = {7, 8};
    message.AppendDataBufferUBYTES(raw, 2);

    // Multi-byte values go out high byte first and negatives in two's complement: -2 is FE as one
    // byte and FF FE as two, -3 is FF FF FF FD. The text carries its NUL, so "ab" takes three
    // bytes and the whole payload 19.
    EXPECT_EQ(Payload(message), (std::vector<UBYTE>{0x01, 0xFE, 0x12, 0x34, 0xFF, 0xFE, 0x89, 0xAB, 0xCD, 0xEF, 0xFF,
                                                    0xFF, 0xFF, 0xFD, 'a', 'b', 0, 7, 8}));
    EXPECT_EQ(message.GetCapacity(), message.GetLength()) << "appends grow to exactly the new length";

    // Reads must follow the order of the appends, because the payload holds no type marks. After
    // one, one and two bytes the position is 4.
    EXPECT_EQ(message.ReadDataBufferUBYTE(), 0x01);
    EXPECT_EQ(message.ReadDataBufferSBYTE(), -2);
    EXPECT_EQ(message.ReadDataBufferUWORD(), 0x1234);
    EXPECT_EQ(message.GetReadPosition(), 4);
    EXPECT_EQ(message.ReadDataBufferSWORD(), -2);
    EXPECT_EQ(message.ReadDataBufferULONG(), 0x89ABCDEFu);
    EXPECT_EQ(message.ReadDataBufferSLONG(), -3);
    EXPECT_STREQ(message.ReadDataBufferString(), "ab");
    EXPECT_EQ(message.ReadDataBufferUBYTE(), 7);
    EXPECT_EQ(message.RemainingReadLength(), 1);
}

TEST(VNNetMessage, IndexedAccessorsSignExtend)
{
    // The four writes fill the 8 bytes without overlap: offset 0, 1 to 2, 3 to 6, and 7. Offset 3
    // also shows that a four-byte value needs no alignment.
    cVNNetMessage message(8);
    message.SetDataBufferSBYTE(-1, 0);
    message.SetDataBufferSWORD(-300, 1);
    message.SetDataBufferSLONG(-70000, 3);
    message.SetDataBufferUBYTE(0x80, 7);
    EXPECT_EQ(message.GetDataBufferSBYTE(0), -1);
    EXPECT_EQ(message.GetDataBufferUBYTE(0), 0xFF);
    EXPECT_EQ(message.GetDataBufferSWORD(1), -300);
    // 65536 - 300 is 65236, or 0xFED4: the same two bytes read unsigned.
    EXPECT_EQ(message.GetDataBufferUWORD(1), 0xFED4);
    EXPECT_EQ(message.GetDataBufferSLONG(3), -70000);
    EXPECT_EQ(message.GetDataBufferSBYTE(7), -128);
    // Access by offset leaves the read position alone; just the Read calls move it.
    EXPECT_EQ(message.GetReadPosition(), 0);
}

TEST(VNNetMessage, QStringTakesUtf8UpToFirstNul)
{
    const QString text = QStringLiteral("Caf\u00E9\u00FC"); // five characters, two of them two bytes
    // Lengths count UTF-8 bytes plus the NUL: three single bytes, two pairs and the terminator
    // make 8. A null string still needs 1, and "ab\0cd" is cut at its inner NUL to 2 + 1 = 3.
    EXPECT_EQ(cVNNetMessage::GetQStringLength(text), 8);
    EXPECT_EQ(cVNNetMessage::GetQStringLength(QString()), 1);
    EXPECT_EQ(cVNNetMessage::GetQStringLength(QString::fromLatin1("ab\0cd", 5)), 3);

    cVNNetMessage message;
    message.AppendDataBufferQString(text);
    EXPECT_EQ(message.GetLength(), 8);
    EXPECT_EQ(message.ReadDataBufferQString(), text);

    cVNNetMessage indexed(10);
    // The 8 bytes fill offsets 2 to 9, so the terminator lands on the last byte of the payload.
    indexed.SetDataBufferQString(text, 2);
    EXPECT_EQ(indexed.GetDataBufferUBYTE(9), 0);
    indexed.SetReadPosition(2);
    EXPECT_EQ(indexed.ReadDataBufferQString(), text);
}

TEST(VNNetMessage, AppendStopsAtMaximumLength)
{
    cVNNetMessage message(65534);
    message.AppendDataBufferUBYTE(1);
    EXPECT_EQ(message.GetLength(), 65535);

    // Capture starts after the append that reaches 65535, so the count covers the refused calls
    // alone: one byte, two bytes and the request for 1. A request for 0 still fits and reports
    // nothing.
    vntest::cRecordingEventLogger logger;
    vntest::cTraceCapture capture;
    message.AppendDataBufferUBYTE(2);
    message.AppendDataBufferUWORD(3);
    EXPECT_FALSE(message.SetMinAppendCapacity(1));
    EXPECT_TRUE(message.SetMinAppendCapacity(0));
    const QString out = capture.Stop();
    EXPECT_EQ(message.GetLength(), 65535);
    EXPECT_EQ(out.count("ERROR: cVNNetMessage::SetMinAppendCapacity exceeded maximum length for single message"), 3);
}

// A text past the limit never fits, whatever the message already holds: reported, and no
// buffer is made for it (an empty message used to grow to 65535 bytes and report nothing).
TEST(VNNetMessage, TextLongerThanTheLimitIsReportedAndAllocatesNothing)
{
    // Sizes must be checked before they are narrowed: in 16 bits, 70000 would become 4464 and seem
    // to fit, and 65536 would become 0.
    const std::string longText(70000, 'a');
    const QString longQString(70000, QLatin1Char('b'));
    const std::string justTooLong(cVNNetMessage::kMaxLength, 'c'); // its NUL makes 65536
    vntest::cRecordingEventLogger logger;
    vntest::cTraceCapture capture;
    cVNNetMessage empty;
    empty.AppendDataBufferString(longText.c_str());
    empty.AppendDataBufferQString(longQString);
    empty.AppendDataBufferString(justTooLong.c_str());
    cVNNetMessage holding = MessageOf({1, 2});
    holding.AppendDataBufferString(longText.c_str());
    const QString out = capture.Stop();

    EXPECT_EQ(empty.GetLength(), 0);
    EXPECT_EQ(empty.GetCapacity(), 0) << "nothing allocated";
    EXPECT_EQ(empty.GetDataBuffer(), nullptr);
    EXPECT_EQ(Payload(holding), (std::vector<UBYTE>{1, 2}));
    EXPECT_EQ(holding.GetCapacity(), 2);
    // Three refusals on the empty message and one on the message that already holds two bytes.
    EXPECT_EQ(out.count("ERROR: cVNNetMessage::SetMinAppendCapacity exceeded maximum length for single message"), 4);

    cVNNetMessage largest;
    largest.AppendDataBufferString(std::string(cVNNetMessage::kMaxLength - 1, 'd').c_str());
    EXPECT_EQ(largest.GetLength(), cVNNetMessage::kMaxLength) << "the longest text that fits still does";
}

// Offsets come from peers' payloads: one near INT_MAX must not wrap the bounds check.
TEST(VNNetMessage, OffsetsNearTheTopOfIntNeverPassTheBoundsCheck)
{
    cVNNetMessage message = MessageOf({0x11, 0x22, 0x33, 0x44, 'x', 0});
    // Puts allocated room behind the 6-byte payload, so the checks have to use the length and not
    // the capacity.
    message.SetMinCapacity(64);
    // Adding the access size to the first three overflows int for one-, two- and four-byte
    // accesses respectively. With -4, a four-byte access ends at 0, which would pass a check of
    // the end alone.
    const int offsets[] = {INT_MAX, INT_MAX - 1, INT_MAX - 3, INT_MIN, -4};
    vntest::cRecordingEventLogger logger;
    vntest::cTraceCapture capture;
    for (const int offset : offsets) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(message.GetDataBufferUBYTE(offset), 0);
        EXPECT_EQ(message.GetDataBufferUWORD(offset), 0);
        EXPECT_EQ(message.GetDataBufferULONG(offset), 0u);
        EXPECT_EQ(message.GetDataBufferSLONG(offset), 0);
        EXPECT_STREQ(message.GetDataBufferString(offset), "");
        message.SetDataBufferUBYTE(0xFF, offset);
        message.SetDataBufferUWORD(0xFFFF, offset);
        message.SetDataBufferULONG(0xFFFFFFFF, offset);
        message.SetDataBufferString("z", offset);
    }
    const QString out = capture.Stop();
    EXPECT_EQ(Payload(message), (std::vector<UBYTE>{0x11, 0x22, 0x33, 0x44, 'x', 0}));
    // Four setters per offset over five offsets give 20 reports, one for each dropped write.
    EXPECT_EQ(out.count("ERROR: cVNNetMessage: write of"), 4 * int(std::size(offsets)));
    EXPECT_EQ(message.GetDataBufferULONG(0), 0x11223344u) << "in-range reads still work";
    EXPECT_EQ(message.GetDataBufferUWORD(2), 0x3344);
}

// One row of the growth table: a message of the given capacity and length is extended to extendTo
// and must end with expectedCapacity.
struct sExtendCase
{
    UWORD capacity;
    UWORD length;
    UWORD extendTo;
    UWORD expectedCapacity;
};

// GoogleTest finds this overload by argument-dependent lookup and prints a failing row with it
// instead of its raw bytes.
void PrintTo(const sExtendCase& c, std::ostream* os)
{
    *os << "capacity " << c.capacity << " extend to " << c.extendTo;
}

class VNNetMessageExtend : public ::testing::TestWithParam<sExtendCase>
{
};

// When extendTo exceeds the capacity, the new capacity is the larger of extendTo and the old
// capacity plus 32, or plus a quarter above 127, cut to 65535. From 256, 300 gives 256 + 64 = 320,
// while 1000 is taken as it is. From 60000 the sum of 75000 is cut.
TEST_P(VNNetMessageExtend, GrowsByTheAmortisedRule)
{
    const sExtendCase c = GetParam();
    cVNNetMessage message(c.capacity);
    message.SetLength(c.length);
    for (UWORD i = 0; i < c.length; ++i)
        message.SetDataBufferUBYTE(UBYTE(i), i);

    // Extending to 0 returns false, yet it still empties the message and keeps its buffer.
    EXPECT_EQ(message.ExtendLength(c.extendTo), c.extendTo != 0);
    EXPECT_EQ(message.GetCapacity(), c.expectedCapacity);
    EXPECT_EQ(message.GetLength(), c.extendTo);
    // Compares the bytes present both before and after; the content of bytes gained by growth is
    // not pinned down.
    for (UWORD i = 0; i < std::min(c.length, c.extendTo); ++i)
        ASSERT_EQ(message.GetDataBufferUBYTE(i), UBYTE(i)) << "payload kept at " << i;
}

INSTANTIATE_TEST_SUITE_P(Table, VNNetMessageExtend,
                         ::testing::Values(sExtendCase{0, 0, 10, 32},       // small: plus 32
                                           sExtendCase{100, 100, 140, 140}, // plus 32 still short: raised to n
                                           sExtendCase{127, 127, 150, 159}, // 127 is still "small"
                                           sExtendCase{128, 128, 129, 160}, // above 127: plus a quarter
                                           sExtendCase{256, 256, 300, 320}, //
                                           sExtendCase{256, 256, 1000, 1000},
                                           sExtendCase{60000, 60000, 60001, 65535}, // cut to the limit
                                           sExtendCase{64, 64, 10, 64},             // shrinking keeps the buffer
                                           sExtendCase{64, 64, 0, 64}));

TEST(VNNetMessage, SetLengthAndMinCapacity)
{
    cVNNetMessage message(4);
    // SetLength grows to exactly 10, whereas ExtendLength would take a capacity of 4 to 36.
    message.SetLength(10);
    EXPECT_EQ(message.GetCapacity(), 10);
    message.SetDataBufferUWORD(0xBEEF, 0);
    UBYTE* buffer = message.GetDataBuffer();
    EXPECT_EQ(message.SetLength(2), 2);
    EXPECT_EQ(message.GetDataBuffer(), buffer);
    EXPECT_EQ(message.GetDataBufferUWORD(0), 0xBEEF);

    message.SetMinCapacity(40);
    EXPECT_EQ(message.GetCapacity(), 40);
    EXPECT_EQ(message.GetLength(), 2);
    EXPECT_EQ(message.GetDataBufferUWORD(0), 0xBEEF) << "SetMinCapacity keeps the payload";
    message.SetMinCapacity(8);
    EXPECT_EQ(message.GetCapacity(), 40);
}

// Payloads come from the network: nothing may be read or written outside them.
TEST(VNNetMessage, ReadsPastThePayloadReturnZeroAndStopAtTheEnd)
{
    cVNNetMessage message = MessageOf({0x12, 0x34, 0x56});
    message.ResetReadPosition();
    EXPECT_EQ(message.ReadDataBufferUWORD(), 0x1234);
    // The failed read also moves the position to the end, so the leftover 0x56 is not handed to
    // the next read as if it were a new field.
    EXPECT_EQ(message.ReadDataBufferUWORD(), 0) << "one byte left: no two-byte read";
    EXPECT_EQ(message.GetReadPosition(), 3);
    EXPECT_EQ(message.ReadDataBufferUBYTE(), 0);
    EXPECT_EQ(message.ReadDataBufferULONG(), 0u);

    EXPECT_EQ(message.GetDataBufferUBYTE(3), 0);
    EXPECT_EQ(message.GetDataBufferUWORD(2), 0);
    EXPECT_EQ(message.GetDataBufferULONG(0), 0u);
    EXPECT_EQ(message.GetDataBufferUBYTE(-1), 0);
    // 65534 + 4 is 65538, which would wrap to 2 in 16-bit arithmetic and look in range.
    EXPECT_EQ(message.GetDataBufferULONG(65534), 0u);

    cVNNetMessage empty;
    EXPECT_EQ(empty.ReadDataBufferSLONG(), 0);
    EXPECT_STREQ(empty.ReadDataBufferString(), "");
    EXPECT_TRUE(empty.ReadDataBufferQString().isEmpty());
}

TEST(VNNetMessage, TextWithoutTerminatorInPayloadReadsEmpty)
{
    // Bytes after the length are stale buffer contents and must not end a text.
    cVNNetMessage message = MessageOf({'a', 'b', 0, 'c', 'd'});
    message.SetMinCapacity(16);
    EXPECT_STREQ(message.GetDataBufferString(0), "ab");
    EXPECT_STREQ(message.GetDataBufferString(3), "");
    EXPECT_STREQ(message.GetDataBufferString(5), "");

    EXPECT_STREQ(message.ReadDataBufferString(), "ab");
    // With no NUL before the end of the payload, the read gives an empty text and uses up the
    // remaining bytes, so the position is 5 and not 3.
    EXPECT_STREQ(message.ReadDataBufferString(), "");
    EXPECT_EQ(message.GetReadPosition(), 5);

    cVNNetMessage unterminated = MessageOf({'x', 'y'});
    EXPECT_TRUE(unterminated.ReadDataBufferQString().isNull());
    EXPECT_EQ(unterminated.GetReadPosition(), 2);
}

TEST(VNNetMessage, WritesOutsideThePayloadAreReportedAndDropped)
{
    cVNNetMessage message(4);
    for (int i = 0; i < 4; ++i)
        message.SetDataBufferUBYTE(0x11, i);
    // The writes below would still land inside the allocation; the length of 4 is what has to stop
    // them.
    message.SetMinCapacity(32);

    vntest::cRecordingEventLogger logger;
    vntest::cTraceCapture capture;
    message.SetDataBufferUWORD(0xFFFF, 3);
    message.SetDataBufferULONG(0xFFFFFFFF, 1);
    message.SetDataBufferUBYTE(0xFF, -1);
    // Four characters fit, but the NUL makes five bytes. The write is dropped whole, not cut
    // short.
    message.SetDataBufferString("abcd", 0);
    message.SetDataBufferQString(QStringLiteral("abcd"), 0);
    const QString out = capture.Stop();

    EXPECT_EQ(Payload(message), (std::vector<UBYTE>{0x11, 0x11, 0x11, 0x11}));
    EXPECT_EQ(out.count("ERROR: cVNNetMessage: write of"), 5);
}

struct sMethodCase
{
    UWORD method;
    const char* name;
};

TEST(VNNetMessage, MethodRanges)
{
    // The rows sit on both sides of each boundary: named base methods end at 22, unnamed ones run
    // to 255, commands from 256 to 4095, and parameters from 4096 up.
    const sMethodCase cases[] = {
        {0, "M_INVALID_MESSAGE"},
        {1, "M_REG_TICK"},
        {16, "M_REG_TOCK"},
        {22, "M_REG_DO_WORK"},
        {23, "unspecified base method"},
        {255, "unspecified base method"},
        {256, "NON_PARAMETER_BASE method"},
        {4095, "NON_PARAMETER_BASE method"},
        {4096, "PARAMETER_BASE method"},
        {65535, "PARAMETER_BASE method"},
    };
    for (const sMethodCase& c : cases)
        EXPECT_STREQ(VNNetMethodName(c.method), c.name) << c.method;

    EXPECT_TRUE(IsParameterMethod(4096));
    // Index and number count from the start of their range, so 4096 and 256 both map to 0.
    EXPECT_EQ(ParameterIndex(4096), 0);
    EXPECT_TRUE(IsCommandMethod(256));
    EXPECT_EQ(CommandNumber(256), 0);
    EXPECT_FALSE(IsCommandMethod(23));
    EXPECT_FALSE(IsParameterMethod(4095));
}

} // namespace
