/*
 * Checks how messages become framed bytes and how a received byte stream becomes messages again,
 * in whatever chunks it arrives. Expected frames are sDelivered values; FrameOf builds their
 * bytes, cRecordingConnection takes those bytes through MessageReceived and records each frame
 * handed on, and the tests compare the recorded list with the original values. A net frame is
 * 0xF0, five 16-bit words (connection id, destination, source, method, length), the payload and
 * 0xF7; a utility frame is 0xE0, a 16-bit length, the payload and 0xE7. The later tests damage
 * such streams and check what still arrives, is reported and is skipped.
 */
#include "VNNet/Core/ConnectionBase.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<UBYTE>;
using vntest::cRecordingEventLogger;
using vntest::cTraceCapture;

// One delivered frame, net or utility, as the connection saw it.
struct sDelivered
{
    bool net = true;
    UWORD connectionId = 0;
    UWORD destination = 0;
    UWORD source = 0;
    UWORD method = 0;
    Bytes payload;

    // Compares the header words of utility frames too, which works because Util fills them with
    // zeros.
    bool operator==(const sDelivered& o) const
    {
        return net == o.net && connectionId == o.connectionId && destination == o.destination && source == o.source &&
               method == o.method && payload == o.payload;
    }
};

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of sDelivered.
void PrintTo(const sDelivered& d, std::ostream* os)
{
    *os << (d.net ? "net{" : "util{");
    if (d.net)
        *os << d.connectionId << ',' << d.destination << ',' << d.source << ',' << d.method << ", ";
    *os << d.payload.size() << " bytes}";
}

sDelivered Net(UWORD connectionId, UWORD destination, UWORD source, UWORD method, Bytes payload)
{
    return {true, connectionId, destination, source, method, std::move(payload)};
}

sDelivered Util(Bytes payload)
{
    return {false, 0, 0, 0, 0, std::move(payload)};
}

cVNNetMessage MessageOf(const sDelivered& d)
{
    cVNNetMessage message;
    message.SetConnectionId(d.connectionId);
    message.SetDestination(d.destination);
    message.SetSource(d.source);
    message.SetMethod(d.method);
    message.SetLength(UWORD(d.payload.size()));
    if (!d.payload.empty())
        std::copy(d.payload.begin(), d.payload.end(), message.GetDataBuffer());
    return message;
}

// Gives the bytes the builder under test makes: payload plus 12 for a net frame, payload plus 4
// for a utility one. A refused frame comes back null and becomes an empty vector, so it would
// simply be absent from a stream built with Concat.
Bytes FrameOf(const sDelivered& d)
{
    ULONG length = 0;
    std::unique_ptr<UBYTE[]> frame = d.net
                                         ? nWireFrame::NewNetFrame(MessageOf(d), length)
                                         : nWireFrame::NewUtilFrame(d.payload.data(), UWORD(d.payload.size()), length);
    return frame ? Bytes(frame.get(), frame.get() + length) : Bytes();
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

/// Records every frame the state machine hands on, in order.
class cRecordingConnection : public cConnectionBase
{
public:
    // The id is the connection's own and shows up in its error reports. It does not filter what
    // arrives: frames carrying other ids, such as kWorked with 1, are delivered to connection 7
    // just the same.
    explicit cRecordingConnection(UWORD connectionId = 7) { SetConnectionId(connectionId); }

    bool SendMessage(const cVNNetMessage&) override { return false; }
    bool SendMessage(const UBYTE*, UWORD) override { return false; }
    void VNNetMessageReceived(cVNNetMessage& message) override
    {
        // The payload is copied because the connection uses the same buffer again for later
        // frames; the pointer kept below serves only to compare addresses.
        const UBYTE* data = message.GetDataBuffer();
        mDelivered.push_back(Net(message.GetConnectionId(), message.GetDestination(), message.GetSource(),
                                 message.GetMethod(), Bytes(data, data + message.GetLength())));
        mLastNetBuffer = message.GetDataBuffer();
    }
    void UtilMessageReceived(UBYTE*, UWORD) override { ++mUtilPassedOn; }
    // Utility payloads are recorded here, in place of the base class's own handling. The pointer
    // must be non-null even for an empty payload. ASSERT_NE returns from the function on failure,
    // which GoogleTest allows only in one returning void.
    void CheckDisconnectMessage(UBYTE* payload, UWORD length) override
    {
        ASSERT_NE(payload, nullptr);
        mDelivered.push_back(Util(Bytes(payload, payload + length)));
        mLastUtilBuffer = payload;
    }

    void Feed(const Bytes& bytes) { MessageReceived(bytes.data(), unsigned(bytes.size())); }

    std::vector<sDelivered> mDelivered;
    const UBYTE* mLastNetBuffer = nullptr;
    const UBYTE* mLastUtilBuffer = nullptr;
    int mUtilPassedOn = 0;
};

// Frames used across the tests; their header bytes hold no start byte, so a damaged copy
// resynchronises where the tables say.
const sDelivered kWorked = Net(1, 0x0012, 0x0034, 0x1000, {0xAB});
const sDelivered kEmptyNet = Net(1, 0x0012, 0x0034, 4097, {});
const sDelivered kLonger = Net(0x0203, 0x0405, 0x0607, 0x8101, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
const sDelivered kBye = Util({'B', 'Y', 'E'});
const sDelivered kEmptyUtil = Util({});

// --- Frame bytes -------------------------------------------------------------------------

struct sFrameCase
{
    const char* name;
    sDelivered frame;
    Bytes bytes;
};

void PrintTo(const sFrameCase& c, std::ostream* os)
{
    *os << c.name;
}

// The bytes are written out by hand, so builder and receiver are each held to the format and not
// merely to each other. In Worked, 0x10 0x00 is the method, 0x00 0x01 the length and 0xAB the
// payload. WordsHighByteFirst has a payload of 0xE0, 0xF0 and 0xF7: start and end bytes inside a
// payload are plain data, since the length alone says where the end byte belongs.
const sFrameCase kFrameCases[] = {
    {"Worked", kWorked, {0xF0, 0x00, 0x01, 0x00, 0x12, 0x00, 0x34, 0x10, 0x00, 0x00, 0x01, 0xAB, 0xF7}},
    {"EmptyPayloadMethod4097", kEmptyNet, {0xF0, 0x00, 0x01, 0x00, 0x12, 0x00, 0x34, 0x10, 0x01, 0x00, 0x00, 0xF7}},
    {"WordsHighByteFirst",
     Net(0xFFFF, 0xABCD, 0x0102, 0x8000, {0xE0, 0xF0, 0xF7}),
     {0xF0, 0xFF, 0xFF, 0xAB, 0xCD, 0x01, 0x02, 0x80, 0x00, 0x00, 0x03, 0xE0, 0xF0, 0xF7, 0xF7}},
    {"EmptyUtility", kEmptyUtil, {0xE0, 0x00, 0x00, 0xE7}},
    {"Bye", kBye, {0xE0, 0x00, 0x03, 0x42, 0x59, 0x45, 0xE7}},
    {"Heartbeat", Util({0x03}), {0xE0, 0x00, 0x01, 0x03, 0xE7}},
};

class FrameBytes : public ::testing::TestWithParam<sFrameCase>
{
};

TEST_P(FrameBytes, BuildExactlyAndReceiveBack)
{
    const sFrameCase& c = GetParam();
    EXPECT_EQ(FrameOf(c.frame), c.bytes);

    cRecordingConnection connection;
    if (c.frame.net) {
        EXPECT_EQ(connection.PackageMessage(MessageOf(c.frame)), c.bytes.size());
        EXPECT_EQ(Bytes(connection.GetTransmitBuffer(), connection.GetTransmitBuffer() + c.bytes.size()), c.bytes);
    }
    connection.Feed(c.bytes);
    ASSERT_EQ(connection.mDelivered.size(), 1u);
    EXPECT_EQ(connection.mDelivered[0], c.frame);
    // This count takes in net frames only, so a delivered utility frame leaves it at 0.
    EXPECT_EQ(connection.GetReceivedFrameCount(), c.frame.net ? 1u : 0u);
    EXPECT_EQ(connection.GetSkippedByteCount(), 0);
    EXPECT_EQ(connection.GetReceivingMessageType(), nWireFrame::RECEIVING_NONE);
}

INSTANTIATE_TEST_SUITE_P(Table, FrameBytes, ::testing::ValuesIn(kFrameCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WireFrame, ByeConstantsAreTheUtilityFrameOfBye)
{
    EXPECT_EQ(Bytes(std::begin(nWireFrame::kByeFrame), std::end(nWireFrame::kByeFrame)), FrameOf(kBye));
    EXPECT_EQ(nWireFrame::kByeFrameLength, 7u);

    struct
    {
        Bytes payload;
        bool bye;
    } const cases[] = {{{'B', 'Y', 'E'}, true},  {{'B', 'Y'}, false},         {{'B', 'Y', 'E', 0}, false},
                       {{'b', 'y', 'e'}, false}, {{0x01, 0x03, 0x12}, false}, {{}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(nWireFrame::IsByePayload(c.payload.data(), UWORD(c.payload.size())), c.bye)
            << std::string(c.payload.begin(), c.payload.end());
}

TEST(WireFrame, LargestPayloadFramesInSixteenBitsAndRoundTrips)
{
    // 65523 payload bytes plus 12 of framing give 65535, the largest length PackageMessage can
    // return in a UWORD. The length word is then 0xFFF3, checked below in bytes 9 and 10.
    Bytes payload(nWireFrame::kMaxNetPayload);
    // Stepping by 7, an odd number, runs through all 256 byte values, so start and end bytes occur
    // inside the payload as well.
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = UBYTE(i * 7 + 3);
    const sDelivered largest = Net(2, 3, 4, 5, payload);

    cRecordingConnection connection;
    const UWORD length = connection.PackageMessage(MessageOf(largest));
    ASSERT_EQ(length, 65535);
    const UBYTE* frame = connection.GetTransmitBuffer();
    EXPECT_EQ(frame[9], 0xFF);
    EXPECT_EQ(frame[10], 0xF3);
    EXPECT_EQ(frame[length - 1], 0xF7);

    connection.MessageReceived(frame, length);
    ASSERT_EQ(connection.mDelivered.size(), 1u);
    EXPECT_EQ(connection.mDelivered[0], largest);
}

class TooLargeToFrame : public ::testing::TestWithParam<UWORD>
{
};

// With 65524 payload bytes the frame would be 65536 long, which wraps to 0 in sixteen bits; with
// 65535 it would be 65547, which wraps to 11. Each of the three ways to build a net frame must
// therefore refuse, return 0 or null, and report once, which gives the three reports counted at
// the end.
TEST_P(TooLargeToFrame, IsRefusedAndReportedWithoutWriting)
{
    cRecordingEventLogger logger;
    cTraceCapture capture;
    const cVNNetMessage message = MessageOf(Net(1, 2, 3, 4, Bytes(GetParam(), 0x5A)));

    cRecordingConnection connection;
    ASSERT_EQ(connection.PackageMessage(MessageOf(kWorked)), 13);
    EXPECT_EQ(connection.PackageMessage(message), 0);
    // The last good frame is still there: nothing was written over it.
    EXPECT_EQ(Bytes(connection.GetTransmitBuffer(), connection.GetTransmitBuffer() + 13), FrameOf(kWorked));

    ULONG length = 99;
    EXPECT_EQ(nWireFrame::NewNetFrame(message, length), nullptr);
    EXPECT_EQ(length, 0u);

    // The buffer is far smaller than the frame, so the size has to be checked before the first
    // byte is written; a changed 0xCC would show a write.
    Bytes guard(32, 0xCC);
    EXPECT_EQ(nWireFrame::WriteNetFrame(message, guard.data()), 0u);
    EXPECT_EQ(guard, Bytes(32, 0xCC));

    capture.Stop();
    const auto reports = logger.Reports();
    ASSERT_EQ(reports.size(), 3u);
    for (const auto& report : reports) {
        EXPECT_EQ(report.level, 2);
        EXPECT_TRUE(report.text.contains(
            QStringLiteral("Message too large to frame: %1 payload bytes, at most 65523").arg(GetParam())))
            << report.text.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, TooLargeToFrame, ::testing::Values(UWORD(65524), UWORD(65535)));

// --- Reassembly --------------------------------------------------------------------------

TEST(FrameReceiving, OneBytePerCallDeliversOnceAfterTheLastByte)
{
    const Bytes frame = FrameOf(kWorked);
    cRecordingConnection connection;
    // Stops one byte short: until the end byte has come, nothing may be delivered and the state
    // stays on the net frame begun by byte 0.
    for (size_t i = 0; i + 1 < frame.size(); ++i) {
        connection.MessageReceived(&frame[i], 1);
        ASSERT_TRUE(connection.mDelivered.empty()) << "after byte " << i;
        ASSERT_EQ(connection.GetReceivingMessageType(), nWireFrame::RECEIVING_NET);
    }
    connection.MessageReceived(&frame.back(), 1);
    ASSERT_EQ(connection.mDelivered.size(), 1u);
    EXPECT_EQ(connection.mDelivered[0], kWorked);
    EXPECT_EQ(connection.GetReceivedFrameCount(), 1u);
}

TEST(FrameReceiving, TwoFramesAndAHalfKeepTheHalfForTheNextChunk)
{
    const Bytes third = FrameOf(kLonger);
    // The third frame is cut after 15 bytes: its 11 header bytes and 4 of its 14 payload bytes.
    // The connection has to keep both the header it read and its place in the payload until the
    // next call.
    const Bytes first = Concat({FrameOf(kWorked), FrameOf(kBye), Bytes(third.begin(), third.begin() + 15)});
    cRecordingConnection connection;
    connection.Feed(first);
    EXPECT_EQ(connection.mDelivered, (std::vector<sDelivered>{kWorked, kBye}));
    EXPECT_EQ(connection.GetReceivingMessageType(), nWireFrame::RECEIVING_NET);

    connection.Feed(Bytes(third.begin() + 15, third.end()));
    EXPECT_EQ(connection.mDelivered, (std::vector<sDelivered>{kWorked, kBye, kLonger}));
    EXPECT_EQ(connection.GetReceivingMessageType(), nWireFrame::RECEIVING_NONE);
}

// The six frames make 70 bytes, and every ordered pair of cuts from 0 to 70 is tried, 2556 in all.
// Equal or outermost cuts give empty chunks, which must change nothing. Three of the frames are
// net frames, hence the count of 3.
TEST(FrameReceiving, EveryTwoSplitPointsReassemble)
{
    const std::vector<sDelivered> frames = {kWorked,   kBye,       kLonger,
                                            kEmptyNet, kEmptyUtil, Util({0x01, 0x03, 0xC8, 0x4C})};
    Bytes stream;
    for (const sDelivered& frame : frames)
        stream = Concat({stream, FrameOf(frame)});

    for (size_t i = 0; i <= stream.size(); ++i) {
        for (size_t j = i; j <= stream.size(); ++j) {
            cRecordingConnection connection;
            connection.MessageReceived(stream.data(), unsigned(i));
            connection.MessageReceived(stream.data() + i, unsigned(j - i));
            connection.MessageReceived(stream.data() + j, unsigned(stream.size() - j));
            ASSERT_EQ(connection.mDelivered, frames) << "split at " << i << " and " << j;
            ASSERT_EQ(connection.GetReceivedFrameCount(), 3u);
            ASSERT_EQ(connection.GetSkippedByteCount(), 0);
        }
    }
}

TEST(FrameReceiving, PeerFrameWithFullSixteenBitPayloadIsReceivedWhole)
{
    // Peers may send up to 65535 payload bytes; the frame then runs past a 16-bit byte index.
    Bytes payload(65535);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = UBYTE(i % 251);
    // Written by hand because the builder refuses more than 65523 payload bytes, while the
    // receiver has to accept any length the length word can hold. The whole frame is 65547 bytes,
    // which arrive below in 16 chunks, the last of 4062.
    const Bytes frame = Concat({{0xF0, 0x00, 0x05, 0x00, 0x06, 0x00, 0x07, 0x01, 0x08, 0xFF, 0xFF}, payload, {0xF7}});

    cRecordingConnection connection;
    // In uneven chunks, then a normal frame straight after.
    for (size_t at = 0; at < frame.size(); at += 4099)
        connection.MessageReceived(frame.data() + at, unsigned(std::min<size_t>(4099, frame.size() - at)));
    connection.Feed(FrameOf(kWorked));
    EXPECT_EQ(connection.mDelivered, (std::vector<sDelivered>{Net(5, 6, 7, 0x0108, payload), kWorked}));
}

TEST(FrameReceiving, BuffersAreReusedForFramesNoLargerThanBefore)
{
    cRecordingConnection connection;
    // The largest frame of each kind comes first: 14 payload bytes for net and 5 for utility. The
    // later ones hold 1, 3 and 14, so neither buffer may be replaced, and the 1-byte frame in
    // between must not shrink the net buffer.
    connection.Feed(Concat({FrameOf(kLonger), FrameOf(Util({1, 2, 3, 4, 5}))}));
    const UBYTE* netBuffer = connection.mLastNetBuffer;
    const UBYTE* utilBuffer = connection.mLastUtilBuffer;
    connection.Feed(Concat({FrameOf(kWorked), FrameOf(kBye), FrameOf(kLonger)}));
    EXPECT_EQ(connection.mLastNetBuffer, netBuffer);
    EXPECT_EQ(connection.mLastUtilBuffer, utilBuffer);
    EXPECT_EQ(connection.mDelivered.size(), 5u);
}

TEST(FrameReceiving, OneChunkOfVeryManyFramesDeliversThemAll)
{
    // Hands on frame after frame without the stack growing with the number of frames.
    constexpr size_t kFrames = 300000;
    Bytes stream;
    // Filled in place, as Concat would copy the whole stream again for each frame added.
    stream.reserve(kFrames * 4);
    for (size_t i = 0; i < kFrames; ++i)
        stream.insert(stream.end(), {0xE0, 0x00, 0x00, 0xE7});
    cRecordingConnection connection;
    connection.Feed(stream);
    EXPECT_EQ(connection.mDelivered.size(), kFrames);
    EXPECT_EQ(connection.GetReceivingMessageType(), nWireFrame::RECEIVING_NONE);
}

// --- Damage ------------------------------------------------------------------------------

Bytes Replace(Bytes frame, size_t at, UBYTE value)
{
    frame.at(at) = value;
    return frame;
}

Bytes Cut(const Bytes& frame, size_t length)
{
    return Bytes(frame.begin(), frame.begin() + long(length));
}

Bytes Tail(const Bytes& frame, size_t from)
{
    return Bytes(frame.begin() + long(from), frame.end());
}

struct sDamageCase
{
    const char* name;
    Bytes stream;
    std::vector<sDelivered> delivered;
    // Error reports expected, one for each frame whose end byte is not where its length says.
    int netErrors;
    int utilErrors;
    // Bytes passed over while looking for a start byte. Bytes read as part of a frame, even a
    // false one, are not counted.
    int skipped;
    // RECEIVING_NET when the stream ends inside a net frame that still waits for bytes.
    nWireFrame::eReceiving finalState;
};

void PrintTo(const sDamageCase& c, std::ostream* os)
{
    *os << c.name;
}

// A bad end byte is reported once and then looked at again as a possible start byte. In
// NetEndByteZero it is 0x00 and counts as skipped; in NetEndByteStartsTheNextFrame it is 0xF0 and
// opens kLonger with nothing skipped. In NetLengthTooShort the length becomes 0, so 0xAB stands
// where the end byte should, and it and 0xF7 are skipped. In NetLengthTooLongSwallowsWhatFollows
// the length becomes 0x0101, 257, and the 28 bytes left do not fill it. The table calls FrameOf
// while statics are initialised, so it must stay below the frames it uses.
const sDamageCase kDamageCases[] = {
    {"GarbageBeforeAFrame",
     Concat({{0x00, 0x11, 0xFF, 0xF7, 0xE7}, FrameOf(kWorked)}),
     {kWorked},
     0,
     0,
     5,
     nWireFrame::RECEIVING_NONE},
    {"GarbageBetweenFrames",
     Concat({FrameOf(kWorked), {0x01, 0x02, 0x03}, FrameOf(kBye), {0x42, 0x59, 0x45}, FrameOf(kLonger)}),
     {kWorked, kBye, kLonger},
     0,
     0,
     6,
     nWireFrame::RECEIVING_NONE},
    {"NetEndByteZero",
     Concat({Replace(FrameOf(kWorked), 12, 0x00), FrameOf(kLonger)}),
     {kLonger},
     1,
     0,
     1,
     nWireFrame::RECEIVING_NONE},
    {"NetEndByteStartsTheNextFrame",
     Concat({Replace(FrameOf(kWorked), 12, 0xF0), Tail(FrameOf(kLonger), 1)}),
     {kLonger},
     1,
     0,
     0,
     nWireFrame::RECEIVING_NONE},
    {"BadStartByteDropsTheFrameSilently",
     Concat({Replace(FrameOf(kWorked), 0, 0x00), FrameOf(kBye)}),
     {kBye},
     0,
     0,
     13,
     nWireFrame::RECEIVING_NONE},
    {"NetLengthTooShort",
     Concat({Replace(FrameOf(kWorked), 10, 0x00), FrameOf(kLonger)}),
     {kLonger},
     1,
     0,
     2,
     nWireFrame::RECEIVING_NONE},
    {"NetLengthTooLongSwallowsWhatFollows",
     Concat({Replace(FrameOf(kWorked), 9, 0x01), FrameOf(kLonger)}),
     {},
     0,
     0,
     0,
     nWireFrame::RECEIVING_NET},
    // The payload byte is missing, so the end byte is read as payload and the next start byte
    // as the bad end; the next frame survives.
    {"NetPayloadTruncated",
     Concat({Cut(FrameOf(kWorked), 11), {0xF7}, FrameOf(kLonger)}),
     {kLonger},
     1,
     0,
     0,
     nWireFrame::RECEIVING_NONE},
    // Cut inside the header: the next frame's bytes complete it with a false length of 18,
    // which swallows that frame, the bye and the start of the next; after the bad end byte the
    // rest of that frame is skipped and the one after it arrives.
    {"NetHeaderTruncated",
     Concat({Cut(FrameOf(kWorked), 6), FrameOf(kWorked), FrameOf(kBye), FrameOf(kWorked), FrameOf(kLonger)}),
     {kLonger},
     1,
     0,
     10,
     nWireFrame::RECEIVING_NONE},
    {"UtilEndByteWrong",
     Concat({Replace(FrameOf(kBye), 6, 0x00), FrameOf(kWorked)}),
     {kWorked},
     0,
     1,
     1,
     nWireFrame::RECEIVING_NONE},
    {"UtilLengthTooShort",
     Concat({Replace(FrameOf(kBye), 2, 0x02), FrameOf(kWorked)}),
     {kWorked},
     0,
     1,
     2,
     nWireFrame::RECEIVING_NONE},
    {"StrayUtilStartInGarbage",
     Concat({{0x10, 0xE0, 0x00, 0x01, 0x55, 0x00, 0x20}, FrameOf(kEmptyNet)}),
     {kEmptyNet},
     0,
     1,
     3,
     nWireFrame::RECEIVING_NONE},
    {"TruncatedAtTheEnd",
     Concat({FrameOf(kWorked), Cut(FrameOf(kLonger), 20)}),
     {kWorked},
     0,
     0,
     0,
     nWireFrame::RECEIVING_NET},
};

class DamagedStream : public ::testing::TestWithParam<sDamageCase>
{
};

TEST_P(DamagedStream, CostsOnlyTheFramesItTouches)
{
    const sDamageCase& c = GetParam();
    // Whole, then byte by byte: damage is handled the same wherever the chunks end.
    for (bool bytewise : {false, true}) {
        SCOPED_TRACE(bytewise ? "byte by byte" : "one chunk");
        cRecordingEventLogger logger;
        cTraceCapture capture;
        cRecordingConnection connection(7);
        if (bytewise) {
            for (const UBYTE& byte : c.stream)
                connection.MessageReceived(&byte, 1);
        } else {
            connection.Feed(c.stream);
        }
        capture.Stop();

        EXPECT_EQ(connection.mDelivered, c.delivered);
        int netErrors = 0, utilErrors = 0;
        for (const auto& report : logger.Reports()) {
            EXPECT_EQ(report.level, 2);
            // The two texts differ in more than the kind: only the utility one has a comma before
            // mConnectionId. The 7 is the connection's own id, although the damaged net frames
            // carry 1 in their headers. Any other report fails the test.
            if (report.text.contains(QStringLiteral(
                    "ERROR - Invalid VNNetMessage Data Packet! - No message delimiter mConnectionId = 7")))
                ++netErrors;
            else if (report.text.contains(
                         QStringLiteral("ERROR - Invalid Util Data Packet! - No message delimiter, mConnectionId = 7")))
                ++utilErrors;
            else
                ADD_FAILURE() << "unexpected report " << report.text.toStdString();
        }
        EXPECT_EQ(netErrors, c.netErrors);
        EXPECT_EQ(utilErrors, c.utilErrors);
        EXPECT_EQ(connection.GetSkippedByteCount(), c.skipped);
        EXPECT_EQ(connection.GetReceivingMessageType(), c.finalState);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedStream, ::testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Random streams ----------------------------------------------------------------------

sDelivered RandomFrame(std::mt19937& random)
{
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes payload(std::uniform_int_distribution<int>(0, 300)(random));
    for (UBYTE& b : payload)
        b = UBYTE(byte(random));
    if (random() % 3 == 0)
        return Util(payload);
    // Each word keeps the low 16 bits of a draw. C++ leaves the order in which arguments are
    // evaluated open, so the same seed may fill the fields differently under another compiler; the
    // tests compare with the frame they stored, not with fixed values.
    return Net(UWORD(random()), UWORD(random()), UWORD(random()), UWORD(random()), payload);
}

// Feeds stream in chunks of random sizes, empty ones included.
void FeedInRandomChunks(cRecordingConnection& connection, const Bytes& stream, std::mt19937& random)
{
    size_t at = 0;
    while (at < stream.size()) {
        // A draw of 0 gives an empty chunk and leaves the position as it is. The last chunk is
        // trimmed to what is left.
        const size_t n = std::min<size_t>(random() % 700, stream.size() - at);
        connection.MessageReceived(stream.data() + at, unsigned(n));
        at += n;
    }
}

TEST(FrameReceivingFuzz, FramesBetweenGarbageWithoutStartBytesAllArrive)
{
    std::mt19937 random(20240611);
    cRecordingEventLogger logger;
    for (int iteration = 0; iteration < 300; ++iteration) {
        std::vector<sDelivered> frames;
        Bytes stream;
        int garbageBytes = 0;
        for (int f = 0; f < 8; ++f) {
            Bytes garbage(random() % 40);
            // A start byte here would open a false frame whose length could swallow real ones, so
            // such values are drawn again. End bytes may stay, as they mean nothing outside a
            // frame. Every garbage byte is therefore skipped and counted.
            for (UBYTE& b : garbage) {
                do
                    b = UBYTE(random());
                while (b == nWireFrame::kNetStart || b == nWireFrame::kUtilStart);
            }
            garbageBytes += int(garbage.size());
            frames.push_back(RandomFrame(random));
            stream = Concat({stream, garbage, FrameOf(frames.back())});
        }
        cRecordingConnection connection;
        FeedInRandomChunks(connection, stream, random);
        ASSERT_EQ(connection.mDelivered, frames) << "iteration " << iteration;
        ASSERT_EQ(connection.GetSkippedByteCount(), garbageBytes);
    }
    EXPECT_TRUE(logger.Reports().empty());
}

TEST(FrameReceivingFuzz, RandomAndTruncatedStreamsDoNotStopLaterFrames)
{
    // Enough bytes that are no start byte to end any false frame: one with the longest length
    // meets a bad end byte within them, and hunting then skips the rest.
    const Bytes flush(65535 + 12, 0x00);
    std::mt19937 random(977);
    cRecordingEventLogger logger;
    cTraceCapture capture;
    for (int iteration = 0; iteration < 60; ++iteration) {
        Bytes damage;
        for (int segment = 0; segment < 10; ++segment) {
            switch (random() % 3) {
            case 0: { // random bytes, start bytes included
                Bytes garbage(random() % 200);
                for (UBYTE& b : garbage)
                    b = UBYTE(random());
                damage = Concat({damage, garbage});
                break;
            }
            case 1: { // a frame cut short
                const Bytes frame = FrameOf(RandomFrame(random));
                // The cut keeps between 0 and size minus 1 bytes, so at least the end byte is
                // missing.
                damage = Concat({damage, Cut(frame, random() % frame.size())});
                break;
            }
            default: { // a frame with one byte changed
                Bytes frame = FrameOf(RandomFrame(random));
                // The mask is 1 to 255, never 0, so the chosen byte does change.
                frame[random() % frame.size()] ^= UBYTE(1 + random() % 255);
                damage = Concat({damage, frame});
                break;
            }
            }
        }
        std::vector<sDelivered> frames;
        Bytes good;
        for (int f = 0; f < 5; ++f) {
            frames.push_back(RandomFrame(random));
            good = Concat({good, FrameOf(frames.back())});
        }

        cRecordingConnection connection;
        FeedInRandomChunks(connection, damage, random);
        // Brings the state back to hunting, whatever the damage left open. At worst a header
        // announcing 65535 bytes has just been read: payload and bad end byte take 65536 zeros,
        // and the remaining 11 are skipped. Without this, an open frame could swallow some of the
        // good ones.
        connection.Feed(flush);
        ASSERT_EQ(connection.GetReceivingMessageType(), nWireFrame::RECEIVING_NONE) << "iteration " << iteration;
        // False frames put together from damaged bytes may have been delivered before this point,
        // so only what comes after it is compared.
        const size_t before = connection.mDelivered.size();
        FeedInRandomChunks(connection, good, random);
        const std::vector<sDelivered> after(connection.mDelivered.begin() + long(before), connection.mDelivered.end());
        ASSERT_EQ(after, frames) << "iteration " << iteration;
    }
    capture.Stop();
}

} // namespace
