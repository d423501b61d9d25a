/*
 * Pins the wire format byte by byte: the protocol's numbers, the split of a document into chunks,
 * and the layout of the chunk and name-parameter messages. In the layout tests a writer fills a
 * message, its raw bytes are compared with spelled-out ones, and the matching reader takes them
 * back. Malformed payloads go straight into a new message, because the writers would refuse to
 * build some of them. A round trip alone would still pass if writer and reader changed together,
 * so the literal bytes are what hold the format still.
 */
#include "CustomController/Global/CustomControllerProtocol.h"
#include "VNNet/Core/VNNetMessage.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace CustomController;
using vntest::cExpectErrorTraces;

namespace {

// Copies the bytes out, so the result stays valid after the message is written again. The length
// is passed because payloads hold zero bytes.
QByteArray Payload(const cVNNetMessage& message)
{
    return QByteArray(reinterpret_cast<const char*>(message.GetDataBuffer()), message.GetLength());
}

// The length is narrowed to a UWORD, so bytes must hold at most 65535 bytes; a longer array would
// be appended only in part.
cVNNetMessage WithPayload(const QByteArray& bytes)
{
    cVNNetMessage message;
    message.AppendDataBufferUBYTES(reinterpret_cast<const UBYTE*>(bytes.constData()), UWORD(bytes.size()));
    return message;
}

} // namespace

// Clients and units of other builds rely on these numbers.
TEST(CustomControllerProtocol, NumbersAreTheWireNumbers)
{
    EXPECT_EQ(M_GET_RUNNER_CONFIG, 256);
    EXPECT_EQ(M_GET_FULL_CONFIG, 257);
    EXPECT_EQ(M_STORE_CONFIG, 258);
    EXPECT_EQ(M_REQUEST_NAME_PARAM, 259);
    EXPECT_EQ(M_AUTHENTICATE, 260);
    EXPECT_EQ(M_FORGET_NAME_PARAM, 261);
    EXPECT_EQ(M_ADD_SYNC_CLIENT, 262);
    EXPECT_EQ(M_AUTHENTICATE_PART2, 263);
    EXPECT_EQ(M_GET_RUNNER_LOGIN_TOKEN, 264);
    EXPECT_EQ(M_SET_RUNNER_LOGIN_TOKEN, 265);
    EXPECT_EQ(M_AUTHENTICATE_BY_TOKEN, 266);
    EXPECT_EQ(M_ADD_RUNNER_TO_INFORM_LIST, 267);
    // The numbering starts again at 256 here, so 256 to 261 each belong to two names and a method
    // number alone does not tell which is meant.
    EXPECT_EQ(M_MANAGER_STATUS, 256);
    EXPECT_EQ(M_NAME_PARAM_REPLY, 257);
    EXPECT_EQ(M_NAME_PARAM_UPDATE, 258);
    EXPECT_EQ(M_CONFIG_UPDATED, 259);
    EXPECT_EQ(M_SCENE_CHANGED, 260);
    EXPECT_EQ(M_UPLOAD_PROGRESS, 261);
    EXPECT_EQ(P_LAST_SCENE_RECALLED, 4096);
    EXPECT_EQ(P_SCENE_HEADER_CHANGED, 4097);
    EXPECT_EQ(P_CONFIG_FILE_PRESENT, 4098);
    EXPECT_EQ(DEVICE_DESKTOP, 0);
    EXPECT_EQ(DEVICE_PHONE, 1);
    EXPECT_EQ(DEVICE_TABLET, 2);
    EXPECT_EQ(STATUS_OK, 0);
    EXPECT_EQ(STATUS_FAILED, 1);
    EXPECT_EQ(STATUS_BAD_SEQUENCE, 2);
    EXPECT_EQ(STATUS_NOT_AUTHENTICATED, 3);
    EXPECT_EQ(STATUS_UPLOAD_IN_PROGRESS, 4);
    EXPECT_EQ(STATUS_PARSE_FAILED, 5);
    // This group has no success value: 0 is already a failure here, while it is STATUS_OK in the
    // group above.
    EXPECT_EQ(FAIL_NOT_AUTHENTICATED, 0);
    EXPECT_EQ(FAIL_UNIT_NOT_IN_CONFIG, 1);
    EXPECT_EQ(FAIL_UNIT_NOT_REACHABLE, 2);
    EXPECT_EQ(FAIL_CLIENT_TOO_OLD, 3);
    EXPECT_EQ(FAIL_NO_TOKEN_SUPPORT, 4);
    EXPECT_EQ(FAIL_CONNECTION_LOST, 5);
    EXPECT_EQ(FAIL_LOGIN_REFUSED, 6);
    EXPECT_EQ(FAIL_NO_RUNNER_ADDRESS, 7);
    EXPECT_EQ(FAIL_TOKEN_REFUSED, 8);
}

TEST(CustomControllerProtocol, LastChunkIndexFollowsTheTotal)
{
    struct sCase
    {
        qint64 total;
        bool fits;
        UWORD last;
    };
    // The last index is the total divided by 32000, rounded up, less one: 32000 bytes fit in chunk
    // 0, while 32001 need chunks 0 and 1. An empty document still has chunk 0.
    const sCase cases[] = {
        {0, true, 0},
        {1, true, 0},
        {32000, true, 0},
        {32001, true, 1},
        {64000, true, 1},
        {64001, true, 2},
        {qint64(65536) * 32000, true, 65535},
        // One byte more needs index 65536: the document cannot be numbered and is refused.
        {qint64(65536) * 32000 + 1, false, 0},
    };
    for (const sCase& c : cases) {
        // No case expects 1234, so a call that returns true without setting last is caught.
        UWORD last = 1234;
        EXPECT_EQ(LastChunkIndex(c.total, last), c.fits) << c.total;
        if (c.fits) {
            EXPECT_EQ(last, c.last) << c.total;
        }
    }
}

TEST(CustomControllerProtocol, DataChunkLayoutAndBoundedReader)
{
    cVNNetMessage message;
    // Chunk 1 of 2 is not the last, so it has to carry exactly kChunkDataSize bytes.
    ASSERT_TRUE(WriteDataChunk(message, 1, 2, QByteArray(kChunkDataSize, 'x')));
    // Index and last index come first, two bytes each, high byte first.
    EXPECT_EQ(Payload(message).left(4), QByteArray("\x00\x01\x00\x02", 4));
    EXPECT_EQ(message.GetLength(), 4 + kChunkDataSize);
    UWORD index = 0, last = 0;
    QByteArray data;
    ASSERT_TRUE(ReadDataChunk(message, index, last, data));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(last, 2);
    EXPECT_EQ(data, QByteArray(kChunkDataSize, 'x'));

    // An empty document: chunk 0 of 0 and no data.
    ASSERT_TRUE(WriteDataChunk(message, 0, 0, QByteArray()));
    // The same message held a full chunk before, so this also shows that the writer replaces the
    // old payload instead of appending to it.
    EXPECT_EQ(Payload(message), QByteArray(4, '\0'));

    {
        // One report is expected for each of the two refused writes; the block keeps the reads
        // below out of that count.
        cExpectErrorTraces expected("Bad chunk.*", 2);
        EXPECT_FALSE(WriteDataChunk(message, 0, 0, QByteArray(kChunkDataSize + 1, 'x')));
        EXPECT_FALSE(WriteDataChunk(message, 3, 2, QByteArray("x")));
    }

    struct sBad
    {
        const char* why;
        QByteArray payload;
    };
    const sBad bad[] = {
        {"no header", QByteArray("\x00\x00\x00", 3)},
        {"index past the last", QByteArray("\x00\x02\x00\x01", 4)},
        {"short chunk before the last", QByteArray("\x00\x00\x00\x01xyz", 7)},
        {"too much data", QByteArray("\x00\x00\x00\x00", 4) + QByteArray(kChunkDataSize + 1, 'x')},
    };
    for (const sBad& b : bad) {
        // On the first pass data still holds the full chunk read above, so the emptiness check
        // shows that a refused read clears it.
        EXPECT_FALSE(ReadDataChunk(WithPayload(b.payload), index, last, data)) << b.why;
        EXPECT_TRUE(data.isEmpty()) << b.why;
    }
}

TEST(CustomControllerProtocol, UploadChunkKeepsASequencePastTheLastForTheService)
{
    cVNNetMessage message;
    ASSERT_TRUE(WriteUploadChunk(message, 5, 3, QByteArray("abc")));
    // The literal is split because a, b and c are hex digits and would otherwise be taken into the
    // \x03 escape.
    EXPECT_EQ(Payload(message), QByteArray("\x00\x05\x00\x03"
                                           "abc",
                                           7));
    UWORD sequence = 0, last = 0;
    QByteArray data;
    // The service answers a sequence past the last with its own status, so the reader passes it.
    ASSERT_TRUE(ReadUploadChunk(message, sequence, last, data));
    EXPECT_EQ(sequence, 5);
    EXPECT_EQ(last, 3);
    EXPECT_EQ(data, QByteArray("abc"));
    EXPECT_FALSE(ReadUploadChunk(WithPayload(QByteArray("\x00\x01", 2)), sequence, last, data));
}

TEST(CustomControllerProtocol, NameParamReplyCopiesTheIdAndRoundTrips)
{
    // Zero bytes and 0xff in the id show that it is carried as four raw bytes, not as text.
    const QByteArray id("\x00\xff\x10\x00", 4);
    const tNameParamEntries entries{{"Mixer", 28672}, {"", 0}};
    cVNNetMessage message;
    ASSERT_TRUE(WriteNameParamReply(message, id, 1, entries));
    // After the id come status 1, count 2, then each name with its closing NUL and its value:
    // 28672 is 0x7000, sent as 70 00. The empty name is a lone NUL, which gives 2 + 2 + 6 + 2 + 1
    // + 2 = 15 bytes.
    EXPECT_EQ(Payload(message), id + QByteArray("\x00\x01\x00\x02Mixer\x00\x70\x00\x00\x00\x00", 15));
    QByteArray readId;
    UWORD status = 0;
    tNameParamEntries read;
    ASSERT_TRUE(ReadNameParamReply(message, readId, status, read));
    EXPECT_EQ(readId, id);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(read, entries);

    // Cut anywhere, or with a byte too many, the reply is refused.
    const QByteArray whole = Payload(message);
    for (int cut = 0; cut < whole.size(); ++cut)
        EXPECT_FALSE(ReadNameParamReply(WithPayload(whole.left(cut)), readId, status, read)) << cut;
    EXPECT_FALSE(ReadNameParamReply(WithPayload(whole + 'x'), readId, status, read));
    // A count larger than the entries present.
    QByteArray more = whole;
    // The id fills bytes 0 to 3 and the status 4 and 5, so byte 7 is the low byte of the count: it
    // now claims three entries where two follow.
    more[7] = 3;
    EXPECT_FALSE(ReadNameParamReply(WithPayload(more), readId, status, read));
}

TEST(CustomControllerProtocol, NameParamUpdateGoldenAndLengthCheck)
{
    cVNNetMessage message;
    ASSERT_TRUE(WriteNameParamUpdate(message, "Zone1", 0, {{"Mixer", 28672}, {"Room Combiner", 4113}}));
    // 6 + 2 + 2 + 6 + 2 + 14 + 2 bytes.
    const QByteArray golden("Zone1\x00"
                            "\x00\x00"
                            "\x00\x02"
                            "Mixer\x00"
                            "\x70\x00"
                            "Room Combiner\x00"
                            "\x10\x11",
                            34);
    EXPECT_EQ(Payload(message), golden);
    std::string path;
    // Starts at 7 so that the 0 expected below can only come from the reader.
    UWORD status = 7;
    tNameParamEntries entries;
    ASSERT_TRUE(ReadNameParamUpdate(message, path, status, entries));
    EXPECT_EQ(path, "Zone1");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(entries, (tNameParamEntries{{"Mixer", 28672}, {"Room Combiner", 4113}}));
    for (int cut = 0; cut < golden.size(); ++cut)
        EXPECT_FALSE(ReadNameParamUpdate(WithPayload(golden.left(cut)), path, status, entries)) << cut;

    // A name holding a NUL would be cut short on the wire, and a payload past 65535 bytes cannot
    // be sent: the lengths do not add up, it is reported and nothing is left to send.
    cExpectErrorTraces expected(".*Invalid length.*", 3);
    // The explicit length 6 keeps the NUL inside the name; built from the bare literal it would be
    // the valid name "Mi".
    EXPECT_FALSE(WriteNameParamUpdate(message, "Zone1", 0, {{std::string("Mi\0xer", 6), 1}}));
    EXPECT_EQ(message.GetLength(), 0);
    // The path alone passes the limit, so the check must hold even with no entries.
    EXPECT_FALSE(WriteNameParamUpdate(message, std::string(70000, 'p'), 0, {}));
    EXPECT_EQ(message.GetLength(), 0);
    EXPECT_FALSE(WriteNameParamReply(message, QByteArray(4, 'i'), 0, {{std::string("a\0b", 3), 1}}));
}
